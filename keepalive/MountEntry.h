#pragma once

#include <cstdint>
#include <string>

namespace keepalive {

// One line of the mount table.
struct MountEntry {
    std::string mountPoint; // without trailing "/", except the root "/"
    std::string device;     // the mount source, e.g. "/dev/sdb1"
    std::string fsType;     // e.g. "ext4", "fuseblk"
    std::uint64_t id = 0;   // the mount's own id

    bool operator==(const MountEntry&) const = default;
};

} // namespace keepalive
