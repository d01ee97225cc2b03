/*
 * Keeps probe files as strings in memory and answers mount and volume questions from tables a test
 * fills in. Opening hands out a handle bound to a path; write and close find the path through that
 * handle, while remove goes by path. These four operations first log themselves and ask for a
 * planned failure, under the one lock that also guards the copies tests read. The lookups take no
 * lock, so their tables must stay unchanged while probes run.
 */
#include "FakeFileSystem.h"

#include "keepalive/DriveRoot.h"

#include <algorithm>
#include <cerrno>

using keepalive::FileError;

FileError FakeFileSystem::error(int err)
{
    return keepalive::fileErrorFromErrno(err);
}

std::map<std::string, std::string> FakeFileSystem::files() const
{
    const std::lock_guard lock(m_mutex);
    return m_files;
}

std::vector<std::string> FakeFileSystem::calls() const
{
    const std::lock_guard lock(m_mutex);
    return m_calls;
}

void FakeFileSystem::clearCalls()
{
    const std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Logs the call before looking for a failure, so refused operations show in calls() too. A planned
// failure is not used up: it hits each later call of that op until the test removes it.
FileError FakeFileSystem::failure(const std::string& op, const std::string& detail)
{
    m_calls.push_back(op + " " + detail);
    const auto f = failures.find(op);
    return f == failures.end() ? FileError{} : f->second;
}

std::optional<std::string> FakeFileSystem::canonicalPath(const std::string& path) const
{
    const auto it = canonical.find(path);
    if (it == canonical.end())
        return std::nullopt;
    return it->second;
}

std::vector<keepalive::MountEntry> FakeFileSystem::mounts() const
{
    std::vector<keepalive::MountEntry> table = mountTable;
    // Ids are filled in on the copy, by position from 1: ids 0, 7, 0 come back as 1, 7, 3.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == 0)
            table[i].id = i + 1;
    return table;
}

namespace {

// A Windows path: a drive letter's, or a volume GUID path's.
bool isLettered(const std::string& path)
{
    return (path.size() >= 2 && path[1] == ':') || path.starts_with("\\\\?\\");
}

std::string withBackslash(const std::string& path)
{
    return path.ends_with('\\') ? path : path + '\\';
}

} // namespace

std::optional<std::string> FakeFileSystem::volumeRoot(const std::string& path) const
{
    std::optional<std::string> best;
    for (const auto& [root, id] : volumeRoots)
        if (withBackslash(path).starts_with(root) && (!best || root.size() > best->size()))
            best = root;
    return best;
}

std::optional<std::string> FakeFileSystem::volumeMountRoot(const std::string& volumePath) const
{
    const auto m = volumeMounts.find(volumePath);
    return m == volumeMounts.end() ? std::nullopt : std::optional(m->second);
}

std::optional<std::uint64_t> FakeFileSystem::mountIdAt(const std::string& path) const
{
    if (isLettered(path)) {
        const auto v = volumeRoots.find(withBackslash(path));
        return v == volumeRoots.end() ? std::nullopt : std::optional(v->second);
    }
    for (const std::string& file : plainFiles)
        if (path != file && keepalive::isUnderPath(path, file))
            return std::nullopt;
    // openProbeFile asks with a trailing slash, so /mnt/a/ is cut to /mnt/a; a lone / stays, as
    // cutting it would leave an empty path.
    const std::string p = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    std::optional<std::uint64_t> reached;
    // No break at a match: table order decides, not the length of the mount point.
    for (const keepalive::MountEntry& m : mounts())
        if (keepalive::isUnderPath(p, m.mountPoint))
            reached = m.id;
    return reached;
}

std::optional<keepalive::VolumeName> FakeFileSystem::volumeName(const std::string& device) const
{
    const auto v = volumes.find(device);
    return v == volumes.end() ? std::nullopt : std::optional(v->second);
}

std::string FakeFileSystem::fullPath(const std::string& path) const
{
    const bool lettered = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    return lettered || (!path.empty() && path.front() == '/') ? path : cwd + "/" + path;
}

FakeFileSystem::OpenResult FakeFileSystem::openProbeFile(const std::string& path, std::string_view,
                                                       std::optional<std::uint64_t> mountId,
                                                       std::optional<std::uint64_t>)
{
    const std::lock_guard lock(m_mutex);
    if (const FileError e = failure("open", path))
        return {std::nullopt, e};
    const std::size_t slash = path.find_last_of(isLettered(path) ? "\\" : "/");
    // The directory keeps its final separator, so D:\x is looked up as D:\, the form of the
    // volumeRoots keys. A directory that reaches no mount differs from mountId too. mountIdAt must
    // not lock m_mutex, which is already held here.
    if (mountId && slash != std::string::npos && mountIdAt(path.substr(0, slash + 1)) != mountId)
        return {std::nullopt, error(EXDEV)};
    m_files[path].clear();
    m_open[m_next] = path;
    return {m_next++, {}};
}

FileError FakeFileSystem::write(Handle handle, std::string_view data)
{
    const std::lock_guard lock(m_mutex);
    if (const FileError e = failure("write", std::to_string(data.size())))
        return e;
    m_files[m_open.at(handle)] += data;
    return {};
}

FileError FakeFileSystem::close(Handle handle)
{
    const std::lock_guard lock(m_mutex);
    // Comes before the erase, as the log needs the path. A handle that is unknown or already
    // closed makes at() throw.
    const FileError e = failure("close", m_open.at(handle));
    m_open.erase(handle); // closed either way, as a descriptor is
    return e;
}

FileError FakeFileSystem::remove(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    if (const FileError e = failure("remove", path))
        return e;
    // erase returns 0 for a path that is not there, so a second remove gives ENOENT.
    return m_files.erase(path) ? FileError{} : error(ENOENT);
}
