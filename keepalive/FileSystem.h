#pragma once

#include "FileError.h"
#include "MountEntry.h"
#include "VolumeNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keepalive {

// Everything the probe asks of the operating system, so that tests can put
// a file system in its place that fails at a chosen step.
class FileSystem {
public:
    using Handle = std::intptr_t;

    struct OpenResult {
        std::optional<Handle> handle; // empty when the open failed
        FileError error;
    };

    virtual ~FileSystem() = default;

    // The current mount table (POSIX); empty where drives have letters.
    virtual std::vector<MountEntry> mounts() const = 0;

    // Changes whenever the mount table may have changed since it was last
    // asked, so that what was learnt from the table can be kept until then;
    // empty when that is not known, and the table is to be read again.
    virtual std::optional<std::uint64_t> mountsGeneration() const { return std::nullopt; }

    // The mount points the system is told to mount drives on (fstab, the
    // administrator's mount units), whether mounted now or not (POSIX).
    virtual std::vector<std::string> declaredMountPoints() const = 0;

    // The path with links, "." and ".." resolved; empty when it does not exist.
    virtual std::optional<std::string> canonicalPath(const std::string& path) const = 0;

    // The id (as the mount table gives it) of the mount a user reaches at
    // path, no link on the way followed (POSIX), or of the volume reached
    // there, told apart by its volume GUID path and serial number (Windows);
    // empty when none is reached.
    virtual std::optional<std::uint64_t> mountIdAt(const std::string& path) const = 0;

    // The device number of the filesystem a user reaches at path, no link on
    // the way followed (POSIX); empty when none is reached or it is unknown.
    virtual std::optional<std::uint64_t> deviceAt(const std::string&) const { return std::nullopt; }

    // The root, with its separator, of the volume path lies on: a drive
    // letter's root or the folder a volume is mounted in (Windows); empty
    // when path reaches no volume.
    virtual std::optional<std::string> volumeRoot(const std::string&) const { return std::nullopt; }

    // Where the volume a volume GUID path ("\\?\Volume{...}\") names is
    // reached: the first folder it is mounted in, a drive letter's root
    // first, or the volume path itself where it is mounted nowhere
    // (Windows); empty when no such volume is there.
    virtual std::optional<std::string> volumeMountRoot(const std::string&) const { return std::nullopt; }

    // The label and own type of a device's filesystem, as the drive list
    // names it; empty when unknown.
    virtual std::optional<VolumeName> volumeName(const std::string& device) const = 0;

    // The absolute form of path, without resolving links.
    virtual std::string fullPath(const std::string& path) const = 0;

    // Creates path for exclusive, write-through writing. A file of that name
    // is only taken over when it is our own leftover: a regular file, not a
    // link, holding at most line's length of bytes that are a prefix of line.
    // It is then truncated. Anything else of that name is left alone and the
    // open fails. With mountId, the directory must be that very mount's root,
    // reached without following a link (POSIX), or lie on that very volume
    // (Windows); with device, its filesystem must be on that device (POSIX);
    // otherwise nothing is created.
    virtual OpenResult openProbeFile(const std::string& path, std::string_view line,
                                     std::optional<std::uint64_t> mountId,
                                     std::optional<std::uint64_t> device = std::nullopt) = 0;

    // Writes all of data; returns once the bytes have reached the device.
    virtual FileError write(Handle handle, std::string_view data) = 0;

    virtual FileError close(Handle handle) = 0;

    virtual FileError remove(const std::string& path) = 0;
};

} // namespace keepalive
