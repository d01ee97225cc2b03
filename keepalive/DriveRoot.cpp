#include "DriveRoot.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace keepalive {

namespace {

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// The longest mount point that holds path, at a path boundary.
std::string longestMountPoint(const std::vector<MountEntry>& mounts, const std::string& path)
{
    std::string best;
    for (const MountEntry& m : mounts) {
        const std::string mp = withoutTrailingSlash(m.mountPoint);
        if (mp.size() > best.size() && isUnderPath(path, mp))
            best = mp;
    }
    return best;
}

bool isEntryAt(const std::string& text, const std::string& root)
{
    return text.size() > root.size() + 3 && text.compare(0, root.size(), root) == 0
        && text.compare(root.size(), 2, " [") == 0 && text.back() == ']';
}

// Whether "<name>, <type>" of a list entry fits the mount, as the list names
// it: by the volume's label and type where the system knows them, else (or
// while the list has not learnt them yet) by the device and the mount's type.
bool namesMount(const std::string& nameAndType, const MountEntry& m, const FileSystem& fs)
{
    const std::size_t comma = nameAndType.rfind(", ");
    if (comma == std::string::npos)
        return false;
    const std::string name = nameAndType.substr(0, comma), type = nameAndType.substr(comma + 2);
    const std::optional<VolumeName> volume = fs.volumeName(m.device);
    const std::size_t slash = m.device.rfind('/');
    const std::string deviceName = slash == std::string::npos ? m.device : m.device.substr(slash + 1);
    const bool typeFits = type == m.fsType || (volume && type == volume->fsType);
    const bool nameFits = name == deviceName || (volume && !volume->label.empty() && name == volume->label);
    return typeFits && nameFits;
}

// A listed entry names the filesystem the list showed at root: it is probed
// while that filesystem is what a user reaches there, and never another one
// that covers it or took its place.
DriveRoot listedRoot(const std::string& text, const std::string& root, const FileSystem& fs,
                     const std::vector<MountEntry>& mounts)
{
    const std::optional<MountEntry> m = reachedMount(root, fs, mounts);
    const bool same = m && namesMount(text.substr(root.size() + 2, text.size() - root.size() - 3), *m, fs);
    return {root, !same, same ? std::optional(m->id) : std::nullopt, same ? m->device : std::string()};
}

// A typed drive is probed while a filesystem is mounted exactly at root.
DriveRoot mountedRoot(const std::string& root, const FileSystem& fs, const std::vector<MountEntry>& mounts)
{
    const std::optional<MountEntry> m = reachedMount(root, fs, mounts);
    return {root, !m, m ? std::optional(m->id) : std::nullopt, m ? m->device : std::string()};
}

// The deepest mount point that fstab or a mount unit names for path, below
// the mount path lies on now; empty when there is none.
std::string unmountedDeclaredPoint(const std::string& path, const std::string& mountedAt, const FileSystem& fs)
{
    std::string best;
    for (const std::string& declared : fs.declaredMountPoints()) {
        const std::string point = withoutTrailingSlash(fs.canonicalPath(declared).value_or(declared));
        if (point.size() > mountedAt.size() && point.size() > best.size() && isUnderPath(path, point))
            best = point;
    }
    return best;
}

} // namespace

std::optional<MountEntry> reachedMount(const std::string& mountPoint, const FileSystem& fs,
                                       const std::vector<MountEntry>& mounts)
{
    const std::optional<std::uint64_t> id = fs.mountIdAt(mountPoint);
    if (!id)
        return std::nullopt;
    const std::string mp = withoutTrailingSlash(mountPoint);
    const auto m = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& e) {
        return e.id == *id && withoutTrailingSlash(e.mountPoint) == mp;
    });
    return m == mounts.end() ? std::nullopt : std::optional(*m);
}

bool isUnderPath(const std::string& path, const std::string& dir)
{
    if (dir == "/")
        return !path.empty() && path.front() == '/';
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

namespace {

// For a volume GUID path or a path below one: the volume path, with its
// "\\"; otherwise empty.
std::optional<std::string> namedVolume(const std::string& text)
{
    // The prefix, a GUID of 36 characters (8-4-4-4-12 hex digits) and "}".
    constexpr std::string_view prefix = "\\\\?\\volume{";
    constexpr std::size_t length = prefix.size() + 37;
    if (text.size() < length || (text.size() > length && text[length] != '\\') || text[length - 1] != '}')
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t g = i - prefix.size(); // the place in the GUID
        bool fits = false;
        if (i < prefix.size())
            fits = std::tolower(c) == static_cast<unsigned char>(prefix[i]);
        else if (g == 8 || g == 13 || g == 18 || g == 23)
            fits = c == '-';
        else
            fits = std::isxdigit(c) != 0;
        if (!fits)
            return std::nullopt;
    }
    return text.substr(0, length) + '\\';
}

} // namespace

DriveRoot windowsDriveRoot(const std::string& text, const FileSystem& fs)
{
    // A volume path names its volume whatever letter it has, or none.
    if (const std::optional<std::string> volume = namedVolume(text)) {
        const std::optional<std::string> root = fs.volumeMountRoot(*volume);
        const std::optional<std::uint64_t> id = root ? fs.mountIdAt(*root) : std::nullopt;
        return {root.value_or(*volume), !id, id};
    }
    // Without a drive letter the name would be relative to the working
    // directory, which is no drive the user chose.
    const bool hasLetter = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    const std::optional<std::string> root = hasLetter ? fs.volumeRoot(text) : std::nullopt;
    if (!root)
        return {text.substr(0, 3), true, std::nullopt};
    const std::optional<std::uint64_t> id = fs.mountIdAt(*root);
    return {*root, !id, id};
}

std::string entryRoot(const std::string& text)
{
    if (text.size() < 4 || text.back() != ']')
        return {};
    const std::size_t at = text.rfind("/ [");
    if (at == std::string::npos)
        return {};
    return text.substr(0, at + 1);
}

namespace {

// The roots of every mount that could have made the entry, longest first.
std::vector<std::string> entryRoots(const std::string& text, const std::vector<MountEntry>& mounts)
{
    std::vector<std::string> roots;
    for (const MountEntry& m : mounts)
        if (const std::string root = withTrailingSlash(m.mountPoint); isEntryAt(text, root))
            roots.push_back(root);
    std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    // Mounts made over each other share a root.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

} // namespace

std::string entryRoot(const std::string& text, const std::vector<MountEntry>& mounts)
{
    const std::vector<std::string> roots = entryRoots(text, mounts);
    return roots.empty() ? entryRoot(text) : roots.front();
}

DriveRoot posixDriveRoot(const std::string& text, const FileSystem& fs)
{
    // A relative name would land in the working directory, which is no drive
    // the user chose.
    if (text.empty() || text.front() != '/')
        return {"", true, std::nullopt};

    const std::vector<MountEntry> mounts = fs.mounts();

    // A listed entry names its mount point and the filesystem there; once
    // that is no longer what a user reaches there, the drive is gone.
    // A label may itself read as a mount point below the drive's ("/m/x/ [a/ [b"
    // beside a mount at "/m/x/ [a"): the entry is the mount whose name it gives.
    // Where two drives give the same entry, it names neither rather than
    // perhaps the one not chosen.
    std::optional<DriveRoot> named;
    for (const std::string& root : entryRoots(text, mounts))
        if (const DriveRoot r = listedRoot(text, root, fs, mounts); !r.gone) {
            if (named)
                return {named->root, true, std::nullopt};
            named = r;
        }
    if (named)
        return *named;
    if (const std::string listed = entryRoot(text, mounts); !listed.empty())
        return listedRoot(text, listed, fs, mounts);

    // Typed text: the path itself decides, links and ".." resolved, so a
    // path that leads off the drive is not taken for it.
    const std::optional<std::string> real = fs.canonicalPath(text);
    if (!real) {
        const std::string mp = longestMountPoint(mounts, text);
        return {mp.empty() ? "" : withTrailingSlash(mp), true, std::nullopt};
    }
    // The mount the path leads to, which need not be the longest mount
    // point above it when another mount covers that one.
    std::string mp = longestMountPoint(mounts, *real);
    if (const std::optional<std::uint64_t> id = fs.mountIdAt(*real)) {
        const auto on = std::find_if(mounts.begin(), mounts.end(), [&](const MountEntry& m) { return m.id == *id; });
        if (on != mounts.end() && isUnderPath(*real, withoutTrailingSlash(on->mountPoint)))
            mp = withoutTrailingSlash(on->mountPoint);
    }
    if (mp.empty())
        return {"", true, std::nullopt};
    // A drive the system mounts there but that is not mounted now: the
    // directory beneath is not the drive.
    if (const std::string declared = unmountedDeclaredPoint(*real, mp, fs); !declared.empty())
        return {withTrailingSlash(declared), true, std::nullopt};
    return mountedRoot(withTrailingSlash(mp), fs, mounts);
}

DriveRoot posixDriveRootAt(const std::string& text, const std::string& root, const FileSystem& fs)
{
    const std::vector<MountEntry> mounts = fs.mounts();
    return isEntryAt(text, root) ? listedRoot(text, root, fs, mounts) : mountedRoot(root, fs, mounts);
}

DriveRoot driveRoot(const std::string& text, const FileSystem& fs)
{
#ifdef _WIN32
    return windowsDriveRoot(text, fs);
#else
    return posixDriveRoot(text, fs);
#endif
}

} // namespace keepalive
