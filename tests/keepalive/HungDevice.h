#pragma once

#include "FrozenFuse.h"
#include "LoopDevice.h"

#include <memory>
#include <string>

// An ext4 drive on a loop device whose image lies on an exFAT drive served by
// exfat-fuse. Once hung (caches dropped, the FUSE process stopped) every read
// of the device that misses the cache waits, as on a disk that stops
// answering. The FUSE process is resumed before anything is unmounted.
class HungDevice {
public:
    explicit HungDevice(const std::string& label);

    // Why this machine cannot run it; empty when it can.
    static std::string unavailableReason();

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    const LoopDevice& drive() const { return *m_drive; }
    const LoopDevice& carrier() const { return *m_carrier; }
    const FrozenFuse& fuse() const { return *m_fuse; }

    bool hang();
    void answer();

private:
    std::string m_error;
    std::unique_ptr<LoopDevice> m_carrier;
    std::unique_ptr<LoopDevice> m_drive;
    std::unique_ptr<FrozenFuse> m_fuse; // declared last: resumed first
};
