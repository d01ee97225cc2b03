#pragma once

#include "keepalive/VolumeNameLookup.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// A name source whose devices answer from a table, except those held, whose
// reads wait until let go, as a device that does not answer holds a read.
// Shared with the lookup's workers, which may outlive a test's scope.
class GatedVolumeNames : public std::enable_shared_from_this<GatedVolumeNames> {
public:
    explicit GatedVolumeNames(std::map<std::string, keepalive::VolumeName> names) : m_names(std::move(names)) {}

    keepalive::VolumeNameLookup::Source source()
    {
        return [self = shared_from_this()](const std::string& device) { return self->read(device); };
    }

    void hold(const std::string& device)
    {
        const std::lock_guard lock(m_mutex);
        m_held.insert(device);
    }

    void letGo(const std::string& device)
    {
        const std::lock_guard lock(m_mutex);
        m_held.erase(device);
        m_changed.notify_all();
    }

    // Lets only the read-th read of a held device go (the first begun is 1).
    void letGo(const std::string& device, int read)
    {
        const std::lock_guard lock(m_mutex);
        m_letGo.emplace(device, read);
        m_changed.notify_all();
    }

    // Another volume in the device from now on, as a stick swapped for
    // another; reads begun before still give the one they began on.
    void put(const std::string& device, keepalive::VolumeName name)
    {
        const std::lock_guard lock(m_mutex);
        m_names[device] = std::move(name);
    }

    // Reads of the device begun so far.
    int reads(const std::string& device)
    {
        const std::lock_guard lock(m_mutex);
        return m_reads[device];
    }

    // Waits (a generous while) until reads of the device wait at the gate.
    bool waitUntilHeld(const std::string& device, std::size_t reads = 1)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return m_waiting.count(device) >= reads; });
    }

private:
    std::optional<keepalive::VolumeName> read(const std::string& device)
    {
        std::unique_lock lock(m_mutex);
        const int read = ++m_reads[device];
        const auto it = m_names.find(device);
        std::optional<keepalive::VolumeName> name = it == m_names.end() ? std::nullopt : std::optional(it->second);
        m_waiting.insert(device);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_held.count(device) == 0 || m_letGo.count({device, read}) != 0; });
        m_waiting.erase(m_waiting.find(device));
        return name;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, keepalive::VolumeName> m_names;
    std::set<std::string> m_held;
    std::set<std::pair<std::string, int>> m_letGo; // single reads of held devices
    std::multiset<std::string> m_waiting;
    std::map<std::string, int> m_reads;
};
