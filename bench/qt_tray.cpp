// The floor for the login companion: one status icon with its tooltip, the
// companion's own icon, waiting for events; built and linked as
// norvane-signin is.
#include "AppIcon.h"

#include <QApplication>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QSystemTrayIcon icon(appIcon());
    icon.setToolTip(QStringLiteral("Tray floor"));
    icon.show();
    return app.exec();
}
