#pragma once

#include "ThreadStart.h"
#include "VolumeNames.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace keepalive {

// Volume names read on worker threads, one per device, so that a device that
// does not answer holds up nothing but its own name: the list shows it by
// its bare name meanwhile.
class VolumeNameLookup : public VolumeNames {
public:
    // Reads one device's name; may wait on the device for as long as it likes.
    using Source = std::function<std::optional<VolumeName>(const std::string& device)>;
    // Called on a worker each time a name has come in. It must only hand the
    // news to the caller's loop and must not call back into the lookup.
    using Wake = std::function<void()>;

    explicit VolumeNameLookup(Source source, Wake wake = nullptr, ThreadStart threadStart = startThread);
    // Workers still waiting are left to themselves, never joined: a read that
    // never returns must not hold up the program's end. Wake is no longer called.
    ~VolumeNameLookup() override;
    VolumeNameLookup(const VolumeNameLookup&) = delete;
    VolumeNameLookup& operator=(const VolumeNameLookup&) = delete;

    // The name once it has come in. Until then nothing, and a worker reads it;
    // a device whose read still waits is not read twice. When no worker can
    // be started, the next call tries again.
    std::optional<VolumeName> find(const std::string& device) const override;

    // Forgets the names not asked for since the last call: a device that has
    // gone from the list may hold another volume when it comes back.
    void forgetUnused();

    // Waits until every name asked for has come in, or until deadline; false
    // when some read still waits.
    bool waitForAll(std::chrono::steady_clock::time_point deadline) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace keepalive
