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
    // A drive not there is looked for again at every probe.
    if (m_found && !m_found->gone && generation && generation == m_foundIn)
        return *m_found;
    const DriveRoot found = m_fixed.empty() ? posixDriveRoot(m_text, fs) : posixDriveRootAt(m_text, m_fixed, fs);
    // A relative name stays relative; a path not found yet is looked up again.
    if (m_fixed.empty() && !found.gone && !found.root.empty())
        m_fixed = found.root;
    m_found = found;
    m_foundIn = generation;
    return found;
#endif
}

} // namespace keepalive
