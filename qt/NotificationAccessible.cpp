#include "NotificationAccessible.h"

#include <QApplication>

NotificationAccessible::NotificationAccessible(QString text, QWidget* source)
    : m_text(std::move(text))
    , m_source(source)
{
}

bool NotificationAccessible::isValid() const
{
    return !m_source.isNull();
}

// No object of its own: the cache ties an object to one interface, and the
// source has its own.
QObject* NotificationAccessible::object() const
{
    return nullptr;
}

QWindow* NotificationAccessible::window() const
{
    return m_source ? m_source->window()->windowHandle() : nullptr;
}

QAccessibleInterface* NotificationAccessible::focusChild() const
{
    return nullptr;
}

QAccessibleInterface* NotificationAccessible::childAt(int, int) const
{
    return nullptr;
}

// A window of the application's own, as desktop notifications are: inside
// the dialog, a reader would first speak the dialog and the box around it.
QAccessibleInterface* NotificationAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(qApp);
}

QAccessibleInterface* NotificationAccessible::child(int) const
{
    return nullptr;
}

int NotificationAccessible::childCount() const
{
    return 0;
}

int NotificationAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString NotificationAccessible::text(QAccessible::Text type) const
{
    return type == QAccessible::Name ? m_text : QString();
}

void NotificationAccessible::setText(QAccessible::Text, const QString&)
{
}

QRect NotificationAccessible::rect() const
{
    if (!m_source)
        return {};
    return QRect(m_source->mapToGlobal(QPoint(0, 0)), m_source->size());
}

QAccessible::Role NotificationAccessible::role() const
{
    return QAccessible::Notification;
}

QAccessible::State NotificationAccessible::state() const
{
    QAccessible::State state;
    state.invisible = m_source.isNull() || !m_source->isVisible();
    return state;
}
