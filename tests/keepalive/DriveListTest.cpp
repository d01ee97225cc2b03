#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entryRoot(entries[i]), expected[i].substr(0, expected[i].find(" [")));
}

#ifndef _WIN32
// The Windows list is in WindowsFileSystemTest.
TEST(DriveList, ThisMachineListsItsRoot)
{
    const std::vector<std::string> entries = systemDriveList();
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), driveEntryLess));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const std::string& e) { return entryRoot(e) == "/"; }));
}
#endif

} // namespace
