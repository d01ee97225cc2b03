#pragma once

#include "keepalive/Choice.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QSpinBox;

// "Choose drives…" of the Linux companion, from the same template as
// Windows': the drives there now and the chosen ones that are not, any
// number of them selected, and the minutes between checks. OK hands the
// choice to save, and stays open with the reason when it cannot be taken.
class ChooseDrivesDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDC_DRIVES = 1101;
    static constexpr int IDC_MINUTES = 1102;
    static constexpr int IDC_PROBLEM = 1104;
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    using Save = std::function<bool(const keepalive::Choice&)>;

    ChooseDrivesDialog(const keepalive::Choice& current, std::vector<keepalive::ChoiceEntry> entries, Save save,
                       QWidget* parent = nullptr);

    // A problem to show from the start (a choice that could not be read).
    void showProblem(const QString& problem);

    // The template's words for Windows, in a Linux desktop's.
    static QString loginWords(QString text);

    void accept() override;

private:
    std::vector<keepalive::ChoiceEntry> m_entries;
    Save m_save;
    QListWidget* m_list = nullptr;
    QSpinBox* m_minutes = nullptr;
    QLabel* m_problem = nullptr;
};
