#include "SystemFileSystem.h"

#include "SystemVolumeNames.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <dirent.h>
#include <functional>
#include <map>
#include <mntent.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#endif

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

// The whole of a /proc file, or nothing where it cannot be read. Plain read(2):
// iostreams would set up their locale in the window only for this.
std::string readProcFile(const char* path)
{
    std::string text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    close(fd);
    return text;
}

} // namespace

// Escaped as systemd escapes it: "media-dj-MY\x20MUSIC.mount" is "/media/dj/MY MUSIC".
std::optional<std::string> mountUnitPath(const std::string& unit)
{
    constexpr std::string_view suffix = ".mount";
    if (unit.size() <= suffix.size() || !unit.ends_with(suffix))
        return std::nullopt;
    const std::string name = unit.substr(0, unit.size() - suffix.size());
    if (name == "-")
        return "/";
    // "-" stands for "/"; a "-" of the path itself is escaped as \x2d.
    std::string path = "/" + name;
    std::replace(path.begin(), path.end(), '-', '/');
    path = decodeHexEscapes(path);
    return path;
}

namespace {

// Takes over a file of the probe's name in dir only when it is our own leftover.
int openOwnLeftover(int dir, const std::string& name, std::string_view line)
{
    struct stat before {};
    if (fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    if (!S_ISREG(before.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_DSYNC | O_CLOEXEC);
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

// A handle on path that no link on the way leads to: a link put in place of
// a drive's mount point must not take the probe elsewhere. flags hold the
// access mode, O_PATH where the handle is only looked at.
int openWithoutLinks(const std::string& path, int flags)
{
#if defined(__linux__) && defined(SYS_openat2)
    open_how how {};
    how.flags = static_cast<std::uint64_t>(O_CLOEXEC | flags);
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(fd);
#endif
    // Older kernels, or a sandbox that forbids openat2: at least the last
    // component is no link.
    return ::open(path.c_str(), O_CLOEXEC | O_NOFOLLOW | flags);
}

// The mount a handle lies on and the device of its filesystem, in one call.
struct MountOf {
    std::optional<std::uint64_t> id;
    std::optional<std::uint64_t> device;
};

// From what the kernel knows already: a drive that stops answering must not
// hold this up.
MountOf mountOf(int fd)
{
    MountOf m;
#ifdef STATX_MNT_ID
    struct statx stx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &stx) == 0) {
        if (stx.stx_mask & STATX_MNT_ID)
            m.id = stx.stx_mnt_id;
        m.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    }
#else
    (void)fd;
#endif
    return m;
}

std::optional<std::uint64_t> mountIdOf(int fd)
{
    return mountOf(fd).id;
}

enum class DirectoryLock { Held, Busy, Unsupported };

// The directory lock, waited for at most wait: another probe that holds it
// on a drive that stopped answering must not hold this one for good.
DirectoryLock lockWithin(int dir, std::chrono::milliseconds wait,
                         const std::function<std::chrono::steady_clock::time_point()>& clockNow,
                         const std::function<void(std::chrono::steady_clock::duration)>& sleep)
{
    using namespace std::chrono;
    const auto deadline = clockNow() + wait;
    auto pause = milliseconds(1);
    for (;;) {
        if (flock(dir, LOCK_EX | LOCK_NB) == 0)
            return DirectoryLock::Held;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return DirectoryLock::Unsupported; // a filesystem that cannot lock directories is probed without
        const auto now = clockNow();
        if (now >= deadline)
            return DirectoryLock::Busy;
        sleep(std::min<steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, milliseconds(100));
    }
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// A probe holds its drive's directory locked from before it creates its file
// until it has removed it, so that another probe of the same drive, in this
// program or another, waits for it instead of taking its file for a leftover.
struct SystemFileSystem::HeldDirectories {
    struct Held {
        int dir;
        std::string name;
    };
    std::mutex mutex;
    std::map<std::string, Held> byPath;

    ~HeldDirectories()
    {
        for (const auto& [path, held] : byPath)
            ::close(held.dir);
    }
};

// The kernel marks the mount table's open handle (POLLPRI) at every mount,
// unmount or move in this namespace, and clears the mark when it is polled.
struct SystemFileSystem::MountWatch {
    std::mutex mutex;
    int fd = -2; // opened on first use
    std::uint64_t generation = 0;

    ~MountWatch()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

SystemFileSystem::SystemFileSystem(std::chrono::milliseconds lockWait)
    : m_held(std::make_shared<HeldDirectories>())
    , m_mountWatch(std::make_shared<MountWatch>())
    , m_lockWait(lockWait)
{
}

std::chrono::steady_clock::time_point SystemFileSystem::lockWaitNow() const
{
    return std::chrono::steady_clock::now();
}

void SystemFileSystem::lockWaitPause(std::chrono::steady_clock::duration pause) const
{
    std::this_thread::sleep_for(pause);
}

std::optional<std::uint64_t> SystemFileSystem::mountsGeneration() const
{
    MountWatch& watch = *m_mountWatch;
    const std::lock_guard lock(watch.mutex);
    pollfd p {watch.fd, POLLPRI, 0};
    if (watch.fd == -2) {
        // A new handle may carry a mark from before it was opened: cleared.
        watch.fd = p.fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (watch.fd >= 0)
            ::poll(&p, 1, 0);
    }
    if (watch.fd < 0)
        return std::nullopt;
    const int ready = ::poll(&p, 1, 0);
    if (ready != 0) // a change, or a poll that failed: either way, read again
        ++watch.generation;
    return watch.generation;
}

bool kernelTellsMounts()
{
    const int root = ::open("/", O_PATH | O_CLOEXEC);
    if (root < 0)
        return false;
    const bool told = mountIdOf(root).has_value();
    ::close(root);
    return told;
}

// Our own rather than libmount's (mnt_table_parse_file): on every line as the
// kernel writes it both give the same fields, ours in about half the time and
// with a smaller table, and libmount also takes lines the kernel never
// writes (no id, a relative mount point); see bench/mount_table.cpp.
std::optional<MountEntry> parseMountInfoLine(const std::string& lineText)
{
    // id parent major:minor root mount-point options [optional...] - type source super-options,
    // one space apart: the kernel writes a space, tab, newline or backslash in
    // a field as \ooo, so any other byte (\r, \v) is part of it, and a mount
    // made without a source has an empty one.
    std::vector<std::string_view> fields;
    const std::string_view line(lineText);
    for (std::size_t at = 0;;) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space - at));
        if (space == std::string_view::npos)
            break;
        at = space + 1;
    }
    constexpr std::ptrdiff_t kMountPoint = 4, kFirstOptional = 6;
    if (fields.size() <= kFirstOptional)
        return std::nullopt;
    const auto dash = std::find(fields.begin() + kFirstOptional, fields.end(), "-");
    if (fields.end() - dash < 3)
        return std::nullopt;
    // The kernel shows only mounts below this process's root, by absolute path.
    if (!fields[kMountPoint].starts_with('/'))
        return std::nullopt;
    MountEntry entry;
    const std::string_view id = fields.front();
    const auto [idEnd, error] = std::from_chars(id.data(), id.data() + id.size(), entry.id);
    if (id.empty() || error != std::errc{} || idEnd != id.data() + id.size())
        return std::nullopt;
    entry.mountPoint = unescapeOctal(std::string(fields[kMountPoint]));
    entry.fsType = unescapeOctal(std::string(dash[1]));
    entry.device = unescapeOctal(std::string(dash[2]));
    return entry;
}

std::vector<MountEntry> SystemFileSystem::mounts() const
{
    std::vector<MountEntry> result;
    const std::string text = readProcFile("/proc/self/mountinfo");
    for (std::size_t begin = 0, end = 0; begin < text.size(); begin = end + 1) {
        end = std::min(text.find('\n', begin), text.size());
        if (std::optional<MountEntry> entry = parseMountInfoLine(text.substr(begin, end - begin)))
            result.push_back(std::move(*entry));
    }
    return result;
}

std::vector<std::string> SystemFileSystem::declaredMountPoints() const
{
    // glibc's getmntent reads fstab as libmount would, without another library.
    std::vector<std::string> points;
    if (FILE* fstab = setmntent("/etc/fstab", "re")) {
        mntent entry {};
        char buffer[4096];
        while (getmntent_r(fstab, &entry, buffer, sizeof buffer))
            if (entry.mnt_dir && entry.mnt_dir[0] == '/')
                points.emplace_back(entry.mnt_dir);
        endmntent(fstab);
    }
    // The administrator's own mount units; the packages' ones mount the
    // system's filesystems, not drives.
    for (const char* dir : {"/etc/systemd/system", "/run/systemd/system"}) {
        DIR* units = opendir(dir);
        if (!units)
            continue;
        while (const dirent* unit = readdir(units))
            if (std::optional<std::string> path = mountUnitPath(unit->d_name))
                points.push_back(std::move(*path));
        closedir(units);
    }
    return points;
}

std::optional<std::string> SystemFileSystem::canonicalPath(const std::string& path) const
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return std::nullopt;
    return std::string(resolved);
}

std::optional<std::uint64_t> SystemFileSystem::mountIdAt(const std::string& path) const
{
    const int fd = openWithoutLinks(path, O_PATH);
    if (fd < 0)
        return std::nullopt;
    const std::optional<std::uint64_t> id = mountIdOf(fd);
    ::close(fd);
    return id;
}

std::optional<std::uint64_t> SystemFileSystem::deviceAt(const std::string& path) const
{
    const int fd = openWithoutLinks(path, O_PATH);
    if (fd < 0)
        return std::nullopt;
    const std::optional<std::uint64_t> device = mountOf(fd).device;
    ::close(fd);
    return device;
}

std::optional<VolumeName> SystemFileSystem::volumeName(const std::string& device) const
{
    return SystemVolumeNames().find(device);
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

FileSystem::OpenResult SystemFileSystem::openProbeFile(const std::string& path, std::string_view line,
                                                       std::optional<std::uint64_t> mountId,
                                                       std::optional<std::uint64_t> device)
{
    // The drive is checked, locked and written through one handle on its
    // directory, so that nothing mounted or linked in the meantime takes the
    // file elsewhere. A directory the user may not list is only reached.
    int dir = openWithoutLinks(directoryOf(path), O_RDONLY | O_DIRECTORY);
    if (dir < 0 && errno == EACCES)
        dir = openWithoutLinks(directoryOf(path), O_PATH | O_DIRECTORY);
    if (dir < 0)
        return openFailed(errno);
    // Another volume mounted in its place, even with the mount's id again, is
    // on another device.
    if (mountId || device) {
        const MountOf on = mountOf(dir);
        if ((mountId && on.id != mountId) || (device && on.device != device)) {
            ::close(dir);
            return openFailed(EXDEV);
        }
    }
    const DirectoryLock locked = lockWithin(
        dir, m_lockWait, [this] { return lockWaitNow(); }, [this](auto pause) { lockWaitPause(pause); });
    if (locked == DirectoryLock::Busy) {
        ::close(dir);
        return openFailed(EWOULDBLOCK);
    }
    const std::string name = nameOf(path);
    // Without the lock, a second probe of the same name in the same second
    // would take the first one's file for a leftover: it waits its turn.
    {
        const std::lock_guard lock(m_held->mutex);
        if (!m_held->byPath.try_emplace(path, HeldDirectories::Held{dir, name}).second) {
            ::close(dir);
            return openFailed(EBUSY);
        }
    }
    auto failed = [this, dir, &path](int err) {
        {
            const std::lock_guard lock(m_held->mutex);
            m_held->byPath.erase(path);
        }
        ::close(dir);
        return openFailed(err);
    };

    // O_EXCL never truncates or follows anything already there; O_DSYNC makes
    // each write return only once the data has reached the device.
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_DSYNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // Another program's probe takes the directory lock before it looks at
        // a leftover; where there is none, the file's own lock keeps it off.
        if (locked != DirectoryLock::Held && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            ::unlinkat(dir, name.c_str(), 0);
            return failed(EWOULDBLOCK);
        }
    } else {
        if (errno != EEXIST)
            return failed(errno);
        fd = openOwnLeftover(dir, name, line);
        if (fd < 0)
            return failed(errno);
    }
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
    std::optional<HeldDirectories::Held> held;
    {
        const std::lock_guard lock(m_held->mutex);
        if (const auto it = m_held->byPath.find(path); it != m_held->byPath.end()) {
            held = it->second;
            m_held->byPath.erase(it);
        }
    }
    // A file this object did not open: its directory, reached without links.
    if (!held) {
        const int dir = openWithoutLinks(directoryOf(path), O_PATH | O_DIRECTORY);
        if (dir < 0)
            return fileErrorFromErrno(errno);
        held = HeldDirectories::Held{dir, nameOf(path)};
    }
    const int result = ::unlinkat(held->dir, held->name.c_str(), 0);
    const int err = errno;
    ::close(held->dir); // lets the next probe of this drive go on
    return result == 0 ? FileError{} : fileErrorFromErrno(err);
}

} // namespace keepalive
