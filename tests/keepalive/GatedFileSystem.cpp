#include "GatedFileSystem.h"

keepalive::FileError GatedFileSystem::write(Handle handle, std::string_view data)
{
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    const std::lock_guard turn(m_turn);
    return FakeFileSystem::write(handle, data);
}

GatedFileSystem::OpenResult GatedFileSystem::openProbeFile(const std::string& path, std::string_view line,
                                                         std::optional<std::uint64_t> mountId)
{
    const std::lock_guard turn(m_turn);
    return FakeFileSystem::openProbeFile(path, line, mountId);
}

keepalive::FileError GatedFileSystem::close(Handle handle)
{
    const std::lock_guard turn(m_turn);
    return FakeFileSystem::close(handle);
}

keepalive::FileError GatedFileSystem::remove(const std::string& path)
{
    const std::lock_guard turn(m_turn);
    return FakeFileSystem::remove(path);
}

void GatedFileSystem::shut()
{
    const std::lock_guard lock(m_mutex);
    m_open = false;
}

void GatedFileSystem::open()
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

void GatedFileSystem::waitUntilHeld()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting > 0 && !m_open; });
}

bool GatedFileSystem::held()
{
    const std::lock_guard lock(m_mutex);
    return m_waiting > 0 && !m_open;
}
