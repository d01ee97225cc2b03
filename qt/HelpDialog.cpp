#include "HelpDialog.h"

#include "DialogBuilder.h"
#include "PlixHeader.h"

#include <QPushButton>
#include <QTextEdit>

HelpDialog::HelpDialog(QWidget* parent)
    : QDialog(parent)
{
    DialogBuilder builder(DialogTemplate::load(QStringLiteral(":/res/templates/help-dialog.json")));
    builder.bindClass(1015, [](QWidget* parent) { return new PlixHeader(parent); });
    builder.build(this);
    m_header = qobject_cast<PlixHeader*>(builder.control(1015));
    m_helpText = qobject_cast<QTextEdit*>(builder.control(1016));

    connect(qobject_cast<QPushButton*>(builder.control(1)), &QPushButton::clicked, this, &QDialog::accept);

    m_header->SetTitle(QStringLiteral("VORN Instructions"));
    m_helpText->setPlainText(instructions());
    builder.control(1)->setFocus();
}

QString HelpDialog::instructions()
{
    return QStringLiteral(
        "How to use VORN\n\n"
        "VORN keeps your hard drives spinning. Many newer external USB and FireWire drives spin "
        "down by themselves after a while. At home that is usually fine, but not for a DJ: when a "
        "drive has spun down while a song plays from another drive, the music can stutter or be "
        "delayed when the next song is played from the drive that went to sleep.\n\n"
        "Choose the drive in the drive box, then set the timer in minutes with the slider to its "
        "right. The default of 3 minutes worked well in our tests. Then click the Start Timer "
        "button and minimise VORN to get it out of the way.\n\n"
        "As long as the timer runs, VORN checks the chosen drive every xx minutes, which should "
        "keep the drive spun up. We tried it with one family of external USB drives, where it "
        "works, and it should work with just about any drive.\n\n"
        "When you are done, stop the timer and exit, or just click Close, which stops the timer "
        "and shuts VORN down.\n\n"
        "Technical Info for those who might want to know\n\n"
        "Because the operating system and the drives keep files in their own cache memory, VORN "
        "creates a small temporary file (under 100 bytes) on the chosen drive with a forced write "
        "through the cache, and removes it at once. VORN uses very little memory and almost no "
        "processor time, so it should not interfere with anything else.\n\n"
        "We hope VORN works well for you. Suggestions are welcome by e-mail through the support "
        "page of our web site.\n\n");
}
