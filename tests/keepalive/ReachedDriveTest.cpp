#include "LoopDevice.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t k090507 = 1699952707;

bool listed(const std::string& entry)
{
    const std::vector<std::string> list = systemDriveList();
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// A scratch directory under /tmp with tmpfs and ramfs mounts of the test's
// own inside; everything is unmounted and removed however the test ends.
class ScratchTree {
public:
    ScratchTree()
    {
        char tmpl[] = "/tmp/norvane-reach-XXXXXX";
        if (mkdtemp(tmpl))
            m_dir = tmpl;
    }
    ~ScratchTree()
    {
        if (m_dir.empty())
            return;
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            std::system(("umount -l '" + *it + "' 2>/dev/null").c_str());
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    bool ok() const { return !m_dir.empty(); }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Mounts a filesystem of type ("tmpfs", "ramfs") named source at the
    // directory name, making the directory first.
    bool mount(const std::string& type, const std::string& source, const std::string& name)
    {
        const std::string at = path(name);
        fs::create_directories(at);
        if (std::system(("mount -t " + type + " -o size=1m " + source + " '" + at + "'").c_str()) != 0)
            return false;
        m_mounts.push_back(at);
        return true;
    }

private:
    std::string m_dir;
    std::vector<std::string> m_mounts;
};

#define REQUIRE_ROOT()  \
    if (geteuid() != 0) \
    GTEST_SKIP() << "needs root to mount tmpfs and ramfs"

bool isEmpty(const std::string& dir)
{
    return fs::is_empty(dir);
}

// A drive that is covered, mounted over or replaced by a link while a run
// holds it: it leaves the list, and neither its entry nor its root is
// probed on what a user now reaches at its place.
TEST(ReachedDrive, ADriveOutOfReachIsNotListedAndNothingIsWrittenInItsPlace)
{
    REQUIRE_ROOT();
    struct Case {
        const char* name;
        std::string source; // the drive's tmpfs, named as a stick would be
        std::string drive;  // its directory in the tree
        bool typedProbesTheTop; // a typed root is probed while anything is mounted there
        // Puts something else at the drive's path; returns where a stray
        // probe file would land.
        std::function<std::string(ScratchTree&)> cover;
    };
    const Case cases[] = {
        {"covered by a mount on its parent", "HIDDENSTK", "p/a", false,
         [](ScratchTree& t) {
             EXPECT_TRUE(t.mount("tmpfs", "COVER", "p"));
             fs::create_directory(t.path("p/a"));
             return t.path("p/a");
         }},
        {"mounted over by a ramfs", "STICKRO", "m", true,
         [](ScratchTree& t) {
             EXPECT_TRUE(t.mount("ramfs", "ramfs", "m"));
             return t.path("m");
         }},
        {"mounted over by another tmpfs", "STICKRO", "m", true,
         [](ScratchTree& t) {
             EXPECT_TRUE(t.mount("tmpfs", "OTHER", "m"));
             return t.path("m");
         }},
        {"replaced by a link to another drive", "S1", "s1", false,
         [](ScratchTree& t) {
             EXPECT_TRUE(t.mount("tmpfs", "S2", "s2"));
             EXPECT_EQ(std::system(("umount '" + t.path("s1") + "'").c_str()), 0);
             fs::remove(t.path("s1"));
             fs::create_directory_symlink(t.path("s2"), t.path("s1"));
             return t.path("s2");
         }},
    };
    for (const Case& c : cases) {
        ScratchTree tree;
        ASSERT_TRUE(tree.ok());
        ASSERT_TRUE(tree.mount("tmpfs", c.source, c.drive)) << c.name;
        const std::string mountPoint = tree.path(c.drive);
        const std::string entry = mountPoint + "/ [" + c.source + ", tmpfs]";
        EXPECT_TRUE(listed(entry)) << c.name;

        // Runs started on the entry and on the typed root, each with its first probe done.
        SystemFileSystem system;
        DriveTarget byEntry(entry), byPath(mountPoint);
        ASSERT_EQ(probeRoot(byEntry.root(system), k090507, system).status, ProbeStatus::Checked) << c.name;
        ASSERT_EQ(probeRoot(byPath.root(system), k090507, system).status, ProbeStatus::Checked) << c.name;

        const std::string stray = c.cover(tree);
        EXPECT_FALSE(listed(entry)) << c.name;
        EXPECT_EQ(probeRoot(byEntry.root(system), k090507, system).statusText, "Error creating temp file") << c.name;
        const ProbeOutcome typed = probeRoot(byPath.root(system), k090507, system);
        EXPECT_EQ(typed.status, c.typedProbesTheTop ? ProbeStatus::Checked : ProbeStatus::CreateFailed) << c.name;
        // A new run on the entry finds nothing to probe either.
        EXPECT_EQ(probeDrive(entry, k090507, system).statusText, "Error creating temp file") << c.name;
        EXPECT_TRUE(isEmpty(stray)) << c.name << ": a probe wrote on " << stray;
    }
}

// Labels that hold what the entry's own form is made of.
TEST(ReachedDrive, AnyLabelNamesItsDrive)
{
    if (const std::string why = LoopDevice::unavailableReason("ext4"); !why.empty())
        GTEST_SKIP() << why;
    for (const std::string label : {"a/ [b", "x] [y, z", "tab\t[1]"}) {
        LoopDevice drive("ext4", 16, false, label);
        ASSERT_TRUE(drive.ok()) << drive.error();
        const std::string entry = drive.mountPoint() + "/ [" + label + ", ext4]";
        EXPECT_TRUE(listed(entry)) << entry;
        SystemFileSystem system;
        const ProbeOutcome out = probeDrive(entry, k090507, system);
        EXPECT_EQ(out.status, ProbeStatus::Checked) << entry << ": " << out.statusText;
        EXPECT_EQ(out.tempFile, drive.mountPoint() + "/VORN-090507.txt") << entry;
    }
}

// The probe checks the mount on the very handle it then creates its file
// through: given another mount than the directory's, it creates nothing.
TEST(ReachedDrive, TheProbeWritesOnlyOnTheMountItWasGiven)
{
    char tmpl[] = "/tmp/norvane-mount-id-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    SystemFileSystem system;
    const std::optional<std::uint64_t> own = system.mountIdAt(dir), other = system.mountIdAt("/proc");
    ASSERT_TRUE(own && other && own != other);
    EXPECT_EQ(probeRoot({dir + "/", false, other}, k090507, system).statusText, "Error creating temp file");
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_EQ(probeRoot({dir + "/", false, own}, k090507, system).status, ProbeStatus::Checked);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

// The real file system, stopping the probe on one thread at a chosen step
// (the file created, or closed and not yet removed) until it is let go.
class HeldProbe : public SystemFileSystem {
public:
    enum class Step { Written, Closed };

    HeldProbe(Step step, std::thread::id held) : m_step(step), m_held(held) {}

    OpenResult openProbeFile(const std::string& path, std::string_view line,
                             std::optional<std::uint64_t> mountId,
                             std::optional<std::uint64_t> device = std::nullopt) override
    {
        ++opening;
        return SystemFileSystem::openProbeFile(path, line, mountId, device);
    }

    std::atomic<int> opening = 0; // probes that have come to their drive

    FileError write(Handle handle, std::string_view data) override
    {
        const FileError e = SystemFileSystem::write(handle, data);
        if (m_step == Step::Written)
            hold();
        return e;
    }

    FileError close(Handle handle) override
    {
        const FileError e = SystemFileSystem::close(handle);
        if (m_step == Step::Closed)
            hold();
        return e;
    }

    void waitUntilHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }

    void letGo()
    {
        const std::lock_guard lock(m_mutex);
        m_go = true;
        m_changed.notify_all();
    }

private:
    void hold()
    {
        if (std::this_thread::get_id() != m_held)
            return;
        std::unique_lock lock(m_mutex);
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_go; });
    }

    Step m_step;
    std::thread::id m_held;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_go = false;
};

// One drive named twice ("D" and "D/") is probed twice in the same second:
// the second probe, coming while the first holds its file, neither fails nor
// takes the first one's file for a leftover, and nothing is left.
TEST(ReachedDrive, TwoProbesOfOneDriveInOneSecondBothSucceed)
{
    for (const HeldProbe::Step step : {HeldProbe::Step::Written, HeldProbe::Step::Closed}) {
        char tmpl[] = "/tmp/norvane-twice-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string dir = tmpl;
        const DriveRoot root{dir + "/", false, SystemFileSystem().mountIdAt(dir)};

        // The first probe's thread is known before it starts, so only it is held.
        std::unique_ptr<HeldProbe> held;
        std::promise<void> ready;
        std::future<void> started = ready.get_future();
        ProbeOutcome a;
        std::thread firstThread([&] {
            started.wait();
            a = probeRoot(root, k090507, *held);
        });
        held = std::make_unique<HeldProbe>(step, firstThread.get_id());
        ready.set_value();
        held->waitUntilHeld();

        std::future<ProbeOutcome> second = std::async(std::launch::async, [&] { return probeRoot(root, k090507, *held); });
        // The second probe has come to the drive, which the first holds, or has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (held->opening < 2 && second.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready
               && std::chrono::steady_clock::now() < deadline) {
        }
        held->letGo();
        firstThread.join();
        const ProbeOutcome b = second.get();
        const char* when = step == HeldProbe::Step::Written ? "while the first wrote" : "before the first removed";
        EXPECT_EQ(a.status, ProbeStatus::Checked) << when << ": " << a.statusText << a.errorText;
        EXPECT_EQ(b.status, ProbeStatus::Checked) << when << ": " << b.statusText << b.errorText;
        EXPECT_TRUE(fs::is_empty(dir)) << when;
        fs::remove_all(dir);
    }
}

} // namespace
