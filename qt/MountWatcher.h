#pragma once

#include <QObject>

class QSocketNotifier;

// Says when a filesystem is mounted or unmounted, and wakes the program at no
// other time: the kernel marks /proc/self/mountinfo with POLLPRI on a change.
// libmount's mnt_monitor would hand out the same kind of descriptor, still to
// be watched here, so it would add a library and save nothing.
class MountWatcher : public QObject
{
    Q_OBJECT

public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    // False where the system offers no such file; the list then stays as filled.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void changed();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
