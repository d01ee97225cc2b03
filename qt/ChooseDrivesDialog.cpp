/*
 * Shows the drive entries and the minutes in a template-built dialog and turns the user's
 * selection back into a Choice. The constructor adds one row per entry in the same order, and
 * accept relies on it: row i stands for m_entries[i], so the list must not be sorted or filtered.
 * accept checks the values, hands them to the save callback, and closes the dialog only when both
 * steps succeed.
 */
#include "ChooseDrivesDialog.h"

#include "DialogBuilder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

using keepalive::Choice;

// The match is case-sensitive: "sign-in" becomes "login", but "Sign-in" at the start of a sentence
// stays.
QString ChooseDrivesDialog::loginWords(QString text)
{
    return text.replace(QStringLiteral("sign-in"), QStringLiteral("login"))
        .replace(QStringLiteral("signed in"), QStringLiteral("logged in"));
}

ChooseDrivesDialog::ChooseDrivesDialog(const Choice& current, std::vector<keepalive::ChoiceEntry> entries, Save save,
                                       QWidget* parent)
    : QDialog(parent)
    , m_entries(std::move(entries))
    , m_save(std::move(save))
{
    DialogTemplate t = DialogTemplate::load(QStringLiteral(":/res/templates/choose-drives-dialog.json"));
    // Reworded before the builder takes its copy of the template; later changes to t would not
    // reach the widgets.
    t.caption = loginWords(t.caption);
    for (ControlTemplate& c : t.controls) {
        c.text = loginWords(c.text);
        c.accessibleName = loginWords(c.accessibleName);
    }
    DialogBuilder builder(t);
    builder.build(this);
    m_list = qobject_cast<QListWidget*>(builder.control(IDC_DRIVES));
    m_minutes = qobject_cast<QSpinBox*>(builder.control(IDC_MINUTES));
    m_problem = qobject_cast<QLabel*>(builder.control(IDC_PROBLEM));
    Q_ASSERT(m_list && m_minutes && m_problem);
    for (const keepalive::ChoiceEntry& e : m_entries) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.text()), m_list);
        item->setSelected(e.selected);
    }
    // Gives the keyboard a row to start from; NoUpdate keeps this from changing the selection just
    // set.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // Any number is taken, so that one out of bounds is told rather than changed.
    m_minutes->setRange(0, 9999);
    // Has to follow setRange: a spin box starts with a maximum of 99 and would cut 120 down to
    // that.
    m_minutes->setValue(current.minutes);
    // accept is virtual, so this connection runs the override below, not the plain closing of
    // QDialog.
    connect(qobject_cast<QPushButton*>(builder.control(IDOK)), &QPushButton::clicked, this, &QDialog::accept);
    connect(qobject_cast<QPushButton*>(builder.control(IDCANCEL)), &QPushButton::clicked, this, &QDialog::reject);
    m_list->setFocus();
}

void ChooseDrivesDialog::showProblem(const QString& problem)
{
    m_problem->setText(problem);
}

void ChooseDrivesDialog::accept()
{
    Choice choice;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            choice.drives.push_back(m_entries[std::size_t(i)].drive);
    const std::string problem = Choice::problem(m_minutes->value(), choice.drives.size());
    if (!problem.empty()) {
        showProblem(QString::fromStdString(problem));
        // Focus goes to the field to correct: the list when the minutes are in range, otherwise
        // the minutes, even if the drives are wrong too.
        if (Choice::minutesInRange(m_minutes->value()))
            m_list->setFocus();
        else
            m_minutes->setFocus();
        return;
    }
    choice.minutes = m_minutes->value();
    if (!m_save(choice)) {
        showProblem(QStringLiteral("The choice could not be saved in your settings."));
        return;
    }
    QDialog::accept();
}
