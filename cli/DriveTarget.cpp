/*
 * Settles a DRIVE argument: a listed entry stays as it is, a path on a drive takes the entry of
 * its mount, and failing both the path stands for itself.
 */
#include "DriveTarget.h"

#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"

#include <algorithm>

using namespace keepalive;

DriveTarget DriveTarget::resolve(const std::string& text, const FileSystem& fs)
{
    if (const std::string listed = entryRoot(text); !listed.empty())
        return {listed, text};

    const std::string path = !text.empty() && text.front() == '/' ? text : fs.fullPath(text);
    const DriveRoot found = driveRoot(path, fs);
    if (found.gone || found.root.empty())
        return {path, path};

    // The topmost filesystem on that mount point names the entry.
    const std::vector<MountEntry> mounts = fs.mounts();
    // Searched from the end because a later mount covers an earlier one on the same point; the "
    // [" keeps /mnt/a from matching /mnt/ab.
    const auto top = std::find_if(mounts.rbegin(), mounts.rend(), [&](const MountEntry& m) {
        return driveEntry(m).starts_with(found.root + " [");
    });
    if (top == mounts.rend())
        return {path, path};
    return {found.root, driveEntry(*top)};
}
