#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QWidget>

// Has a screen reader speak each new line of a status box as it comes,
// without taking the focus there: every line appears as a notification of
// its own beside the box.
class StatusAnnouncer
{
public:
    explicit StatusAnnouncer(QWidget* statusBox);
    ~StatusAnnouncer();
    StatusAnnouncer(const StatusAnnouncer&) = delete;
    StatusAnnouncer& operator=(const StatusAnnouncer&) = delete;

    void announce(const QString& line);

private:
    QPointer<QWidget> m_statusBox;
    // The latest few stay readable for a reader still working through
    // the events.
    QList<QAccessible::Id> m_recent;
};
