/*
 * Makes a fresh directory, mounts a tmpfs on it, and undoes both in the destructor. A failed step
 * leaves its reason in m_error, while m_mounted tells unmount() whether there is anything to undo.
 */
#include "ScratchMount.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

ScratchMount::ScratchMount(const std::string& name)
{
    // mkdtemp replaces the six X's in place, so dir holds the real name afterwards.
    std::string dir = "/tmp/" + name + "-XXXXXX";
    if (!mkdtemp(dir.data())) {
        m_error = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    m_dir = dir;
    mount();
}

ScratchMount::~ScratchMount()
{
    // Must come before the removal, because a directory cannot be removed while it is a mount
    // point.
    unmount();
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir);
}

std::string ScratchMount::unavailableReason()
{
    return geteuid() == 0 ? "" : "needs root to mount a scratch tmpfs";
}

bool ScratchMount::mount()
{
    if (::mount("norvane", m_dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
        m_error = "mount -t tmpfs " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    m_mounted = true;
    return true;
}

bool ScratchMount::unmount()
{
    // Lets a test unmount by itself and the destructor call this again.
    if (!m_mounted)
        return true;
    if (::umount(m_dir.c_str()) != 0) {
        m_error = "umount " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    m_mounted = false;
    return true;
}

std::vector<std::string> ScratchMount::names() const
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_dir))
        out.push_back(e.path().filename().string());
    // directory_iterator promises no order.
    std::sort(out.begin(), out.end());
    return out;
}
