#include "FakeFileSystem.h"

#include <algorithm>
#include <cerrno>

using keepalive::FileError;

FileError FakeFileSystem::error(int err)
{
    return keepalive::fileErrorFromErrno(err);
}

FileError FakeFileSystem::failure(const std::string& op, const std::string& detail)
{
    calls.push_back(op + " " + detail);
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

bool FakeFileSystem::isMountRoot(const std::string& path) const
{
    const std::string mp = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    return std::any_of(mountTable.begin(), mountTable.end(),
                       [&](const keepalive::MountEntry& m) { return m.mountPoint == mp; });
}

std::string FakeFileSystem::fullPath(const std::string& path) const
{
    return !path.empty() && path.front() == '/' ? path : cwd + "/" + path;
}

FakeFileSystem::OpenResult FakeFileSystem::openProbeFile(const std::string& path, std::string_view)
{
    if (const FileError e = failure("open", path))
        return {std::nullopt, e};
    files[path].clear();
    m_open[m_next] = path;
    return {m_next++, {}};
}

FileError FakeFileSystem::write(Handle handle, std::string_view data)
{
    if (const FileError e = failure("write", std::to_string(data.size())))
        return e;
    files[m_open.at(handle)] += data;
    return {};
}

FileError FakeFileSystem::close(Handle handle)
{
    const FileError e = failure("close", m_open.at(handle));
    m_open.erase(handle); // closed either way, as a descriptor is
    return e;
}

FileError FakeFileSystem::remove(const std::string& path)
{
    if (const FileError e = failure("remove", path))
        return e;
    return files.erase(path) ? FileError{} : error(ENOENT);
}
