// The main dialog's controls and nothing else: built from the same template
// by the same builder, banner included, but no drive list, no names, no timer
// and no probe. What is left between it and the window is the program's own.
#include "DialogBuilder.h"
#include "DialogTemplate.h"
#include "PlixHeader.h"

#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    DialogBuilder builder(DialogTemplate::load(QStringLiteral(":/res/templates/keepalive-dialog.json")));
    builder.bindClass(1005, [](QWidget* parent) { return new PlixHeader(parent); });
    builder.build(&dialog);
    return dialog.exec();
}
