#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t k090507 = 1699952707; // 09:05:07 UTC

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The real file system, with a scratch directory mounted as a drive, that
// looks at the probe file while the probe holds it.
class ScratchDrive : public SystemFileSystem {
public:
    explicit ScratchDrive(fs::path dir, std::chrono::milliseconds lockWait = kNotRespondingAfter)
        : SystemFileSystem(lockWait), m_dir(std::move(dir)) {}

    std::vector<MountEntry> mounts() const override
    {
        std::vector<MountEntry> m = SystemFileSystem::mounts();
        // The directory's own filesystem stands for the drive.
        m.push_back({m_dir.string(), "scratch", "test", mountIdAt(m_dir.string()).value_or(0)});
        return m;
    }

    FileError write(Handle handle, std::string_view data) override
    {
        const int fd = static_cast<int>(handle);
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
        std::string key, flags;
        while (info >> key && key != "flags:") {
        }
        info >> flags;
        openFlags = std::stoi(flags, nullptr, 8);
        struct stat st {};
        fstat(fd, &st);
        mode = st.st_mode & 07777;
        // Another program's probe of the same name cannot take the file
        // while the probe has it.
        SystemFileSystem other(std::chrono::milliseconds(50));
        lockedOut = !other.openProbeFile(lastPath().string(), kProbeLine, std::nullopt).handle;
        ++writes;
        return SystemFileSystem::write(handle, data);
    }

    FileError close(Handle handle) override
    {
        const FileError e = SystemFileSystem::close(handle);
        contentAtClose = readFile(lastPath());
        return e;
    }

    fs::path lastPath() const { return m_dir / "VORN-090507.txt"; }

    int openFlags = 0;
    int mode = 0;
    bool lockedOut = false;
    int writes = 0;
    std::string contentAtClose;

private:
    fs::path m_dir;
};

// A scratch drive whose wait for the root lock runs on a clock of the
// test's: each pause moves it on at once, and may free the lock on the way.
class FakeTimeDrive : public ScratchDrive {
public:
    using ScratchDrive::ScratchDrive;

    std::function<void(std::chrono::steady_clock::duration waited)> onPause;
    std::chrono::steady_clock::duration waited{};

protected:
    std::chrono::steady_clock::time_point lockWaitNow() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::hours(1)) + waited;
    }
    void lockWaitPause(std::chrono::steady_clock::duration pause) const override
    {
        auto* self = const_cast<FakeTimeDrive*>(this);
        self->waited += pause;
        if (onPause)
            onPause(waited);
    }
};

class SystemFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/norvane-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    ProbeOutcome probe(ScratchDrive& drive) { return probeDrive(dir.string() + "/ [scratch, test]", k090507, drive); }

    fs::path dir;
};

TEST_F(SystemFileSystemTest, ProbeWritesThroughExclusivelyAndLeavesNothing)
{
    ScratchDrive drive(dir);
    const ProbeOutcome out = probe(drive);

    EXPECT_EQ(out.status, ProbeStatus::Checked);
    EXPECT_EQ(out.statusText, "Drive checked at: 09:05:07");
    EXPECT_EQ(out.tempFile, dir.string() + "/VORN-090507.txt");
    EXPECT_EQ(drive.writes, 1);
    EXPECT_EQ(drive.contentAtClose, kProbeLine);
    EXPECT_TRUE(drive.openFlags & O_DSYNC);
    EXPECT_TRUE(drive.openFlags & O_CLOEXEC);
    EXPECT_EQ(drive.mode, 0600);
    EXPECT_TRUE(drive.lockedOut);
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SystemFileSystemTest, OurOwnLeftoverIsReusedAndRemoved)
{
    for (const std::string& content : {std::string(), std::string("VORN test"), std::string(kProbeLine)}) {
        const fs::path leftover = dir / "VORN-090507.txt";
        std::ofstream(leftover) << content;
        ScratchDrive drive(dir);
        const ProbeOutcome out = probe(drive);
        EXPECT_EQ(out.status, ProbeStatus::Checked) << content;
        EXPECT_EQ(drive.contentAtClose, kProbeLine) << content;
        EXPECT_FALSE(fs::exists(leftover)) << content;
        // Taken over as a fresh file is: written through, held alone.
        EXPECT_EQ(drive.writes, 1) << content;
        EXPECT_TRUE(drive.openFlags & O_DSYNC) << content;
        EXPECT_TRUE(drive.openFlags & O_CLOEXEC) << content;
        EXPECT_TRUE(drive.lockedOut) << content;
    }
}

TEST_F(SystemFileSystemTest, AnythingElseOfTheNameIsLeftExactlyAsItWas)
{
    const fs::path name = dir / "VORN-090507.txt";
    const fs::path victim = dir / "victim.txt";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<std::string()> state; // what must not change
    };
    const auto fileState = [](const fs::path& p) {
        struct stat st {};
        lstat(p.c_str(), &st);
        std::ostringstream s;
        s << readFile(p) << '|' << st.st_mode << '|' << st.st_nlink << '|' << st.st_mtim.tv_sec << '.'
          << st.st_mtim.tv_nsec;
        return s.str();
    };
    const auto oldFile = [](const fs::path& p, const std::string& content, fs::perms perms) {
        std::ofstream(p) << content;
        fs::permissions(p, perms);
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    };
    const Case cases[] = {
        {"a user's file", [&] { oldFile(name, "my set list", fs::perms::owner_read | fs::perms::owner_write); },
         [&] { return fileState(name); }},
        {"a user's file that starts like the line",
         [&] { oldFile(name, std::string(kProbeLine) + "!", fs::perms::owner_read | fs::perms::owner_write); },
         [&] { return fileState(name); }},
        {"a read-only leftover", [&] { oldFile(name, "VORN test", fs::perms::owner_read); },
         [&] { return fileState(name); }},
        {"a link to a victim",
         [&] {
             oldFile(victim, "VORN", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink(victim, name);
         },
         [&] { return fileState(victim) + fs::read_symlink(name).string(); }},
        {"a dangling link",
         [&] { fs::create_symlink(victim, name); },
         [&] { return fs::read_symlink(name).string() + (fs::exists(victim) ? "victim" : ""); }},
        {"a second name of a victim",
         [&] {
             oldFile(victim, "VORN", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_hard_link(victim, name);
         },
         [&] { return fileState(victim); }},
        {"a directory",
         [&] {
             fs::create_directory(name);
             std::ofstream(name / "keep") << "x";
         },
         [&] { return readFile(name / "keep"); }},
        {"a fifo", [&] { mkfifo(name.c_str(), 0600); },
         [&] { return std::to_string(fs::status(name).type() == fs::file_type::fifo); }},
    };
    for (const Case& c : cases) {
        c.make();
        const std::string before = c.state();
        ScratchDrive drive(dir);
        const ProbeOutcome out = probe(drive);
        EXPECT_EQ(out.status, ProbeStatus::CreateFailed) << c.what;
        EXPECT_EQ(out.statusText, "Error creating temp file") << c.what;
        EXPECT_EQ(drive.writes, 0) << c.what;
        EXPECT_EQ(c.state(), before) << c.what;
        fs::remove_all(dir);
        fs::create_directory(dir);
    }
}

TEST_F(SystemFileSystemTest, LeftoverHeldByAnotherProgramIsNotTaken)
{
    const fs::path leftover = dir / "VORN-090507.txt";
    std::ofstream(leftover) << "VORN";
    const int holder = ::open(leftover.c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ScratchDrive drive(dir);
    EXPECT_EQ(probe(drive).status, ProbeStatus::CreateFailed);
    ::close(holder);
    EXPECT_EQ(readFile(leftover), "VORN");
}

// How long a probe waits for a root another probe holds, on the test's clock:
// up to the bound and not beyond, and no longer than the lock is held.
TEST_F(SystemFileSystemTest, RootLockIsWaitedForUpToItsBound)
{
    using namespace std::chrono;
    struct Row {
        const char* what;
        std::optional<seconds> heldFor; // none: held throughout
        ProbeStatus status;
        seconds waitedAtLeast;
    };
    const Row rows[] = {
        {"held throughout", std::nullopt, ProbeStatus::CreateFailed, kNotRespondingAfter},
        {"let go after 3 s", seconds(3), ProbeStatus::Checked, seconds(3)},
        {"let go just before the bound", kNotRespondingAfter - seconds(1), ProbeStatus::Checked,
         kNotRespondingAfter - seconds(1)},
    };
    for (const Row& row : rows) {
        int holder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(flock(holder, LOCK_EX), 0) << row.what;
        FakeTimeDrive drive(dir);
        drive.onPause = [&](steady_clock::duration waited) {
            if (holder >= 0 && row.heldFor && waited >= *row.heldFor) {
                ::close(holder);
                holder = -1;
            }
        };
        EXPECT_EQ(probe(drive).status, row.status) << row.what;
        if (holder >= 0)
            ::close(holder);
        // Pauses grow to a tenth of a second at most: the lock is tried again
        // that soon after it is free, and once more at the bound.
        EXPECT_GE(drive.waited, row.waitedAtLeast) << row.what;
        EXPECT_LE(drive.waited, std::min<steady_clock::duration>(row.waitedAtLeast + milliseconds(100),
                                                                  kNotRespondingAfter))
            << row.what << ": waited " << duration_cast<milliseconds>(drive.waited).count() << " ms";
        EXPECT_TRUE(fs::is_empty(dir)) << row.what;
    }
}

// Another probe holding the drive's root on a drive that stopped answering
// must not hold this one for good: it gives up, touching nothing, and the
// next one goes on once the root is free.
TEST_F(SystemFileSystemTest, RootHeldByAnotherProbeIsWaitedForOnlyAWhile)
{
    const int holder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ScratchDrive drive(dir, std::chrono::milliseconds(200));
    auto waited = std::async(std::launch::async, [&] { return probe(drive); });
    const bool ended = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::close(holder); // lets a probe that still waits go on
    ASSERT_TRUE(ended) << "the probe still waits for the lock";
    const ProbeOutcome out = waited.get();
    EXPECT_EQ(out.statusText, "Error creating temp file");
    EXPECT_EQ(drive.writes, 0);
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(probe(drive).status, ProbeStatus::Checked);
}

// Runs body as a user without rights to list dir (root as "nobody"), where
// the directory cannot be locked; body's text comes back, empty when it held.
std::string withoutDirectoryLock(const fs::path& dir, const std::function<std::string()>& body)
{
    if (geteuid() == 0 && chown(dir.c_str(), 65534, 65534) != 0)
        return "chown failed";
    fs::permissions(dir, fs::perms::owner_write | fs::perms::owner_exec);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string out = "could not become nobody";
        if (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0))
            out = body();
        if (::write(pipeFds[1], out.data(), out.size()) < 0)
            _exit(2);
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    fs::permissions(dir, fs::perms::owner_all);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "the child failed";
}

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Without the directory lock, a second probe of the same name while the
// first still has its file would take that file for a leftover: it fails
// instead, the first removes its own file, and no handle is left open.
TEST_F(SystemFileSystemTest, SecondProbeOfTheSameNameWithoutTheLockWaitsItsTurn)
{
    const std::string path = (dir / "VORN-090507.txt").string();
    const std::string failure = withoutDirectoryLock(dir, [&]() -> std::string {
        SystemFileSystem system;
        const std::size_t before = openDescriptors();
        const FileSystem::OpenResult first = system.openProbeFile(path, kProbeLine, std::nullopt);
        if (!first.handle)
            return "the first probe could not create its file";
        system.write(*first.handle, kProbeLine);
        // Another program's probe cannot take it while it is open either:
        // the file's own lock keeps it off.
        SystemFileSystem other;
        if (other.openProbeFile(path, kProbeLine, std::nullopt).handle)
            return "another program's probe took the first one's file";
        system.close(*first.handle);
        const FileSystem::OpenResult second = system.openProbeFile(path, kProbeLine, std::nullopt);
        if (second.handle)
            return "the second probe took the first one's file";
        if (system.remove(path))
            return "the first probe's file was reported as not removed";
        if (::access(path.c_str(), F_OK) == 0)
            return "the probe file stays";
        if (openDescriptors() != before)
            return "a handle was left open";
        const FileSystem::OpenResult third = system.openProbeFile(path, kProbeLine, std::nullopt);
        if (!third.handle)
            return "the name stays taken after the first probe ended";
        system.close(*third.handle);
        system.remove(path);
        return {};
    });
    EXPECT_EQ(failure, "");
}

// systemd names a mount unit after its mount point.
TEST(MountUnitPath, UnescapedAsSystemdEscapes)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"media-dj-MUSIC.mount", "/media/dj/MUSIC"},
        {"mnt-DJ\\x20M\\xc3\\xbcnster.mount", "/mnt/DJ M\xc3\xbcnster"},
        {"mnt-a\\x2db.mount", "/mnt/a-b"},
        {"-.mount", "/"},
        {"mnt-x\\x2.mount", "/mnt/x\\x2"},
        {"mnt-music.service", std::nullopt},
        {".mount", std::nullopt},
        {"mnt-music.mount.d", std::nullopt},
    };
    for (const auto& [unit, path] : cases)
        EXPECT_EQ(mountUnitPath(unit), path) << unit;
}

// The kernel's mount table: fields one space apart, space, tab, newline and
// backslash in a field written as \ooo. Rows from the fuzz target's findings.
TEST(MountInfoLine, FieldsAreReadAsTheKernelWritesThem)
{
    const std::pair<std::string, std::optional<MountEntry>> cases[] = {
        {"29 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw", MountEntry{"/", "/dev/sda2", "ext4", 29}},
        {"412 29 8:17 / /media/dj/MY\\040MUSIC rw shared:2 master:3 - fuseblk /dev/sdb1 rw",
         MountEntry{"/media/dj/MY MUSIC", "/dev/sdb1", "fuseblk", 412}},
        {"98 29 0:46 / /mnt/a\\011b\\134c rw - fuse.my\\040fs my\\040source rw",
         MountEntry{"/mnt/a\tb\\c", "my source", "fuse.my fs", 98}},
        // Mounted without a source: the field is empty, not the next one.
        {"98 29 0:46 / /mnt/x rw - tmpfs  rw", MountEntry{"/mnt/x", "", "tmpfs", 98}},
        // Bytes the kernel does not escape belong to the field.
        {"98 29 0:46 / /mnt/a\rb\vc\fd rw - tmpfs tmpfs rw", MountEntry{"/mnt/a\rb\vc\fd", "tmpfs", "tmpfs", 98}},
        {"x 29 0:46 / /mnt/x rw - tmpfs tmpfs rw", std::nullopt},
        {"99999999999999999999999 29 0:46 / /mnt/x rw - tmpfs tmpfs rw", std::nullopt},
        {"98 29 0:46 / /mnt/x rw - tmpfs", std::nullopt},
        {"98 29 0:46 / /mnt/x rw", std::nullopt},
        {"98 29 0:46 /  rw - tmpfs tmpfs rw", std::nullopt},
        {"98 29 0:46 / mnt/x rw - tmpfs tmpfs rw", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, entry] : cases)
        EXPECT_EQ(parseMountInfoLine(line), entry) << line;
}

TEST_F(SystemFileSystemTest, ErrorsAfterCreationReachTheReport)
{
    SystemFileSystem system;
    // A descriptor that is not open: the system's own error, classified.
    EXPECT_EQ(system.write(-1, "x").kind, FileErrorKind::InvalidHandle);
    EXPECT_EQ(system.remove((dir / "missing").string()).kind, FileErrorKind::NotFound);
    EXPECT_EQ(system.fullPath("VORN-090507.txt"), fs::current_path().string() + "/VORN-090507.txt");
}

} // namespace
