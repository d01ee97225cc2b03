#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "VolumeQueries.h"
#endif

namespace keepalive {

// A volume a user chose, kept by what stays with it rather than its letter:
// the volume GUID path ("\\?\Volume{...}\") and the serial number; a drive
// with no GUID path (a network share) by its letter's root and its serial. Windows
// keeps a volume's GUID path when its letter changes; Wine gives each letter
// one GUID path whatever is mapped to it, and the serial is what tells two
// volumes at one letter apart.
struct ChosenVolume {
    std::string guidPath;
    std::uint32_t serial = 0;
    bool operator==(const ChosenVolume&) const = default;
};

// A volume reached at a root now.
struct SeenVolume {
    std::string root; // "E:\"
    std::string guidPath;
    std::uint32_t serial = 0;
};

// Where the chosen volume is now: a root whose GUID path and serial are
// both its own; failing that, the one root with its serial (a letter that
// changed under Wine), never one of two or more that share it, and never by
// a serial of 0, which many volumes have. Empty: it is not there.
std::optional<std::string> locateVolume(const ChosenVolume& chosen, const std::vector<SeenVolume>& seen);

#ifdef _WIN32
// The volume at one letter's root now, asked of the system. A network share
// has no volume GUID path: its root stands in its place.
std::optional<SeenVolume> volumeAt(const std::string& root, const VolumeQueries& queries = systemVolumeQueries());
// The volume of every fixed, removable or network drive letter that answers now.
std::vector<SeenVolume> seenVolumes(const VolumeQueries& queries = systemVolumeQueries());
// The label of the volume at root; empty for none.
std::string volumeLabel(const std::string& root);
#endif

} // namespace keepalive
