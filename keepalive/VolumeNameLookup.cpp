#include "VolumeNameLookup.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace keepalive {

// Outlives the lookup while a worker still waits on its device.
struct VolumeNameLookup::Shared {
    struct Entry {
        bool done = false;
        std::optional<VolumeName> name;
        std::uint64_t read = 0; // which read fills it in
        bool used = true;       // asked for since the last forgetUnused
    };

    Source source;
    ThreadStart threadStart;
    std::mutex mutex;
    std::condition_variable cameIn;
    std::map<std::string, Entry> entries;
    std::uint64_t reads = 0;
    Wake wake; // emptied when the lookup goes
};

VolumeNameLookup::VolumeNameLookup(Source source, Wake wake, ThreadStart threadStart)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->source = std::move(source);
    m_shared->threadStart = std::move(threadStart);
    m_shared->wake = std::move(wake);
}

VolumeNameLookup::~VolumeNameLookup()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->wake = nullptr;
}

std::optional<VolumeName> VolumeNameLookup::find(const std::string& device) const
{
    std::uint64_t read = 0;
    {
        const std::lock_guard lock(m_shared->mutex);
        const auto [it, added] = m_shared->entries.try_emplace(device);
        it->second.used = true;
        if (!added)
            return it->second.name; // in, or still being read
        read = it->second.read = ++m_shared->reads;
    }
    const auto work = [shared = m_shared, device, read] {
        std::optional<VolumeName> name = shared->source(device);
        // The wake-up runs under the lock, so the lookup cannot go while it runs.
        const std::lock_guard lock(shared->mutex);
        const auto it = shared->entries.find(device);
        if (it == shared->entries.end() || it->second.read != read)
            return; // forgotten meanwhile: the device may hold another volume now
        it->second.done = true;
        it->second.name = std::move(name);
        shared->cameIn.notify_all();
        if (shared->wake && it->second.name)
            shared->wake();
    };
    try {
        m_shared->threadStart(work).detach();
    } catch (const std::system_error&) {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->entries.erase(device); // asked again next time
    }
    return std::nullopt;
}

void VolumeNameLookup::forgetUnused()
{
    const std::lock_guard lock(m_shared->mutex);
    std::erase_if(m_shared->entries, [](const auto& entry) { return !entry.second.used; });
    for (auto& [device, entry] : m_shared->entries)
        entry.used = false;
    m_shared->cameIn.notify_all();
}

bool VolumeNameLookup::waitForAll(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock lock(m_shared->mutex);
    return m_shared->cameIn.wait_until(lock, deadline, [&] {
        return std::all_of(m_shared->entries.begin(), m_shared->entries.end(),
                           [](const auto& entry) { return entry.second.done; });
    });
}

} // namespace keepalive
