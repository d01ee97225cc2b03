/*
 * Reads the mount table on each call, keeps the entries reachableDriveMounts returns, and pairs
 * each root with an identity made from the device's volume name. Listing and lookup by root share
 * rootOf and volumeIdentity, so a volume gets the same strings either way.
 */
#include "MountedVolumes.h"

#include "DriveList.h"
#include "VolumeLocator.h"

namespace keepalive {

namespace {

std::string rootOf(const MountEntry& m)
{
    return m.mountPoint == "/" ? "/" : m.mountPoint + "/";
}

// Compares whole strings, so root needs its closing slash: "/media/a/" can match, "/media/a"
// cannot.
std::optional<MountEntry> mountAt(const std::string& root, const FileSystem& fs)
{
    for (const MountEntry& m : reachableDriveMounts(fs.mounts(), fs))
        if (rootOf(m) == root)
            return m;
    return std::nullopt;
}

} // namespace

std::string volumeIdentity(const MountEntry& mount, const std::optional<VolumeName>& name)
{
    if (name && !name->uuid.empty())
        return uuidVolumePath(name->uuid);
    std::string identity = "device " + mount.device + " label " + (name ? name->label : "");
    // Several tmpfs mounts can share one source name, so the mount point keeps their identities
    // apart.
    if (!mount.device.starts_with("/dev/"))
        identity += " at " + mount.mountPoint;
    return identity;
}

std::vector<SeenVolume> mountedVolumes(const FileSystem& fs)
{
    std::vector<SeenVolume> seen;
    for (const MountEntry& m : reachableDriveMounts(fs.mounts(), fs))
        seen.push_back({rootOf(m), volumeIdentity(m, fs.volumeName(m.device)), 0});
    return seen;
}

std::optional<SeenVolume> mountedVolumeAt(const std::string& root, const FileSystem& fs)
{
    const std::optional<MountEntry> m = mountAt(root, fs);
    if (!m)
        return std::nullopt;
    return SeenVolume{root, volumeIdentity(*m, fs.volumeName(m->device)), 0};
}

std::string mountedVolumeLabel(const std::string& root, const FileSystem& fs)
{
    const std::optional<MountEntry> m = mountAt(root, fs);
    const std::optional<VolumeName> name = m ? fs.volumeName(m->device) : std::nullopt;
    return name ? name->label : "";
}

DriveTarget::Locate mountedVolumeLocator(const ChosenVolume& volume, std::shared_ptr<const FileSystem> fs)
{
    // Each lambda holds its own shared_ptr, so the file system lives as long as they do.
    return volumeLocator(
        volume, [fs](const std::string& root) { return mountedVolumeAt(root, *fs); },
        [fs] { return mountedVolumes(*fs); });
}

} // namespace keepalive
