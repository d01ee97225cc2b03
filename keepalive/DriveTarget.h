#pragma once

#include "DriveRoot.h"
#include "FileSystem.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace keepalive {

// The drive of one run, from Start to Stop. The text is taken to the mount
// point it lies on at the first probe that finds its path, and to the volume
// mounted there where the system names one (its filesystem's UUID); from
// then on the run probes that mount point while that volume is mounted
// exactly there (for a listed entry: while the entry's own filesystem is
// what a user reaches there), and never another volume, nor the filesystem
// beneath it or above it. A mount with no UUID (tmpfs, a network share) is
// a drive by its mount point alone. On Windows the text is taken to the
// volume at its letter or mount folder, and the run probes there while that
// same volume is what is found there (a drive with no volume GUID path is
// its letter, with its serial where it gives one).
class DriveTarget {
public:
    explicit DriveTarget(std::string text) : m_text(std::move(text)) {}

    // A drive known only by its mount point (an absolute path): fixed at
    // once, so it is probed while a filesystem, any one, is mounted exactly
    // there, and never the one beneath while nothing is.
    static DriveTarget atMountPoint(const std::string& path);

    // Where a volume is now: a root, empty while it is nowhere.
    using Locate = std::function<std::optional<std::string>()>;
    // A drive known by its volume (Windows), found anew at every probe
    // wherever it is; its text stays empty, the fixed root is where it was
    // last found, empty while it is nowhere.
    static DriveTarget onVolume(Locate locate);

#ifndef _WIN32
    // A drive known by its filesystem's UUID, as fstab's "UUID=" names it:
    // probed wherever that volume is mounted now, and nowhere while it is
    // mounted nowhere. The text is "UUID=" and the UUID.
    static DriveTarget byUuid(const std::string& uuid);
#endif

    // The root the next probe goes to; gone when nothing may be probed now.
    DriveRoot root(const FileSystem& fs);

    const std::string& text() const { return m_text; }
    // The mount point the run holds to, with a trailing "/"; empty until fixed.
    const std::string& fixedRoot() const { return m_fixed; }

private:
    std::string m_text;
    std::string m_fixed;
    Locate m_locate;
    // The last root found and the mount table's generation it was found in:
    // taken again while the table has not changed. The probe itself checks
    // that the root is still that mount.
    std::optional<DriveRoot> m_found;
    std::optional<std::uint64_t> m_foundIn;
#ifndef _WIN32
    DriveRoot pathRoot(const FileSystem& fs);
    DriveRoot volumeRoot(const FileSystem& fs);
    // The volume the run holds to: its UUID, empty where the mount first
    // found has none and the mount point is the drive; fixed once decided.
    std::string m_uuid;
    bool m_volumeDecided = false;
    bool m_followsVolume = false; // byUuid: wherever the volume is mounted
#endif
};

} // namespace keepalive
