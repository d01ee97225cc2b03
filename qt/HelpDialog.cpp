/*
 * Shows the shared instructions text in a template-built dialog that one button closes. The
 * banner's class is bound before build, and the controls are fetched by id after it, because build
 * is what creates them.
 */
#include "HelpDialog.h"

#include "DialogBuilder.h"
#include "PlixHeader.h"

#include "CommonText.h"
#include "common/DialogTexts.h"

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

    m_header->SetTitle(toQString(common::texts::helpTitle));
    // The caption stays blank, so a screen reader needs a name to announce.
    setAccessibleName(toQString(common::texts::helpTitle));
    m_helpText->setPlainText(instructions());
    // Puts the keyboard on the closing button from the start, not in the long text.
    builder.control(1)->setFocus();
}

QString HelpDialog::instructions()
{
    return toQString(common::texts::instructions);
}
