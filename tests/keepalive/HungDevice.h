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

    bool hang();
    void answer();

private:
    std::string m_error;
    std::unique_ptr<LoopDevice> m_carrier;
    std::unique_ptr<LoopDevice> m_drive;
    // The device and its image, held open so that their caches can be
    // emptied once the FUSE process is stopped; closed after it is resumed
    // (closing the image sends the stopped process a flush).
    struct Handles {
        ~Handles();
        int device = -1;
        int image = -1;
    } m_handles;
    std::unique_ptr<FrozenFuse> m_fuse; // declared last: resumed first
};
