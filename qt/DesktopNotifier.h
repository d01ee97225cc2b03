#pragma once

#include <QString>

// Desktop notifications over the session bus (org.freedesktop.Notifications),
// what every desktop's notification server takes; nothing where none runs.
class DesktopNotifier {
public:
    static void notify(const QString& title, const QString& body);
};
