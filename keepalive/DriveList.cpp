#include "DriveList.h"

#include "DriveRoot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>
#include <string_view>

#ifdef _WIN32
#include "ComApartment.h"
#include <windows.h>
#include <shellapi.h>
#else
#include "SystemFileSystem.h"
#include "SystemVolumeNames.h"
#endif

namespace keepalive {

namespace {

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool isDriveMount(const MountEntry& mount)
{
    // Kernel and runtime filesystems that hold no user's files. Not libmount's
    // mnt_fs_is_pseudofs: it counts tmpfs, fuse and virtiofs out, and a
    // tmpfs or a shared folder can be the drive a user chose.
    static constexpr std::array<std::string_view, 22> pseudo = {
        "proc",     "sysfs",     "devtmpfs", "devpts",      "cgroup",   "cgroup2",
        "securityfs", "pstore",  "bpf",      "debugfs",     "tracefs",  "configfs",
        "fusectl",  "mqueue",    "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
        "nsfs",     "rpc_pipefs", "selinuxfs", "ramfs",
    };
    if (std::find(pseudo.begin(), pseudo.end(), mount.fsType) != pseudo.end())
        return false;
    for (const char* dir : {"/proc", "/sys", "/dev"})
        if (isUnderPath(mount.mountPoint, dir))
            return false;
    if (mount.fsType == "tmpfs" && isUnderPath(mount.mountPoint, "/run"))
        return false;
    // Images and overlays hold software, not a user's files: snap packages,
    // container layers, a mounted ISO file. A CD in a real drive stays.
    static constexpr std::array<std::string_view, 4> images = {
        "squashfs", "overlay", "fuse.squashfuse", "fuse.fuse-overlayfs"};
    if (std::find(images.begin(), images.end(), mount.fsType) != images.end())
        return false;
    if (mount.fsType == "iso9660" && mount.device.starts_with("/dev/loop"))
        return false;
    // The desktop session's own FUSE mounts (document portal, gvfs), and what
    // snaps and container runtimes mount for themselves.
    if (mount.fsType.starts_with("fuse") && isUnderPath(mount.mountPoint, "/run/user"))
        return false;
    for (const char* dir : {"/snap", "/var/lib"})
        if (isUnderPath(mount.mountPoint, dir))
            return false;
    return true;
}

std::string driveEntry(const MountEntry& mount, const VolumeNames& names)
{
    std::string root = mount.mountPoint;
    if (root.empty() || root.back() != '/')
        root += '/';
    // The label the user gave the drive, and its own type, not "fuseblk".
    const std::optional<VolumeName> volume = names.find(mount.device);
    const std::string name = volume && !volume->label.empty() ? volume->label : baseName(mount.device);
    const std::string type = volume && !volume->fsType.empty() ? volume->fsType : mount.fsType;
    return root + " [" + name + ", " + type + "]";
}

std::string driveListLine(const std::string& entry, const std::string& volumePath)
{
    return volumePath.empty() ? entry : entry + '\t' + volumePath;
}

bool isSameDriveEntry(const std::string& a, const std::string& b)
{
    // A label may hold "/ [" too: any root a could have must begin b.
    for (std::size_t at = a.find("/ ["); at != std::string::npos; at = a.find("/ [", at + 1))
        if (b.compare(0, at + 3, a, 0, at + 3) == 0)
            return true;
    return false;
}

bool driveEntryLess(const std::string& a, const std::string& b)
{
    const auto folded = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string fa = folded(a), fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

std::string driveEntry(const MountEntry& mount)
{
    struct None : VolumeNames {
        std::optional<VolumeName> find(const std::string&) const override { return std::nullopt; }
    };
    return driveEntry(mount, None());
}

std::vector<std::string> driveEntries(const std::vector<MountEntry>& mounts, const VolumeNames& names)
{
    // A mount point mounted over again shows only its topmost filesystem.
    std::map<std::string, const MountEntry*> top;
    for (const MountEntry& m : mounts)
        if (isDriveMount(m))
            top[m.mountPoint] = &m;
    std::vector<std::string> entries;
    for (const auto& [mountPoint, m] : top)
        entries.push_back(driveEntry(*m, names));
    std::sort(entries.begin(), entries.end(), driveEntryLess);
    return entries;
}

std::vector<MountEntry> reachableDriveMounts(const std::vector<MountEntry>& mounts, const FileSystem& fs)
{
    std::vector<MountEntry> reachable;
    // Asked as a directory, as the probe reaches a drive's root: a file
    // mounted over a file (a container's bind mount) is no drive.
    for (const MountEntry& m : mounts)
        if (isDriveMount(m) && fs.mountIdAt(m.mountPoint == "/" ? m.mountPoint : m.mountPoint + '/') == m.id)
            reachable.push_back(m);
    return reachable;
}

namespace {

// Asks the system on the calling thread.
struct SystemNamesHere : VolumeNames {
    std::optional<VolumeName> find(const std::string& device) const override { return systemVolumeName(device); }
};

} // namespace

std::vector<std::string> systemDriveList()
{
    return systemDriveList(SystemNamesHere());
}

#ifdef _WIN32
namespace {

// The shell's first display name loads its DLLs and the display driver.
// Started on several names' workers at once, Wine's loader deadlocks in it,
// and the program's end then waits for ever for the loader. Asked once on
// the thread that makes the list, for a name of no drive, that touches no
// device, the loads are done before any worker starts.
void loadTheShell()
{
    static const bool loaded = [] {
        const ComApartment com;
        SHFILEINFOA info{};
        return SHGetFileInfoA("norvane", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                              SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON)
            != 0;
    }();
    (void)loaded;
}

} // namespace

std::optional<VolumeName> systemVolumeName(const std::string& root)
{
    // It runs on the names' workers, which have no COM of their own.
    const ComApartment com;
    SHFILEINFOA info{};
    static_assert(sizeof info == (sizeof(void*) == 8 ? 360 : 352)); // as documented for each target
    if (!SHGetFileInfoA(root.c_str(), 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_DISPLAYNAME | SHGFI_SMALLICON))
        return std::nullopt;
    info.szDisplayName[sizeof info.szDisplayName - 1] = '\0';
    return VolumeName{info.szDisplayName, {}};
}

std::string systemVolumePath(const std::string& entry, const VolumeNames&)
{
    // The mount manager answers from what it knows: the drive is not asked.
    char path[50];
    const std::string root = entry.substr(0, 3);
    return GetVolumeNameForVolumeMountPointA(root.c_str(), path, sizeof path) ? path : "";
}

std::vector<std::string> systemDriveList(const VolumeNames& names)
{
    loadTheShell();
    // Ask for the length first, so that all 26 drives fit.
    const DWORD needed = GetLogicalDriveStringsA(0, nullptr);
    std::vector<std::string> entries;
    if (needed == 0)
        return entries;
    std::string buffer(needed + 1, '\0');
    const DWORD written = GetLogicalDriveStringsA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (written == 0 || written >= buffer.size())
        return entries;
    for (const char* root = buffer.c_str(); *root; root += std::char_traits<char>::length(root) + 1) {
        const std::optional<VolumeName> name = names.find(root);
        entries.push_back(std::string(root) + (name ? name->label : ""));
    }
    std::sort(entries.begin(), entries.end(), driveEntryLess);
    return entries;
}
#else
std::optional<VolumeName> systemVolumeName(const std::string& device)
{
    return SystemVolumeNames().find(device);
}

std::string systemVolumePath(const std::string& entry, const VolumeNames& names)
{
    const SystemFileSystem fs;
    const std::vector<MountEntry> mounts = reachableDriveMounts(fs.mounts(), fs);
    const std::string root = entryRoot(entry, mounts);
    // The topmost mount there is the one the entry shows.
    std::optional<VolumeName> volume;
    for (const MountEntry& m : mounts)
        if (!root.empty() && (m.mountPoint == "/" ? m.mountPoint : m.mountPoint + '/') == root)
            volume = names.find(m.device);
    return volume && !volume->uuid.empty() ? uuidVolumePath(volume->uuid) : std::string();
}

std::vector<std::string> systemDriveList(const VolumeNames& names)
{
    const SystemFileSystem fs;
    return driveEntries(reachableDriveMounts(fs.mounts(), fs), names);
}
#endif

} // namespace keepalive
