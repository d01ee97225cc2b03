#pragma once

#include <QDialog>

class PlixHeader;
class QTextEdit;

// The About dialog: product, version, copyright, the terms of use and a
// button that opens the maker's web site.
class AboutVORN : public QDialog
{
    Q_OBJECT

public:
    explicit AboutVORN(QWidget* parent = nullptr);

    static QString termsOfUse();

public slots:
    void OnVisitWebsite();

private:
    PlixHeader* m_header = nullptr;
    QTextEdit* m_termsText = nullptr;
};
