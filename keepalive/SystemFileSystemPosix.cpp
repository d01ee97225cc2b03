#include "SystemFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keepalive {

namespace {

FileSystem::OpenResult openFailed(int err)
{
    return {std::nullopt, fileErrorFromErrno(err)};
}

// Mount points in mountinfo escape space, tab, newline and backslash as \ooo.
std::string unescapeOctal(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool escaped = field[i] == '\\' && i + 3 < field.size()
            && field.find_first_not_of("01234567", i + 1) >= i + 4;
        if (escaped) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Takes over a file of the probe's name only when it is our own leftover.
int openOwnLeftover(const std::string& path, std::string_view line)
{
    struct stat before {};
    if (lstat(path.c_str(), &before) != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_DSYNC | O_CLOEXEC);
    if (fd < 0)
        return -1;
    auto reject = [fd](int err) {
        ::close(fd);
        errno = err;
        return -1;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return reject(errno);
    // Same file as looked at, ours alone, writable (root ignores the mode
    // bits, the user's read-only mark must still hold) and short enough.
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino || !S_ISREG(st.st_mode)
        || st.st_nlink != 1 || static_cast<std::size_t>(st.st_size) > line.size())
        return reject(EEXIST);
    if ((st.st_mode & S_IWUSR) == 0)
        return reject(EACCES);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return reject(EWOULDBLOCK);

    char content[64];
    const ssize_t n = pread(fd, content, sizeof content, 0);
    if (n < 0)
        return reject(errno);
    if (n != st.st_size || std::string_view(content, static_cast<std::size_t>(n)) != line.substr(0, static_cast<std::size_t>(n)))
        return reject(EEXIST);
    if (ftruncate(fd, 0) != 0)
        return reject(errno);
    return fd;
}

} // namespace

std::vector<MountEntry> SystemFileSystem::mounts() const
{
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<MountEntry> result;
    std::ifstream in("/proc/self/mountinfo");
    std::string lineText;
    while (std::getline(in, lineText)) {
        std::istringstream fields(lineText);
        std::string id, parent, devno, root, mountPoint, field;
        if (!(fields >> id >> parent >> devno >> root >> mountPoint))
            continue;
        while (fields >> field && field != "-") {
        }
        MountEntry entry;
        if (!(fields >> entry.fsType >> entry.device))
            continue;
        entry.mountPoint = unescapeOctal(mountPoint);
        entry.device = unescapeOctal(entry.device);
        result.push_back(std::move(entry));
    }
    return result;
}

std::optional<std::string> SystemFileSystem::canonicalPath(const std::string& path) const
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

bool SystemFileSystem::isMountRoot(const std::string& path) const
{
    struct statx stx {};
    if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE, &stx) != 0)
        return false;
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Kernels before 5.8 do not say; the mount table does.
    std::string mp = path;
    while (mp.size() > 1 && mp.back() == '/')
        mp.pop_back();
    for (const MountEntry& m : mounts())
        if (m.mountPoint == mp)
            return true;
    return false;
}

std::string SystemFileSystem::fullPath(const std::string& path) const
{
    if (!path.empty() && path.front() == '/')
        return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    std::string dir(cwd);
    if (dir.back() != '/')
        dir += '/';
    return dir + path;
}

FileSystem::OpenResult SystemFileSystem::openProbeFile(const std::string& path, std::string_view line)
{
    // O_EXCL never truncates or follows anything already there; O_DSYNC makes
    // each write return only once the data has reached the device.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_DSYNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            ::unlink(path.c_str());
            return openFailed(EWOULDBLOCK);
        }
        return {fd, {}};
    }
    if (errno != EEXIST)
        return openFailed(errno);
    fd = openOwnLeftover(path, line);
    if (fd < 0)
        return openFailed(errno);
    return {fd, {}};
}

FileError SystemFileSystem::write(Handle handle, std::string_view data)
{
    const int fd = static_cast<int>(handle);
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fileErrorFromErrno(errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

FileError SystemFileSystem::close(Handle handle)
{
    // On Linux the descriptor is gone even when close reports EINTR.
    if (::close(static_cast<int>(handle)) != 0 && errno != EINTR)
        return fileErrorFromErrno(errno);
    return {};
}

FileError SystemFileSystem::remove(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        return fileErrorFromErrno(errno);
    return {};
}

} // namespace keepalive
