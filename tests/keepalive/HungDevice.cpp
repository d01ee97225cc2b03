#include "HungDevice.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

HungDevice::HungDevice(const std::string& label)
{
    m_carrier = std::make_unique<LoopDevice>("exfat", 16);
    if (!m_carrier->ok()) {
        m_error = m_carrier->error();
        return;
    }
    m_drive = std::make_unique<LoopDevice>("ext4", 6, false, label, m_carrier->mountPoint());
    if (!m_drive->ok()) {
        m_error = m_drive->error();
        return;
    }
    m_fuse = std::make_unique<FrozenFuse>(m_carrier->mountPoint(),
                                          std::vector<FrozenFuse::DriveOnIt>{{m_drive->mountPoint(), m_drive->device()}});
    if (!m_fuse->ok())
        m_error = m_fuse->error();
}

std::string HungDevice::unavailableReason()
{
    for (const char* type : {"ext4", "exfat"})
        if (std::string why = LoopDevice::unavailableReason(type); !why.empty())
            return why;
    return {};
}

bool HungDevice::hang()
{
    if (!ok())
        return false;
    // What mkfs and the mount wrote goes to the image first: a dirty page
    // would wait on the stopped process when written back. Only these two
    // drives: the rest of a busy machine may take long to write.
    for (const std::string& dir : {m_drive->mountPoint(), m_carrier->mountPoint()}) {
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            syncfs(fd);
            ::close(fd);
        }
    }
    std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
    if (!m_fuse->freeze()) {
        m_error = m_fuse->error();
        return false;
    }
    // Anything on a busy machine (a blkid of every device, say) may have read
    // the device again since the drop: its label would come from the cache.
    // Clean pages only, which asks nothing of the stopped process. (No handle
    // on the image may be held: a child forked meanwhile would close it at
    // exec, and a close on FUSE waits for the process.)
    std::ofstream("/proc/sys/vm/drop_caches") << "1\n";
    return true;
}

void HungDevice::answer()
{
    if (m_fuse)
        m_fuse->thaw();
}
