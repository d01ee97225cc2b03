#include "KeepAliveApp.h"

#include "KeepAliveDialog.h"

#include "keepalive/SystemFileSystem.h"

#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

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
    // Said once, before the list comes out empty and every probe fails.
    if (!keepalive::kernelTellsMounts()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(applicationName()), keepalive::kNoMountIdsText);
        QMessageBox::warning(nullptr, applicationName(), QString::fromUtf8(keepalive::kNoMountIdsText));
    }
    KeepAliveDialog dialog;
    dialog.exec();
    return false;
}
