/*
 * Declares a dialog that shows fixed help text and also gives that text out without a window.
 */
#pragma once

#include <QDialog>

class PlixHeader;
class QTextEdit;

// The instructions dialog.
class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);

    static QString instructions();

private:
    PlixHeader* m_header = nullptr;
    QTextEdit* m_helpText = nullptr;
};
