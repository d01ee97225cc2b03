/*
 * Makes an accessible object for each line, registers it, sends its show event and then drops the
 * oldest ones.
 */
#include "StatusAnnouncer.h"

#include "NotificationAccessible.h"

namespace {

constexpr int kKept = 4;

} // namespace

StatusAnnouncer::StatusAnnouncer(QWidget* statusBox)
    : m_statusBox(statusBox)
{
}

StatusAnnouncer::~StatusAnnouncer()
{
    for (QAccessible::Id id : m_recent)
        QAccessible::deleteAccessibleInterface(id);
}

void StatusAnnouncer::announce(const QString& line)
{
    // Nobody listens: no interface is made.
    if (!QAccessible::isActive() || !m_statusBox)
        return;
    auto* notification = new NotificationAccessible(line, m_statusBox);
    // Qt's cache owns the interface from here on, so it is deleted by id.
    m_recent.append(QAccessible::registerAccessibleInterface(notification));
    QAccessibleEvent shown(notification, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    // With four kept, the fifth line removes the first.
    while (m_recent.size() > kKept)
        QAccessible::deleteAccessibleInterface(m_recent.takeFirst());
}
