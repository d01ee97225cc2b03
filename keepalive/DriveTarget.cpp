#include "DriveTarget.h"

#include "DriveList.h"
#include "VolumeNames.h"

#include <algorithm>
#include <cctype>

namespace keepalive {

DriveTarget DriveTarget::atMountPoint(const std::string& path)
{
    std::string root = path;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (root != "/")
        root += '/';
    // The root as text too: it can never read as a list entry at itself.
    DriveTarget target(root);
    target.m_fixed = root;
#ifndef _WIN32
    // Any filesystem mounted there is the drive, as the mount point promises.
    target.m_volumeDecided = true;
#endif
    return target;
}

#ifndef _WIN32
DriveTarget DriveTarget::byUuid(const std::string& uuid)
{
    DriveTarget target(uuidVolumePath(uuid));
    target.m_uuid = uuid;
    target.m_volumeDecided = true;
    target.m_followsVolume = true;
    return target;
}
#endif

DriveTarget DriveTarget::onVolume(Locate locate)
{
    DriveTarget target("");
    target.m_locate = std::move(locate);
    return target;
}

DriveRoot DriveTarget::root(const FileSystem& fs)
{
    if (m_locate) {
        // Looked for again once the root's volume id is taken: a letter that
        // changed volume in between is no root of ours, and the probe checks
        // the id itself.
        const std::optional<std::string> at = m_locate();
#ifdef _WIN32
        DriveRoot found = at ? windowsDriveRoot(*at, fs) : DriveRoot{"", true, std::nullopt};
#else
        // A mount point: probed while a filesystem is mounted exactly there.
        DriveRoot found = at ? posixDriveRootAt(*at, *at, fs) : DriveRoot{"", true, std::nullopt};
#endif
        if (!found.gone && m_locate() != at)
            found.gone = true;
        m_fixed = found.gone ? std::string() : found.root;
        return found;
    }
#ifdef _WIN32
    // Fixed to the volume found at the first probe that finds one; the probe
    // checks that the same volume is still there.
    if (!m_found || m_found->gone) {
        m_found = windowsDriveRoot(m_text, fs);
        if (!m_found->gone)
            m_fixed = m_found->root;
    }
    return *m_found;
#else
    // Asked before the table is read, so that a change meanwhile is seen next time.
    const std::optional<std::uint64_t> generation = fs.mountsGeneration();
    // A drive not there is looked for again at every probe; a volume found
    // elsewhere or nowhere stays so until the table changes. The steady
    // probe reads no identity: the probe checks the mount and its device.
    const bool settled = m_found && (!m_found->gone || m_found->away != DriveRoot::Away::Unsaid);
    if (settled && generation && generation == m_foundIn)
        return *m_found;
    m_found = m_followsVolume ? volumeRoot(fs) : pathRoot(fs);
    m_foundIn = generation;
    return *m_found;
#endif
}

#ifndef _WIN32
namespace {

// The UUID of a device's filesystem, as the drive list reads its label.
std::string uuidOf(const std::string& device, const FileSystem& fs)
{
    const std::optional<VolumeName> volume = fs.volumeName(device);
    return volume ? volume->uuid : std::string();
}

// fstab's UUIDs are written in either case: blkid gives exFAT's and NTFS's
// in capitals, ext4's in small letters.
bool sameUuid(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

DriveRoot DriveTarget::pathRoot(const FileSystem& fs)
{
    DriveRoot found = m_fixed.empty() ? posixDriveRoot(m_text, fs) : posixDriveRootAt(m_text, m_fixed, fs);
    // A relative name stays relative; a path not found yet is looked up again.
    if (m_fixed.empty() && !found.gone && !found.root.empty())
        m_fixed = found.root;
    if (found.gone)
        return found;
    // Read again at every change of the mount table, not only of the device
    // number: a stick swapped for another in the same port gets the same one.
    if (!m_volumeDecided || !m_uuid.empty()) {
        const std::string uuid = uuidOf(found.device, fs);
        if (!m_volumeDecided) {
            m_uuid = uuid;
            m_volumeDecided = true;
        }
        if (!sameUuid(uuid, m_uuid))
            return {found.root, true, std::nullopt, found.device, std::nullopt, DriveRoot::Away::OtherVolume};
    }
    found.deviceNumber = fs.deviceAt(found.root);
    return found;
}

DriveRoot DriveTarget::volumeRoot(const FileSystem& fs)
{
    for (const MountEntry& m : reachableDriveMounts(fs.mounts(), fs))
        if (sameUuid(uuidOf(m.device, fs), m_uuid)) {
            m_fixed = m.mountPoint == "/" ? m.mountPoint : m.mountPoint + '/';
            return {m_fixed, false, m.id, m.device, fs.deviceAt(m_fixed)};
        }
    m_fixed.clear();
    return {"", true, std::nullopt, "", std::nullopt, DriveRoot::Away::MountedNowhere};
}
#endif

} // namespace keepalive
