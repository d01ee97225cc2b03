#include "AccessibleNameSignal.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

void AccessibleNameSignal::send(QObject* object)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    // Qt's own connection to the accessibility bus: readers find the object
    // by the sender's bus name and the path Qt gave it.
    const QDBusConnection bus(QStringLiteral("a11y"));
    if (!iface || !bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(iface)),
        QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    signal << QStringLiteral("accessible-name") << 0 << 0
           << QVariant::fromValue(QDBusVariant(iface->text(QAccessible::Name))) << QVariantMap();
    bus.send(signal);
}
