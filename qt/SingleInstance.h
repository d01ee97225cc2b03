#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One companion per user: the first start listens on a socket of the
// user's own; a later start finds it there and asks it to open its dialog.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // In $XDG_RUNTIME_DIR, or the temporary directory by user id.
    static QString defaultName();

    explicit SingleInstance(QString name = defaultName(), QObject* parent = nullptr);

    // True when this process is the first: it listens from now on. False
    // when another answered, which has been asked to open its dialog.
    bool claim();

signals:
    // A later start asked for "Choose drives…".
    void chooseAsked();

private:
    QString m_name;
    QLocalServer* m_server = nullptr;
};
