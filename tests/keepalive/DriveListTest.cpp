#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace keepalive;

namespace {

TEST(DriveList, LeavesOutPseudoAndRuntimeFilesystems)
{
    const std::pair<MountEntry, bool> cases[] = {
        {{"/", "/dev/vda", "ext4"}, true},
        {{"/media/dj/MUSIC", "/dev/sdb1", "fuseblk"}, true},
        {{"/tmp", "tmpfs", "tmpfs"}, true},
        {{"/run/media/dj/MUSIC", "/dev/sdb1", "exfat"}, true},
        {{"/proc", "proc", "proc"}, false},
        {{"/sys/fs/cgroup/cpu", "cgroup", "cgroup"}, false},
        {{"/sys/fs/cgroup", "tmpfs", "tmpfs"}, false},
        {{"/dev/shm", "tmpfs", "tmpfs"}, false},
        {{"/dev/pts", "devpts", "devpts"}, false},
        {{"/run", "tmpfs", "tmpfs"}, false},
        {{"/run/user/1000", "tmpfs", "tmpfs"}, false},
        {{"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc"}, false},
    };
    for (const auto& [mount, isDrive] : cases)
        EXPECT_EQ(isDriveMount(mount), isDrive) << mount.mountPoint << " " << mount.fsType;
}

TEST(DriveList, EntriesNameLabelOrDeviceAndSortLikeTheComboBox)
{
    const std::vector<MountEntry> mounts = {
        {"/proc", "proc", "proc"},
        {"/media/dj/usb", "/dev/sdc1", "ext4"},
        {"/media/dj/MUSIC", "/dev/sdb1", "exfat"},
        {"/", "/dev/vda", "ext4"},
        {"/media/dj/Backup", "/dev/sdd1", "fuseblk"},
        {"/media/dj/usb", "/dev/sde1", "ntfs"}, // mounted over the one before
    };
    const std::map<std::string, std::string> labels = {{"/dev/sdb1", "MUSIC"}, {"/dev/sdd1", "Back Up"}};
    const std::vector<std::string> expected = {
        "/ [vda, ext4]",
        "/media/dj/Backup/ [Back Up, fuseblk]",
        "/media/dj/MUSIC/ [MUSIC, exfat]",
        "/media/dj/usb/ [sde1, ntfs]",
    };
    const std::vector<std::string> entries = driveEntries(mounts, labels);
    EXPECT_EQ(entries, expected);
    std::vector<std::string> roots;
    for (const std::string& e : entries)
        roots.push_back(entryRoot(e));
    EXPECT_EQ(roots, (std::vector<std::string>{"/", "/media/dj/Backup/", "/media/dj/MUSIC/", "/media/dj/usb/"}));
}

// Letters' case is folded for the order, as the combo box shows them; equal
// folded names keep upper case first.
TEST(DriveList, OrderFoldsCase)
{
    const std::vector<MountEntry> mounts = {
        {"/media/b", "/dev/sdb1", "ext4"}, {"/media/a", "/dev/sdc1", "ext4"},
        {"/media/B", "/dev/sdb1", "ext4"}, {"/media/A2", "/dev/sde1", "ext4"},
        {"/media/_", "/dev/sdf1", "ext4"},
    };
    const std::vector<std::string> expected = {
        "/media/_/ [sdf1, ext4]", "/media/a/ [sdc1, ext4]", "/media/A2/ [sde1, ext4]",
        "/media/B/ [sdb1, ext4]", "/media/b/ [sdb1, ext4]",
    };
    EXPECT_EQ(driveEntries(mounts, {}), expected);
}

#ifndef _WIN32
// The Windows list is in WindowsFileSystemTest.
TEST(DriveList, ThisMachineListsAMountMadeHere)
{
    // Chroots and containers may list no "/" at all: look for our own mount.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a scratch tmpfs";
    std::string dir = "/tmp/norvane list-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir.data()));
    if (mount("norvane", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
        rmdir(dir.c_str());
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::vector<std::string> entries = systemDriveList();
    umount2(dir.c_str(), MNT_DETACH);
    rmdir(dir.c_str());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), dir + "/ [norvane, tmpfs]"), 1);
}
#endif

} // namespace
