/*
 * Builds the About dialog from a JSON template, fills in its title and terms from the shared
 * texts, and opens the web site when its button is pressed. The constructor has to bind the
 * banner's class before build and look controls up after it, since build creates them and fills
 * the lookup.
 */
#include "AboutVORN.h"

#include "DialogBuilder.h"
#include "PlixHeader.h"
#include "WaitCursor.h"

#include "CommonText.h"
#include "common/DialogTexts.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

AboutVORN::AboutVORN(QWidget* parent)
    : QDialog(parent)
{
    DialogBuilder builder(DialogTemplate::load(QStringLiteral(":/res/templates/about-dialog.json")));
    // A bound factory wins over the template's kind; without it control 1009 would be some other
    // widget and the cast below would give null.
    builder.bindClass(1009, [](QWidget* parent) { return new PlixHeader(parent); });
    builder.build(this);
    m_header = qobject_cast<PlixHeader*>(builder.control(1009));
    m_termsText = qobject_cast<QTextEdit*>(builder.control(1010));

    connect(qobject_cast<QPushButton*>(builder.control(1)), &QPushButton::clicked, this, &QDialog::accept);
    connect(qobject_cast<QPushButton*>(builder.control(1011)), &QPushButton::clicked, this,
            &AboutVORN::OnVisitWebsite);

    m_header->SetTitle(toQString(common::texts::aboutTitle));
    m_termsText->setPlainText(termsOfUse());
    builder.control(1)->setFocus();
}

void AboutVORN::OnVisitWebsite()
{
    const QString address = QStringLiteral(WEBSITE_ADDRESS);
    bool opened = false;
    {
        // The inner scope destroys wait before the message box can open.
        const WaitCursor wait;
        opened = QDesktopServices::openUrl(QUrl(address));
    }
    // The desktop says nothing of its own when no program takes the address.
    if (!opened)
        QMessageBox::information(this, windowTitle(),
                                 tr("No web browser could be opened here. The Halvorix web site is at %1")
                                     .arg(address));
}

QString AboutVORN::termsOfUse()
{
    return toQString(common::texts::termsOfUse);
}
