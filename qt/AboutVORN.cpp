#include "AboutVORN.h"

#include "DialogBuilder.h"
#include "PlixHeader.h"
#include "WaitCursor.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>

AboutVORN::AboutVORN(QWidget* parent)
    : QDialog(parent)
{
    DialogBuilder builder(DialogTemplate::load(QStringLiteral(":/res/templates/about-dialog.json")));
    builder.bindClass(1009, [](QWidget* parent) { return new PlixHeader(parent); });
    builder.build(this);
    m_header = qobject_cast<PlixHeader*>(builder.control(1009));
    m_termsText = qobject_cast<QTextEdit*>(builder.control(1010));

    connect(qobject_cast<QPushButton*>(builder.control(1)), &QPushButton::clicked, this, &QDialog::accept);
    connect(qobject_cast<QPushButton*>(builder.control(1011)), &QPushButton::clicked, this,
            &AboutVORN::OnVisitWebsite);

    m_header->SetTitle(QStringLiteral("About Norvane"));
    m_termsText->setPlainText(termsOfUse());
    builder.control(1)->setFocus();
}

void AboutVORN::OnVisitWebsite()
{
    const WaitCursor wait;
    // The system reports nothing of its own when no browser takes the address.
    QDesktopServices::openUrl(QUrl(QStringLiteral(WEBSITE_ADDRESS)));
}

QString AboutVORN::termsOfUse()
{
    return QStringLiteral(
        "Terms of Use (software license)\n\n"
        "This application is provided as-is and without warranty of any kind, express, implied "
        "or otherwise, including, without limitation, any warranty of merchantability or fitness "
        "for a particular purpose.\n\n"
        "In no event shall Halvorix Audio Software be liable for any special, incidental, "
        "indirect or consequential damages of any kind, or any damages whatsoever resulting from "
        "loss of use, data or profits, whether or not advised of the possibility of damage, and "
        "on any theory of liability, arising out of or in connection with the use or performance "
        "of this application.\n");
}
