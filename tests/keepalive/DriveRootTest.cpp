#include "FakeFileSystem.h"
#include "keepalive/DriveRoot.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace keepalive;

namespace {

struct RootCase {
    const char* text;
    const char* root;
    bool gone;
};

// A text is taken to the volume its path lies on: its letter's, or the one
// mounted in a folder on the way. Without a drive letter a name is relative
// to the working directory: never probed, whatever drive that is on. A
// volume GUID path names its volume's root, whatever letter it has.
TEST(WindowsDriveRoot, TheVolumeTheTextLiesOn)
{
    FakeFileSystem fs;
    fs.volumeRoots["C:\\Mounts\\Music\\"] = 201;
    // One volume at G:, one mounted nowhere, reached by its volume path alone.
    const std::string atG = "\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\\";
    const std::string nowhere = "\\\\?\\Volume{7a6b5c4d-3e2f-1a0b-9c8d-7e6f5a4b3c2d}\\";
    fs.volumeRoots["G:\\"] = 301;
    fs.volumeMounts[atG] = "G:\\";
    fs.volumeRoots[nowhere] = 302;
    fs.volumeMounts[nowhere] = nowhere;
    const RootCase cases[] = {
        {"C:\\Local Disk (C:)", "C:\\", false},
        {"D:\\Music\\Set", "D:\\", false},
        {"E:", "E:\\", false},
        {"C:\\Mounts\\Music", "C:\\Mounts\\Music\\", false},
        {"C:\\Mounts\\Music\\Sets", "C:\\Mounts\\Music\\", false},
        {"C:\\Mounts\\Musical", "C:\\", false},
        {"Q:\\Stick (Q:)", "Q:\\", true}, // nothing at the letter
        {"", "", true},
        {"Music", "Mus", true},
        {"\\Sets", "\\Se", true},
        {"1:\\", "1:\\", true},
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\\", "G:\\", false},
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}", "G:\\", false},
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\\Sets\\2024", "G:\\", false},
        {"\\\\?\\Volume{7a6b5c4d-3e2f-1a0b-9c8d-7e6f5a4b3c2d}", nowhere.c_str(), false},
        {"\\\\?\\Volume{55555555-3e2f-1a0b-9c8d-7e6f5a4b3c2d}\\", "\\\\?\\Volume{55555555-3e2f-1a0b-9c8d-7e6f5a4b3c2d}\\", true}, // no such volume
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}x", "\\\\?", true}, // not a volume path
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f}\\", "\\\\?", true},
        {"\\\\?\\Volume{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg}\\", "\\\\?", true},
        {"\\\\?\\Volume{0f1e2d3c+4b5a-6978-8796-a5b4c3d2e1f0}\\", "\\\\?", true},
    };
    for (const auto& [text, root, gone] : cases) {
        const DriveRoot r = windowsDriveRoot(text, fs);
        EXPECT_EQ(r.root, root) << text;
        EXPECT_EQ(r.gone, gone) << text;
        EXPECT_EQ(r.mountId, gone ? std::nullopt : fs.mountIdAt(root)) << text;
    }
}

class PosixDriveRoot : public ::testing::TestWithParam<RootCase> {
protected:
    static FakeFileSystem machine()
    {
        FakeFileSystem fs;
        fs.mountTable = {{"/", "/dev/sda1", "ext4"},
                         {"/media/dj/MUSIC", "/dev/sdb1", "exfat"},
                         {"/media/dj/MUSIC 2", "/dev/sdc1", "ntfs"},
                         {"/media/dj/MUSICBOX", "/dev/sdd1", "ext4"},
                         {"/media/dj/MUSIC/Samples", "/dev/sde1", "ext4"}}; // nested in MUSIC
        for (const char* p : {"/", "/media", "/media/dj/MUSIC", "/media/dj/MUSIC/Set", "/media/dj/MUSIC/",
                              "/media/dj/MUSIC 2", "/media/dj/MUSICBOX/a", "/media/dj/gone",
                              "/media/dj/MUSIC/Samples/kick", "/media/dj/MUSIC/Sample", "/media/dj/MUSICAL",
                              "/media/dj/MUSIC/ [Sets"})
            fs.canonical[p] = p;
        fs.canonical["/home/dj/crate"] = "/media/dj/MUSIC/crate"; // a link onto the drive
        fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
        fs.canonical["/media/dj/MUSIC/.."] = "/media/dj";
        return fs;
    }
};

TEST_P(PosixDriveRoot, LongestMountPointAtAPathBoundary)
{
    const RootCase& c = GetParam();
    const DriveRoot r = posixDriveRoot(c.text, machine());
    EXPECT_EQ(r.root, c.root);
    EXPECT_EQ(r.gone, c.gone);
}

INSTANTIATE_TEST_SUITE_P(Texts, PosixDriveRoot, ::testing::Values(
    RootCase{"/media/dj/MUSIC/ [MUSIC, exfat]", "/media/dj/MUSIC/", false},
    RootCase{"/media/dj/MUSIC 2/ [sdc1, ntfs]", "/media/dj/MUSIC 2/", false},
    RootCase{"/ [sda1, ext4]", "/", false},
    RootCase{"/media/dj/MUSIC/Set", "/media/dj/MUSIC/", false},
    RootCase{"/media/dj/MUSIC", "/media/dj/MUSIC/", false},
    RootCase{"/media/dj/MUSIC/", "/media/dj/MUSIC/", false},
    RootCase{"/media/dj/MUSICBOX/a", "/media/dj/MUSICBOX/", false}, // not under MUSIC
    RootCase{"/media/dj/MUSICAL", "/", false},                      // nor is this, on "/"
    RootCase{"/media/dj/MUSIC/ [Sets", "/media/dj/MUSIC/", false},  // typed: no list entry without "]"
    RootCase{"/media", "/", false},
    RootCase{"/media/dj/MUSIC/Samples/kick", "/media/dj/MUSIC/Samples/", false},
    RootCase{"/media/dj/MUSIC/Samples/ [sde1, ext4]", "/media/dj/MUSIC/Samples/", false},
    RootCase{"/media/dj/MUSIC/Sample", "/media/dj/MUSIC/", false},
    RootCase{"/home/dj/crate", "/media/dj/MUSIC/", false},
    RootCase{"/media/dj/MUSIC/..", "/", false},
    // Gone: an entry whose root is no longer mounted, a path that no longer exists.
    RootCase{"/media/dj/OLD/ [OLD, exfat]", "/media/dj/OLD/", true},
    RootCase{"/media/dj/gone/ [gone, ext4]", "/media/dj/gone/", true},
    RootCase{"/media/dj/MUSIC/Set 9", "/media/dj/MUSIC/", true},
    RootCase{"/media/dj/MUSICAL/gone", "/", true},
    // Not an absolute path: the working directory is no drive the user chose.
    RootCase{"", "", true},
    RootCase{"E:", "", true},
    RootCase{"media/dj", "", true}),
    [](const ::testing::TestParamInfo<RootCase>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (const char* c = info.param.text; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(EntryRoot, OnlyForTheListsForm)
{
    EXPECT_EQ(entryRoot("/media/dj/MUSIC/ [MUSIC, exfat]"), "/media/dj/MUSIC/");
    EXPECT_EQ(entryRoot("/mnt/a [b]/ [sdb1, ext4]"), "/mnt/a [b]/");
    EXPECT_EQ(entryRoot("/media/dj/MUSIC"), "");
    EXPECT_EQ(entryRoot("/media/dj/MUSIC [x]"), "");
    EXPECT_EQ(entryRoot("/m/x/ [Sets"), "");
}

#ifndef _WIN32
// An entry is read from the mount points that could have made it, so that
// any label works; and it names the filesystem the list showed there.
TEST(ListedEntry, IsTheMountThatMadeItWhateverItsLabel)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<MountEntry> mounted; // after "/", in mount order
        const char* root;
        bool gone;
    };
    const MountEntry stick{"/m/x", "/dev/sdb1", "ext4"};
    const Case cases[] = {
        {"label with the entry's own marks", "/m/x/ [a/ [b, ext4]", {stick}, "/m/x/", false},
        {"label with a bracket and a comma", "/m/x/ [x] [y, z, ext4]", {{"/m/x", "/dev/sdc1", "ext4"}}, "/m/x/", false},
        {"by the device, before its label is known", "/m/x/ [sdb1, ext4]", {stick}, "/m/x/", false},
        {"mount point with brackets", "/m/a [b]/ [a/ [b, ext4]", {{"/m/a [b]", "/dev/sdb1", "ext4"}}, "/m/a [b]/", false},
        {"mounted inside a stick, its directory named like an entry", "/m/x/ [y/ [sdg1, ext4]",
         {stick, {"/m/x/ [y", "/dev/sdg1", "ext4"}}, "/m/x/ [y/", false},
        {"beside a stick whose name begins with its own", "/m/xy/ [OTHER, ext4]",
         {{"/m/xy", "/dev/sdd1", "ext4"}, stick}, "/m/xy/", false},
        // exFAT and NTFS are mounted as fuseblk and listed by their own type.
        {"exFAT by its label", "/m/x/ [MUSIC, exfat]", {{"/m/x", "/dev/sde1", "fuseblk"}}, "/m/x/", false},
        {"NTFS by its label", "/m/x/ [Back Up, ntfs]", {{"/m/x", "/dev/sdf1", "fuseblk"}}, "/m/x/", false},
        {"NTFS before its names are known", "/m/x/ [sdf1, fuseblk]", {{"/m/x", "/dev/sdf1", "fuseblk"}}, "/m/x/", false},
        {"an NTFS entry, an exFAT stick of its label there", "/m/x/ [MUSIC, ntfs]", {{"/m/x", "/dev/sde1", "fuseblk"}}, "/m/x/", true},
        {"another stick at its place", "/m/x/ [a/ [b, ext4]", {{"/m/x", "/dev/sdd1", "ext4"}}, "/m/x/", true},
        {"mounted over by a ramfs", "/m/x/ [a/ [b, ext4]", {stick, {"/m/x", "none", "ramfs"}}, "/m/x/", true},
        {"covered by a mount on its parent", "/m/x/ [a/ [b, ext4]", {stick, {"/m", "tmpfs", "tmpfs"}}, "/m/x/", true},
        {"not mounted", "/m/x/ [a/ [b, ext4]", {}, "/m/x/ [a/", true},
        {"label that reads as a mount below it", "/m/x/ [a/ [b, ext4]", {stick, {"/m/x/ [a", "/dev/sdd1", "ext4"}},
         "/m/x/", false},
        {"two drives that make the same entry: neither", "/m/x/ [a/ [b, ext4]",
         {stick, {"/m/x/ [a", "/dev/sdh1", "ext4"}}, "/m/x/ [a/", true},
        {"made over each other, one entry", "/m/x/ [a/ [b, ext4]", {stick, stick}, "/m/x/", false},
        {"a label that reads as another drive's entry by its device: neither", "/m/x/ [a/ [sdh1, ext4]",
         {{"/m/x", "/dev/sdi1", "ext4"}, {"/m/x/ [a", "/dev/sdh1", "ext4"}}, "/m/x/ [a/", true},
    };
    for (const Case& c : cases) {
        FakeFileSystem fs;
        fs.mountTable.insert(fs.mountTable.end(), c.mounted.begin(), c.mounted.end());
        fs.volumes = {{"/dev/sdb1", {"a/ [b", "ext4"}}, {"/dev/sdc1", {"x] [y, z", "ext4"}}, {"/dev/sdd1", {"OTHER", "ext4"}},
                      {"/dev/sde1", {"MUSIC", "exfat"}}, {"/dev/sdf1", {"Back Up", "ntfs"}}, {"/dev/sdh1", {"b", "ext4"}},
                      {"/dev/sdi1", {"a/ [sdh1", "ext4"}}};
        const DriveRoot r = posixDriveRoot(c.text, fs);
        EXPECT_EQ(r.root, c.root) << c.name;
        EXPECT_EQ(r.gone, c.gone) << c.name;
        // The probe is held to the very mount it was found on.
        EXPECT_EQ(r.mountId.has_value(), !c.gone) << c.name;
    }
}
#endif

} // namespace
