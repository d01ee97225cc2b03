#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keepalive {

// What a filesystem calls itself, as the user named it when formatting.
struct VolumeName {
    std::string label;  // empty when the filesystem has none
    std::string fsType; // the filesystem's own type, e.g. "exfat" under "fuseblk"
    std::string uuid{}; // what fstab's UUID= names it by (POSIX); empty when it has none

    bool operator==(const VolumeName&) const = default;
};

// How a volume is named by its UUID, as fstab names it ("UUID=..."): the text
// the drive list, norvane-cli and the login companion keep a volume by.
inline constexpr std::string_view kUuidPrefix = "UUID=";
inline std::string uuidVolumePath(const std::string& uuid)
{
    return std::string(kUuidPrefix) + uuid;
}

// Where the drive list finds a device's label and type; tests put a fake in
// the system's place.
class VolumeNames {
public:
    virtual ~VolumeNames() = default;

    // Nothing when the device is no block device or cannot be read.
    virtual std::optional<VolumeName> find(const std::string& device) const = 0;
};

} // namespace keepalive
