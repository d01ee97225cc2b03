#pragma once

#include "MountEntry.h"

#include <map>
#include <string>
#include <vector>

namespace keepalive {

// Whether a user would call this mount a drive: pseudo and runtime
// filesystems are left out.
bool isDriveMount(const MountEntry& mount);

// "<root> [<label or device>, <type>]", e.g. "/media/dj/MUSIC/ [MUSIC, exfat]".
// labels maps a device path to its volume label.
std::string driveEntry(const MountEntry& mount, const std::map<std::string, std::string>& labels);

// The drive list's entries for a mount table, sorted as the combo box sorts.
std::vector<std::string> driveEntries(const std::vector<MountEntry>& mounts,
                                      const std::map<std::string, std::string>& labels);

// Case-insensitive order, as the drive combo box keeps its entries.
bool driveEntryLess(const std::string& a, const std::string& b);

// The machine's drive list: the mount table and /dev/disk/by-label on POSIX,
// the logical drives and the shell's display names on Windows.
std::vector<std::string> systemDriveList();

} // namespace keepalive
