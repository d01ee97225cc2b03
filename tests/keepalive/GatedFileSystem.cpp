#include "GatedFileSystem.h"

keepalive::FileError GatedFileSystem::write(Handle handle, std::string_view data)
{
    {
        std::unique_lock lock(m_mutex);
        const unsigned opening = m_openings;
        ++m_waiting;
        m_changed.notify_all();
        // An open() lets through every write that waits at that moment, even
        // one whose thread runs only after the gate has shut again.
        m_changed.wait(lock, [&] { return m_open || m_openings != opening; });
        if (m_openings == opening)
            --m_waiting;
    }
    return FakeFileSystem::write(handle, data);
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
    ++m_openings;
    m_waiting = 0;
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
