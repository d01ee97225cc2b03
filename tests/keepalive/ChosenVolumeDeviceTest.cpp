#include "LoopDevice.h"
#include "TwoSticks.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <unistd.h>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t k090507 = 1699952707;

// The real file system, counting the probe files it made.
class CountingFileSystem : public SystemFileSystem {
public:
    OpenResult openProbeFile(const std::string& path, std::string_view line, std::optional<std::uint64_t> mountId,
                             std::optional<std::uint64_t> device = std::nullopt) override
    {
        OpenResult r = SystemFileSystem::openProbeFile(path, line, mountId, device);
        if (r.handle)
            ++made;
        return r;
    }
    std::atomic<int> made = 0;
};

// A is chosen at the mount point both sticks are mounted at in turn.
class TwoSticksTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (const std::string why = LoopDevice::unavailableReason(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        sticks = std::make_unique<TwoSticks>(GetParam());
        ASSERT_EQ(sticks->error(), "");
        a = sticks->a.get();
        b = sticks->b.get();
        media = sticks->music().substr(0, sticks->music().size() - 6);
    }

    // One probe of target; how many probe files it made on the drive and
    // whether the device under that drive completed any write meanwhile.
    struct Seen {
        ProbeOutcome outcome;
        DriveRoot root;
        int made = 0;
        bool written = false;
    };
    Seen probe(DriveTarget& target, const LoopDevice& watched)
    {
        ::sync(); // only the probe's own writes count
        const long before = watched.writesCompleted();
        system.made = 0;
        Seen seen;
        seen.root = target.root(system);
        seen.outcome = probeRoot(seen.root, k090507, system);
        seen.made = system.made;
        // No sync here: on ext4 a sync is itself a write, and the probe's
        // write has reached the device before it returned.
        seen.written = watched.writesCompleted() != before;
        return seen;
    }

    // One for the run, as the mount table's changes are told to it.
    CountingFileSystem system;
    std::unique_ptr<TwoSticks> sticks;
    LoopDevice* a = nullptr;
    LoopDevice* b = nullptr;
    std::string media;
};

// The window's and norvane-cli's drive by its list entry or its root: fixed
// to stick A at the first probe. B mounted in its place is never written,
// not even the probe file, and says so; A back, under another /dev name, is
// probed again.
TEST_P(TwoSticksTest, AnotherStickAtTheChosenPathIsNeverWritten)
{
    const std::string root = media + "/MUSIC/";
    for (const std::string& text : {root + " [MUSIC, " + GetParam() + "]", media + "/MUSIC"}) {
        DriveTarget target(text);
        const Seen first = probe(target, *a);
        ASSERT_EQ(first.outcome.status, ProbeStatus::Checked) << text << first.outcome.errorText;
        EXPECT_TRUE(first.written) << text;

        ASSERT_TRUE(b->mountAt(media + "/MUSIC")) << b->error();
        const Seen other = probe(target, *b);
        EXPECT_EQ(other.outcome.status, ProbeStatus::CreateFailed) << text;
        EXPECT_EQ(other.outcome.statusText, "Error creating temp file") << text;
        EXPECT_EQ(other.root.away, DriveRoot::Away::OtherVolume) << text;
        EXPECT_EQ(other.made, 0) << text;
        EXPECT_FALSE(other.written) << text;
        // The same again while nothing changes: still refused.
        EXPECT_EQ(probe(target, *b).made, 0) << text;

        b->unmount();
        ASSERT_TRUE(a->replug()) << a->error();
        const Seen back = probe(target, *a);
        EXPECT_EQ(back.outcome.status, ProbeStatus::Checked) << text << back.outcome.errorText;
        EXPECT_TRUE(back.written) << text;
        EXPECT_EQ(target.fixedRoot(), root) << text;
    }
}

// norvane-cli's UUID=: the volume wherever it is mounted now, nowhere while
// it is mounted nowhere; the other MUSIC at its old place is left alone.
TEST_P(TwoSticksTest, AVolumeByUuidIsFollowedToWhereItIsMounted)
{
    DriveTarget target = DriveTarget::byUuid(a->uuid());
    EXPECT_EQ(probe(target, *a).outcome.status, ProbeStatus::Checked);
    EXPECT_EQ(target.fixedRoot(), media + "/MUSIC/");

    // udisks' way when another MUSIC is mounted: the chosen one at MUSIC1.
    ASSERT_TRUE(a->mountAt(media + "/MUSIC1")) << a->error();
    ASSERT_TRUE(b->mountAt(media + "/MUSIC")) << b->error();
    const Seen moved = probe(target, *b);
    EXPECT_FALSE(moved.written);
    EXPECT_EQ(moved.outcome.status, ProbeStatus::Checked) << moved.outcome.errorText;
    EXPECT_EQ(moved.outcome.tempFile, media + "/MUSIC1/VORN-090507.txt");

    a->unmount();
    const Seen nowhere = probe(target, *b);
    EXPECT_EQ(nowhere.outcome.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(nowhere.root.away, DriveRoot::Away::MountedNowhere);
    EXPECT_EQ(nowhere.made, 0);
    EXPECT_FALSE(nowhere.written);
    EXPECT_EQ(target.fixedRoot(), "");

    // In capitals as fstab may have it, back under another /dev name.
    std::string upper = a->uuid();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DriveTarget capitals = DriveTarget::byUuid(upper);
    ASSERT_TRUE(a->replug()) << a->error();
    EXPECT_EQ(probe(capitals, *a).outcome.status, ProbeStatus::Checked);
    EXPECT_EQ(probe(target, *a).outcome.status, ProbeStatus::Checked);
}

// The probe's own handle on the root is checked to be on the device the run
// holds to, so that a volume mounted in its place between the look and the
// probe is not written either.
TEST_P(TwoSticksTest, TheProbeChecksTheDeviceThroughItsOwnHandle)
{
    const std::string root = media + "/MUSIC/";
    const std::optional<std::uint64_t> id = system.mountIdAt(root);
    const std::optional<std::uint64_t> device = system.deviceAt(root);
    ASSERT_TRUE(id && device);
    const std::string path = root + "VORN-090507.txt";
    EXPECT_FALSE(system.openProbeFile(path, kProbeLine, id, *device + 1).handle);
    EXPECT_FALSE(fs::exists(path));
    const FileSystem::OpenResult opened = system.openProbeFile(path, kProbeLine, id, device);
    ASSERT_TRUE(opened.handle);
    system.close(*opened.handle);
    EXPECT_FALSE(system.remove(path));
}

INSTANTIATE_TEST_SUITE_P(Filesystems, TwoSticksTest, ::testing::Values("ext4", "exfat", "ntfs"),
                         [](const auto& info) { return info.param; });

} // namespace
