#include "DriveTarget.h"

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
    return target;
}

DriveRoot DriveTarget::root(const FileSystem& fs)
{
#ifdef _WIN32
    (void)fs;
    return windowsDriveRoot(m_text);
#else
    if (!m_fixed.empty())
        return posixDriveRootAt(m_text, m_fixed, fs);
    const DriveRoot found = posixDriveRoot(m_text, fs);
    // A relative name stays relative; a path not found yet is looked up again.
    if (!found.gone && !found.root.empty())
        m_fixed = found.root;
    return found;
#endif
}

} // namespace keepalive
