#include "FakeFileSystem.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace keepalive;

namespace {

// 2023-11-14 09:05:07 UTC; the tests run with TZ=UTC.
constexpr std::int64_t k090507 = 1699952707;

#ifdef _WIN32
// Another stick given the chosen one's letter, or another volume mounted in
// its folder, is never written; the chosen one back there is probed again.
// A letter with nothing behind it at Start is looked at again at every probe.
TEST(DriveTarget, OnlyTheVolumeFixedAtTheFirstProbeIsWritten)
{
    for (const std::string root : {"E:\\", "C:\\Mounts\\Music\\"}) {
        FakeFileSystem fs;
        fs.volumeRoots.erase("E:\\");
        DriveTarget target(root + "Sets");
        if (root == "E:\\") {
            EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).status, ProbeStatus::CreateFailed);
        }
        const struct {
            std::uint64_t volume;
            ProbeStatus status;
        } steps[] = {{301, ProbeStatus::Checked}, {302, ProbeStatus::CreateFailed}, {301, ProbeStatus::Checked}};
        for (const auto& step : steps) {
            fs.volumeRoots[root] = step.volume;
            fs.clearCalls();
            const ProbeOutcome outcome = probeRoot(target.root(fs), k090507, fs);
            EXPECT_EQ(outcome.status, step.status) << root << step.volume;
            EXPECT_EQ(outcome.tempFile, root + "VORN-090507.txt") << root << step.volume;
            const std::size_t touched = step.status == ProbeStatus::Checked ? 4 : 1; // the refused open only
            EXPECT_EQ(fs.calls().size(), touched) << root << step.volume;
            EXPECT_TRUE(fs.files().empty()) << root << step.volume;
        }
        EXPECT_EQ(target.fixedRoot(), root);
    }
    // An empty field is no drive: nothing is created in the working directory.
    for (const char* text : {"", "Sets"}) {
        FakeFileSystem fs;
        DriveTarget target(text);
        EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).statusText, "Error creating temp file") << text;
        EXPECT_TRUE(fs.calls().empty()) << text;
        EXPECT_EQ(target.fixedRoot(), "") << text;
    }
}
#else
FakeFileSystem musicMounted()
{
    FakeFileSystem fs;
    fs.mountTable.push_back({"/mnt", "/dev/sda2", "ext4"});
    fs.mountTable.push_back({"/mnt/stick", "/dev/sdb1", "exfat"});
    fs.mountTable.push_back({"/media/dj/STACK", "/dev/sdc1", "ext4"});
    fs.volumes["/dev/sdb1"] = {"STICK", "exfat"};
    fs.canonical = {{"/", "/"}, {"/mnt", "/mnt"}, {"/mnt/stick", "/mnt/stick"}, {"/mnt/stick/Sets", "/mnt/stick/Sets"},
                    {"/mnt/stick/off", "/media/dj/STACK/x"}, {"/home/dj/stick", "/mnt/stick"}};
    return fs;
}

// What each kind of text is fixed to at the run's first probe.
TEST(DriveTarget, FirstProbeFixesTheMountPointTheTextLiesOn)
{
    struct Case {
        const char* text;
        const char* root;  // of the first probe
        bool gone;
        const char* fixed; // empty: looked up again at the next probe
    };
    const Case cases[] = {
        {"/mnt/stick/ [STICK, exfat]", "/mnt/stick/", false, "/mnt/stick/"},
        {"/mnt/stick", "/mnt/stick/", false, "/mnt/stick/"},
        {"/mnt/stick/Sets", "/mnt/stick/", false, "/mnt/stick/"},
        {"/home/dj/stick", "/mnt/stick/", false, "/mnt/stick/"},       // a link into the drive
        {"/mnt/stick/off", "/media/dj/STACK/", false, "/media/dj/STACK/"}, // a link off it
        {"/mnt", "/mnt/", false, "/mnt/"},
        {"/", "/", false, "/"},
        {"/media/dj/GONE/ [GONE, ext4]", "/media/dj/GONE/", true, ""},
        {"/mnt/stick/none", "/mnt/stick/", true, ""},
        {"Sets", "", true, ""}, // relative: never the working directory's drive
        {"", "", true, ""},
    };
    for (const Case& c : cases) {
        FakeFileSystem fs = musicMounted();
        DriveTarget target(c.text);
        const DriveRoot first = target.root(fs);
        EXPECT_EQ(first.root, c.root) << c.text;
        EXPECT_EQ(first.gone, c.gone) << c.text;
        EXPECT_EQ(target.fixedRoot(), c.fixed) << c.text;
    }
}

// The stick is unmounted while the run goes on and its directory stays, on
// a filesystem of its own (/mnt) or on the one beneath that. No probe may
// land there; the stick, or another one mounted at its place, is probed again.
TEST(DriveTarget, UnmountedDriveFailsUntilSomethingIsMountedThereAgain)
{
    struct Case {
        const char* name;
        std::vector<std::string> unmount;
    };
    const Case cases[] = {
        {"stick only", {"/mnt/stick"}},
        {"stick and /mnt", {"/mnt/stick", "/mnt"}},
    };
    for (const Case& c : cases) {
        for (const char* text : {"/mnt/stick", "/mnt/stick/Sets", "/mnt/stick/ [STICK, exfat]"}) {
            FakeFileSystem fs = musicMounted();
            DriveTarget target(text);
            EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).status, ProbeStatus::Checked) << c.name << text;

            std::erase_if(fs.mountTable, [&](const MountEntry& m) {
                return std::find(c.unmount.begin(), c.unmount.end(), m.mountPoint) != c.unmount.end();
            });
            fs.clearCalls();
            const ProbeOutcome gone = probeRoot(target.root(fs), k090507, fs);
            EXPECT_EQ(gone.statusText, "Error creating temp file") << c.name << text;
            EXPECT_EQ(gone.tempFile, "/mnt/stick/VORN-090507.txt") << c.name << text;
            EXPECT_TRUE(fs.calls().empty()) << c.name << text << ": " << fs.calls().front();

            // Another stick at the same place is served for a typed path; a
            // listed entry names its own stick, which is served once it is back.
            const bool listed = std::string(text).ends_with("]");
            fs.mountTable.push_back({"/mnt/stick", "/dev/sdd1", "vfat"});
            const ProbeOutcome other = probeRoot(target.root(fs), k090507, fs);
            EXPECT_EQ(other.status, listed ? ProbeStatus::CreateFailed : ProbeStatus::Checked) << c.name << text;
            fs.mountTable.pop_back();
            fs.mountTable.push_back({"/mnt/stick", "/dev/sdb1", "exfat"});
            const ProbeOutcome back = probeRoot(target.root(fs), k090507, fs);
            EXPECT_EQ(back.status, ProbeStatus::Checked) << c.name << text;
            EXPECT_EQ(back.tempFile, "/mnt/stick/VORN-090507.txt") << c.name << text;
        }
    }
}

// Where the stick has a UUID, the run holds to it: another stick at the
// path is refused without a call to the file system, the chosen one back
// under another device is probed again. A mount with no UUID (tmpfs) is the
// drive by its mount point, so whatever is mounted there is probed.
TEST(DriveTarget, TheVolumeFoundFirstIsTheDriveWhereItHasAUuid)
{
    struct Step {
        const char* device; // mounted at /mnt/stick, "" for none
        ProbeStatus status;
        DriveRoot::Away away;
    };
    struct Row {
        const char* what;
        const char* text;
        std::vector<Step> steps;
    };
    using A = DriveRoot::Away;
    const Row rows[] = {
        {"a stick by its root", "/mnt/stick",
         {{"/dev/sdb1", ProbeStatus::Checked, A::Unsaid},
          {"/dev/sdc1", ProbeStatus::CreateFailed, A::OtherVolume},
          {"", ProbeStatus::CreateFailed, A::Unsaid},
          {"/dev/sdd1", ProbeStatus::Checked, A::Unsaid}}}, // the chosen one, replugged
        {"a stick by its entry, the other one labelled alike", "/mnt/stick/ [MUSIC, exfat]",
         {{"/dev/sdb1", ProbeStatus::Checked, A::Unsaid},
          {"/dev/sdc1", ProbeStatus::CreateFailed, A::OtherVolume},
          {"/dev/sdd1", ProbeStatus::Checked, A::Unsaid}}},
        {"tmpfs, which has no UUID", "/mnt/stick",
         {{"tmpfs", ProbeStatus::Checked, A::Unsaid}, {"/dev/sdc1", ProbeStatus::Checked, A::Unsaid}}},
    };
    for (const Row& row : rows) {
        FakeFileSystem fs;
        fs.canonical = {{"/", "/"}, {"/mnt/stick", "/mnt/stick"}};
        fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat", "1234-ABCD"};
        fs.volumes["/dev/sdc1"] = {"MUSIC", "exfat", "5678-EF01"};
        fs.volumes["/dev/sdd1"] = {"MUSIC", "exfat", "1234-abcd"};
        DriveTarget target(row.text);
        for (const Step& step : row.steps) {
            std::erase_if(fs.mountTable, [](const MountEntry& m) { return m.mountPoint == "/mnt/stick"; });
            if (*step.device)
                fs.mountTable.push_back({"/mnt/stick", step.device, *step.device == '/' ? "exfat" : "tmpfs"});
            fs.clearCalls();
            const DriveRoot root = target.root(fs);
            EXPECT_EQ(probeRoot(root, k090507, fs).status, step.status) << row.what << ' ' << step.device;
            EXPECT_EQ(root.away, step.away) << row.what << ' ' << step.device;
            if (step.status != ProbeStatus::Checked) {
                EXPECT_TRUE(fs.calls().empty()) << row.what << ' ' << step.device;
            }
            EXPECT_EQ(target.fixedRoot(), "/mnt/stick/") << row.what;
        }
    }
}

// By UUID=, wherever the volume is mounted now; nowhere while it is not.
TEST(DriveTarget, AVolumeByUuidIsProbedWhereverItIsMounted)
{
    FakeFileSystem fs;
    fs.canonical = {{"/", "/"}};
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat", "1234-ABCD"};
    fs.volumes["/dev/sdc1"] = {"MUSIC", "exfat", "5678-EF01"};
    DriveTarget target = DriveTarget::byUuid("1234-abcd");
    EXPECT_EQ(target.text(), "UUID=1234-abcd");
    const struct {
        std::vector<MountEntry> mounted;
        const char* root; // "" for none
    } steps[] = {
        {{{"/media/dj/MUSIC", "/dev/sdb1", "exfat"}}, "/media/dj/MUSIC/"},
        {{{"/media/dj/MUSIC", "/dev/sdc1", "exfat"}, {"/media/dj/MUSIC1", "/dev/sdb1", "exfat"}}, "/media/dj/MUSIC1/"},
        {{{"/media/dj/MUSIC", "/dev/sdc1", "exfat"}}, ""},
    };
    for (const auto& step : steps) {
        fs.mountTable = {{"/", "/dev/sda1", "ext4"}};
        fs.mountTable.insert(fs.mountTable.end(), step.mounted.begin(), step.mounted.end());
        fs.clearCalls();
        const DriveRoot root = target.root(fs);
        const ProbeOutcome outcome = probeRoot(root, k090507, fs);
        EXPECT_EQ(outcome.status, *step.root ? ProbeStatus::Checked : ProbeStatus::CreateFailed) << step.root;
        EXPECT_EQ(root.away, *step.root ? DriveRoot::Away::Unsaid : DriveRoot::Away::MountedNowhere) << step.root;
        EXPECT_EQ(outcome.tempFile, std::string(step.root) + "VORN-090507.txt");
        EXPECT_EQ(target.fixedRoot(), step.root);
        if (!*step.root) {
            EXPECT_TRUE(fs.calls().empty());
        }
    }
}

// fstab (or a mount unit) names a mount point whose drive is not plugged
// in: its empty directory on the filesystem beneath is not the drive. The
// typed path fails without touching anything until the drive is mounted
// there, and is then held to it.
TEST(DriveTarget, DeclaredMountPointWaitsForItsDrive)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> declared;
        const char* firstRoot; // while the stick is out
        bool firstGone;
    };
    const Case cases[] = {
        {"the mount point", "/mnt/stick", {"/mnt/stick"}, "/mnt/stick/", true},
        {"a directory under it", "/mnt/stick/Sets", {"/mnt/stick"}, "/mnt/stick/", true},
        {"written with a trailing slash", "/mnt/stick", {"/mnt/stick/"}, "/mnt/stick/", true},
        {"under the deepest of two", "/mnt/stick/Sets", {"/mnt", "/mnt/stick"}, "/mnt/stick/", true},
        {"another point sharing a prefix", "/mnt/stick", {"/mnt/st", "/mnt/stickbox"}, "/mnt/", false},
        {"nothing declared", "/mnt/stick", {}, "/mnt/", false},
    };
    for (const Case& c : cases) {
        FakeFileSystem fs = musicMounted();
        fs.declared = c.declared;
        std::erase_if(fs.mountTable, [](const MountEntry& m) { return m.mountPoint == "/mnt/stick"; });
        DriveTarget target(c.text);
        const ProbeOutcome out = probeRoot(target.root(fs), k090507, fs);
        EXPECT_EQ(out.tempFile, std::string(c.firstRoot) + "VORN-090507.txt") << c.name;
        EXPECT_EQ(out.status, c.firstGone ? ProbeStatus::CreateFailed : ProbeStatus::Checked) << c.name;
        if (!c.firstGone)
            continue;
        EXPECT_TRUE(fs.calls().empty()) << c.name << ": " << fs.calls().front();
        EXPECT_EQ(target.fixedRoot(), "") << c.name;

        fs.mountTable.push_back({"/mnt/stick", "/dev/sdb1", "exfat"});
        const ProbeOutcome mounted = probeRoot(target.root(fs), k090507, fs);
        EXPECT_EQ(mounted.status, ProbeStatus::Checked) << c.name;
        EXPECT_EQ(mounted.tempFile, "/mnt/stick/VORN-090507.txt") << c.name;
        EXPECT_EQ(target.fixedRoot(), "/mnt/stick/") << c.name;
    }
}

// A mount point given as such is fixed before any probe and served while
// any filesystem is mounted exactly there: neither the drive it lies on nor
// a listed entry its text may look like.
TEST(DriveTarget, AtMountPointProbesOnlyAMountExactlyThere)
{
    struct Case {
        const char* path;
        const char* root;
        bool gone;
    };
    const Case cases[] = {
        {"/mnt/stick", "/mnt/stick/", false},
        {"/mnt/stick//", "/mnt/stick/", false},
        {"/", "/", false},
        {"/mnt/stick/Sets", "/mnt/stick/Sets/", true},                     // a directory on the stick
        {"/media/dj/GONE", "/media/dj/GONE/", true},                       // nothing mounted there
        {"/mnt/stick/ [STICK, exfat]", "/mnt/stick/ [STICK, exfat]/", true}, // a name, not the entry
    };
    for (const Case& c : cases) {
        FakeFileSystem fs = musicMounted();
        DriveTarget target = DriveTarget::atMountPoint(c.path);
        EXPECT_EQ(target.fixedRoot(), c.root) << c.path;
        const ProbeOutcome outcome = probeRoot(target.root(fs), k090507, fs);
        EXPECT_EQ(outcome.status, c.gone ? ProbeStatus::CreateFailed : ProbeStatus::Checked) << c.path;
        EXPECT_EQ(outcome.tempFile, std::string(c.root) + "VORN-090507.txt") << c.path;
        if (c.gone) {
            EXPECT_TRUE(fs.calls().empty()) << c.path << ": " << fs.calls().front();
        }
    }

    // Unmounted, nothing is written beneath; any filesystem mounted there
    // again, whatever its label and type, is served.
    FakeFileSystem fs = musicMounted();
    DriveTarget target = DriveTarget::atMountPoint("/mnt/stick");
    std::erase_if(fs.mountTable, [](const MountEntry& m) { return m.mountPoint == "/mnt/stick"; });
    EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).statusText, "Error creating temp file");
    EXPECT_TRUE(fs.calls().empty()) << fs.calls().front();
    fs.mountTable.push_back({"/mnt/stick", "/dev/sdd1", "vfat"});
    EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).status, ProbeStatus::Checked);
}

// A path that is not there at Start is looked for at each probe, and the
// drive it is first found on is kept.
TEST(DriveTarget, PathFoundLaterIsFixedThen)
{
    FakeFileSystem fs = musicMounted();
    std::erase_if(fs.mountTable, [](const MountEntry& m) { return m.mountPoint == "/mnt/stick"; });
    fs.canonical.erase("/mnt/stick/Sets");
    DriveTarget target("/mnt/stick/Sets");
    EXPECT_TRUE(target.root(fs).gone);

    fs.mountTable.push_back({"/mnt/stick", "/dev/sdb1", "exfat"});
    fs.canonical["/mnt/stick/Sets"] = "/mnt/stick/Sets";
    EXPECT_FALSE(target.root(fs).gone);
    EXPECT_EQ(target.fixedRoot(), "/mnt/stick/");

    // Later the path alone would lead to /mnt again; the run stays with the stick.
    fs.mountTable.pop_back();
    const DriveRoot gone = target.root(fs);
    EXPECT_EQ(gone.root, "/mnt/stick/");
    EXPECT_TRUE(gone.gone);
}

// A file system that tells when its table changed, as the kernel does.
class WatchedTable : public FakeFileSystem {
public:
    std::uint64_t generation = 1;
    std::optional<std::uint64_t> mountsGeneration() const override { return generation; }
};

// What was found in the table is kept until the table changes, or while the
// drive is not there; a drive swapped meanwhile is still never written to,
// as the probe checks the mount it reaches against the one found.
TEST(DriveTarget, MountTableIsReadAgainOnlyWhenItChanged)
{
    for (const char* text : {"/mnt/stick", "/mnt/stick/ [STICK, exfat]"}) {
        WatchedTable fs;
        static_cast<FakeFileSystem&>(fs) = musicMounted();
        DriveTarget target(text);
        EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).status, ProbeStatus::Checked) << text;
        const DriveRoot found = target.root(fs);
        ASSERT_TRUE(found.mountId) << text;

        // Swapped without a word: the root found is kept, and refused at the
        // probe, nothing created.
        const auto stick = std::find_if(fs.mountTable.begin(), fs.mountTable.end(),
                                        [](const MountEntry& m) { return m.mountPoint == "/mnt/stick"; });
        fs.mountTable.erase(stick);
        fs.mountTable.push_back({"/mnt/stick", "/dev/sdd1", "vfat"});
        const DriveRoot kept = target.root(fs);
        EXPECT_FALSE(kept.gone) << text;
        EXPECT_EQ(kept.mountId, found.mountId) << text;
        fs.clearCalls();
        EXPECT_EQ(probeRoot(kept, k090507, fs).status, ProbeStatus::CreateFailed) << text;
        EXPECT_TRUE(fs.files().empty()) << text;

        // Told of the change: read again.
        ++fs.generation;
        const DriveRoot swapped = target.root(fs);
        EXPECT_NE(swapped.mountId, found.mountId) << text;

        // Gone, and looked for at every probe without a change told.
        fs.mountTable.pop_back();
        ++fs.generation;
        EXPECT_TRUE(target.root(fs).gone) << text;
        fs.mountTable.push_back({"/mnt/stick", "/dev/sdb1", "exfat"});
        EXPECT_EQ(probeRoot(target.root(fs), k090507, fs).status, ProbeStatus::Checked) << text;
    }
}
#endif

} // namespace
