#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

void DesktopNotifier::notify(const QString& title, const QString& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // app name, id it replaces (none), icon, summary, body, actions, hints, timeout (the server's)
    call << QStringLiteral("Norvane") << 0u << QStringLiteral("com.halvorix.Norvane") << title << body
         << QStringList() << QVariantMap() << -1;
    // Not waited for: a server that does not answer holds up nothing.
    QDBusConnection::sessionBus().asyncCall(call);
}
