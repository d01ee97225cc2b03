// norvane-signin: keeps the chosen drives awake from login, from the panel.
#include "LoginCompanion.h"
#include "SingleInstance.h"

#include "keepalive/ProcessSetup.h"
#include "keepalive/SystemFileSystem.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstring>

int main(int argc, char* argv[])
{
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("norvane-signin"));
    app.setDesktopFileName(QStringLiteral(NORVANE_APP_ID));
    // It lives in the panel: its dialog's closing ends nothing.
    app.setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim())
        return 0;
    // Started by the login entry it stays in the panel; started from the
    // menu where no icon can show, it opens its dialog to be seen at all.
    const bool atLogin = argc > 1 && std::strcmp(argv[1], "--login") == 0;
    LoginCompanion companion({ChoiceFile(), LoginAutostart(), QApplication::applicationFilePath(),
                              std::make_shared<keepalive::SystemFileSystem>()});
    QObject::connect(&instance, &SingleInstance::chooseAsked, &companion, &LoginCompanion::chooseDrives);
    companion.start(!atLogin && !QSystemTrayIcon::isSystemTrayAvailable());
    return app.exec();
}
