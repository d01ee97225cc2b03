#include "KeepAliveApp.h"

#include "KeepAliveDialog.h"

#include <QFileInfo>

KeepAliveApp::KeepAliveApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QFileInfo(applicationFilePath()).completeBaseName());
    // Where settings would live; nothing is ever stored there.
    setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    setDesktopFileName(QStringLiteral(NORVANE_APP_ID));
}

bool KeepAliveApp::InitInstance()
{
    KeepAliveDialog dialog;
    dialog.exec();
    return false;
}
