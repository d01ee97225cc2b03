#pragma once

#include <cstdint>
#include <string>

namespace keepalive {

// What the probe asks of a volume through a handle on a directory of it
// (Windows): a thin layer over the system's calls, so that tests can answer
// as a network share does, which Wine cannot map.
class VolumeQueries {
public:
    virtual ~VolumeQueries() = default;

    // The volume's serial number; false where it gives none.
    virtual bool serial(void* handle, std::uint32_t& serial) const;

    // The handle's path by its volume GUID path ("\\?\Volume{...}\..."); false
    // with the system's error as the last error where there is none: a
    // network share has none (ERROR_PATH_NOT_FOUND).
    virtual bool guidPath(void* handle, std::wstring& path) const;

    // The volume GUID path the mount manager names for a drive's root,
    // without asking the drive; false where it names none.
    virtual bool mountedVolume(const std::string& root, std::string& guidPath) const;

    // What kind of drive a root is (GetDriveType's DRIVE_ values).
    virtual unsigned driveType(const std::string& root) const;
};

// The system's own answers.
const VolumeQueries& systemVolumeQueries();

} // namespace keepalive
