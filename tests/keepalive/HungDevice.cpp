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
    m_fuse = std::make_unique<FrozenFuse>(m_carrier->mountPoint());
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
    m_handles.device = ::open(m_drive->device().c_str(), O_RDONLY | O_CLOEXEC);
    m_handles.image = ::open(m_drive->image().c_str(), O_RDONLY | O_CLOEXEC);
    if (m_handles.device < 0 || m_handles.image < 0) {
        m_error = "cannot open " + m_drive->device() + " and its image";
        return false;
    }
    if (!m_fuse->freeze()) {
        m_error = m_fuse->error();
        return false;
    }
    // Anything on a busy machine (a blkid of every device, say) may have read
    // the device again since the drop: its label would come from the cache.
    for (const int fd : {m_handles.device, m_handles.image})
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    return true;
}

HungDevice::Handles::~Handles()
{
    for (const int fd : {device, image})
        if (fd >= 0)
            ::close(fd);
}

void HungDevice::answer()
{
    if (m_fuse)
        m_fuse->thaw();
}
