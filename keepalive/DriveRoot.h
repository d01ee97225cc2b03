#pragma once

#include "FileSystem.h"

#include <string>

namespace keepalive {

struct DriveRoot {
    std::string root; // ends in the separator; empty for a relative name
    bool gone = false; // the drive the text names is no longer there
};

// Whether path is dir itself or lies below it, at a path boundary.
bool isUnderPath(const std::string& path, const std::string& dir);

// Windows: the first three characters of the text, or all of it.
DriveRoot windowsDriveRoot(const std::string& text);

// POSIX: the mount point, with a trailing "/", of the mounted filesystem
// that holds the path the text begins with. A listed entry names its root
// before the display name; typed text is a path as a whole.
DriveRoot posixDriveRoot(const std::string& text, const FileSystem& fs);

// The rule of the platform we run on.
DriveRoot driveRoot(const std::string& text, const FileSystem& fs);

// For a drive list entry "<root> [<name>]": the root; otherwise empty.
std::string entryRoot(const std::string& text);

} // namespace keepalive
