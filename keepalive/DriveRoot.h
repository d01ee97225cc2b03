#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keepalive {

struct DriveRoot {
    // Why a drive is gone, where a line can say more than the window's text.
    enum class Away { Unsaid, OtherVolume, MountedNowhere };

    std::string root; // ends in the separator; empty for a relative name
    bool gone = false; // the drive the text names is no longer there
    std::optional<std::uint64_t> mountId; // the mount the probe must write to, where known
    // POSIX, once a mount is found: its source, whose volume the run holds
    // to, and the device number the probe checks through its own handle.
    std::string device{};
    std::optional<std::uint64_t> deviceNumber{};
    Away away = Away::Unsaid;
};

// Whether path is dir itself or lies below it, at a path boundary.
bool isUnderPath(const std::string& path, const std::string& dir);

// Windows: the root of the volume the text's path lies on (a drive letter's
// or the folder a volume is mounted in, as a list entry's root is its
// letter's), with the id of the volume there.
// A volume GUID path ("\\?\Volume{...}\", the last "\" optional, or a path
// below it) is taken to where that volume is mounted, whatever letter it has.
DriveRoot windowsDriveRoot(const std::string& text, const FileSystem& fs);

// POSIX: the mount point, with a trailing "/", of the mounted filesystem
// that holds the path the text begins with. A listed entry names its root
// before the display name; typed text is a path as a whole.
DriveRoot posixDriveRoot(const std::string& text, const FileSystem& fs);

// The same for the root a run has fixed for the text, looked at again.
DriveRoot posixDriveRootAt(const std::string& text, const std::string& root, const FileSystem& fs);

// The rule of the platform we run on.
DriveRoot driveRoot(const std::string& text, const FileSystem& fs);

// For a drive list entry "<root> [<name>]": the root; otherwise empty.
// Taken from the text alone; a label with "/ [" in it misleads it.
std::string entryRoot(const std::string& text);
// The same, taken from the mount points that could have made the entry, so
// that any label works; from the text alone when none could.
std::string entryRoot(const std::string& text, const std::vector<MountEntry>& mounts);

// The mount a user reaches at mountPoint, if that is a mount at exactly
// that place.
std::optional<MountEntry> reachedMount(const std::string& mountPoint, const FileSystem& fs,
                                       const std::vector<MountEntry>& mounts);

} // namespace keepalive
