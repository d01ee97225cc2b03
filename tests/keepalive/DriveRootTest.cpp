#include "FakeFileSystem.h"
#include "keepalive/DriveRoot.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace keepalive;

namespace {

TEST(WindowsDriveRoot, FirstThreeCharactersOrAll)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Local Disk (C:)", "C:\\"},
        {"D:\\Music\\Set", "D:\\"},
        {"E:", "E:"},
        {"", ""},
    };
    for (const auto& [text, root] : cases) {
        const DriveRoot r = windowsDriveRoot(text);
        EXPECT_EQ(r.root, root) << text;
        EXPECT_FALSE(r.gone) << text;
    }
}

struct RootCase {
    const char* text;
    const char* root;
    bool gone;
};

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
                              "/media/dj/MUSIC/Samples/kick", "/media/dj/MUSIC/Sample"})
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
    // Not an absolute path: a name in the current directory.
    RootCase{"", "", false},
    RootCase{"E:", "", false},
    RootCase{"media/dj", "", false}),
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
}

} // namespace
