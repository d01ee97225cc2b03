#pragma once

#include "FileSystem.h"
#include "MountEntry.h"
#include "VolumeNames.h"

#include <string>
#include <vector>

namespace keepalive {

// Whether a user would choose this mount as a drive: pseudo and runtime
// filesystems, images, overlays and the desktop's own FUSE mounts are left
// out; disks, partitions and network shares stay.
bool isDriveMount(const MountEntry& mount);

// "<root> [<label or device>, <type>]", e.g. "/media/dj/MUSIC/ [MUSIC, exfat]",
// with the filesystem's own label and type where names knows the device.
std::string driveEntry(const MountEntry& mount, const VolumeNames& names);
// The same with the device's name and the mount table's type.
std::string driveEntry(const MountEntry& mount);

// A line of norvane-cli's drive list: the entry, then, where the drive has
// one, a tab and what names its volume wherever it is mounted
// ("\\?\Volume{...}\" on Windows, "UUID=..." on Linux). A tab is never in
// an entry as printed.
std::string driveListLine(const std::string& entry, const std::string& volumePath);

// The drive list's entries for a mount table, sorted as the combo box sorts.
std::vector<std::string> driveEntries(const std::vector<MountEntry>& mounts, const VolumeNames& names);

// Whether two list entries are of the same mount point, whatever names they
// show: an entry before its names came in and after.
bool isSameDriveEntry(const std::string& a, const std::string& b);

// Case-insensitive order, as the drive combo box keeps its entries.
bool driveEntryLess(const std::string& a, const std::string& b);

// The drive mounts a user reaches at their own mount points: neither mounted
// over nor covered by a mount on a directory above them, nor files.
std::vector<MountEntry> reachableDriveMounts(const std::vector<MountEntry>& mounts, const FileSystem& fs);

// The machine's drive list: the mount table and the volumes' names on POSIX,
// the logical drives and the shell's display names on Windows. Names asks for
// the names by device (POSIX) or by root (Windows); a drive without a name
// shows its device's name, or its root alone.
std::vector<std::string> systemDriveList(const VolumeNames& names);
// The same with every name read here and now, which waits for as long as a
// device takes to answer.
std::vector<std::string> systemDriveList();

// What names a list entry's drive wherever it is mounted: its volume GUID
// path (Windows), or "UUID=" and its filesystem's UUID as names read it
// (POSIX); empty where the system names no volume (tmpfs, a network share).
std::string systemVolumePath(const std::string& entry, const VolumeNames& names);

// What the system calls a device (POSIX) or a drive's root (Windows); may
// wait on the device, so the windows and the list ask it on a worker.
std::optional<VolumeName> systemVolumeName(const std::string& device);

} // namespace keepalive
