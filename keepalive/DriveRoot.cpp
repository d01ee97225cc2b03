#include "DriveRoot.h"

#include <algorithm>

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

} // namespace

bool isUnderPath(const std::string& path, const std::string& dir)
{
    if (dir == "/")
        return !path.empty() && path.front() == '/';
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

DriveRoot windowsDriveRoot(const std::string& text)
{
    return {text.substr(0, 3), false};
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

DriveRoot posixDriveRoot(const std::string& text, const FileSystem& fs)
{
    if (text.empty() || text.front() != '/')
        return {"", false};

    const std::vector<MountEntry> mounts = fs.mounts();

    // A listed entry names its mount point; once that is no longer mounted
    // the drive is gone, whatever directory is left at its place.
    if (const std::string listed = entryRoot(text); !listed.empty()) {
        const std::string mp = withoutTrailingSlash(listed);
        const bool mounted = std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
            return withoutTrailingSlash(m.mountPoint) == mp;
        });
        return {withTrailingSlash(mp), !mounted};
    }

    // Typed text: the path itself decides, links and ".." resolved, so a
    // path that leads off the drive is not taken for it.
    const std::optional<std::string> real = fs.canonicalPath(text);
    const std::string path = real ? *real : text;
    const std::string mp = longestMountPoint(mounts, path);
    if (mp.empty())
        return {"", true};
    return {withTrailingSlash(mp), !real};
}

DriveRoot driveRoot(const std::string& text, const FileSystem& fs)
{
#ifdef _WIN32
    (void)fs;
    return windowsDriveRoot(text);
#else
    return posixDriveRoot(text, fs);
#endif
}

} // namespace keepalive
