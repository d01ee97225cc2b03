#pragma once

#include "ChoiceFile.h"
#include "ChooseDrivesDialog.h"
#include "LoginAutostart.h"

#include "keepalive/CompanionRun.h"
#include "keepalive/FileSystem.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

// norvane-signin on Linux: keeps the chosen drives awake from login, one
// DriveWorker a drive, and tells how they do through a status icon (a
// StatusNotifierItem, or an XEmbed icon) and desktop notifications. What it
// shows and tells is the core's, as on Windows.
class LoginCompanion : public QObject {
    Q_OBJECT

public:
    struct Parts {
        ChoiceFile choice;
        LoginAutostart autostart;
        QString program; // what the autostart entry starts
        std::shared_ptr<keepalive::FileSystem> fs;
    };

    explicit LoginCompanion(Parts parts, QObject* parent = nullptr);
    ~LoginCompanion() override;

    // Reads the choice, starts the drives and shows the icon; opens
    // "Choose drives…" when nothing is chosen or the choice could not be read,
    // or when asked (a start from the menu where no icon can show).
    void start(bool openChoice);

    // "Choose drives…": opened, or brought to the front where it is open.
    void chooseDrives();

    const std::vector<keepalive::DriveLine>& lines() const { return m_run.lines(); }
    QSystemTrayIcon* icon() const { return m_icon; }
    ChooseDrivesDialog* dialog() const { return m_dialog; }

private:
    void startDrives();
    void stopDrives();
    void takeTold();
    void watchDrives();
    void showLines();
    void openWindow();
    void stopAtLogin();

    Parts m_parts;
    keepalive::Choice m_choice;
    QString m_problem;
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<ChooseDrivesDialog> m_dialog;
    QTimer m_watch;
    keepalive::CompanionRun m_run;
};
