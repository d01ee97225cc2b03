/*
 * Checks how a mount table becomes the list of drives a user chooses from. Most tests feed fixed
 * tables and volume names to isDriveMount(), reachableDriveMounts() and driveEntries(), which
 * decide what counts as a drive, which mounts are still reached at their place, and how entries
 * are named and sorted. entryRoot() is checked as the way back from an entry to its mount point.
 * One test mounts a tmpfs and reads the machine's own list, which takes root.
 */
#include "FakeFileSystem.h"
#include "FakeVolumeNames.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#ifndef _WIN32
#include "keepalive/SystemVolumeNames.h"
#endif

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
    // Neither type nor place decides alone: tmpfs is a drive at /tmp but not at /run, and ext4 is
    // one at "/" but not at /snap. /run/media is let through although it lies below /run.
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
        {{"/snap", "/dev/sda3", "ext4"}, false},
        {{"/run/user/1000/gvfs", "gvfsd-fuse", "fuse.gvfsd-fuse"}, false},
        // Names that only begin like those places, at no path boundary.
        {{"/processed", "/dev/sdb1", "ext4"}, true},
        {{"/system", "/dev/sdb2", "ext4"}, true},
        {{"/devel", "/dev/sdb3", "ext4"}, true},
        {{"/runner", "tmpfs", "tmpfs"}, true},
        {{"/run/users/dj", "/dev/sdc1", "fuseblk"}, true},
        {{"/snapshots", "/dev/sda3", "btrfs"}, true},
        {{"/var/library", "/dev/sdd1", "ext4"}, true},
    };
    for (const auto& [mount, isDrive] : cases)
        EXPECT_EQ(isDriveMount(mount), isDrive) << mount.mountPoint << " " << mount.fsType;
}

TEST(DriveList, EntriesNameLabelAndOwnTypeOrDeviceAndSortLikeTheComboBox)
{
    // The table is out of order so that the sorting shows. /dev/sde1 and the network share have no
    // volume names below, so they fall back to the device's last path component and the type in
    // the table: "//nas/music" gives "music, cifs".
    const std::vector<MountEntry> mounts = {
        {"/proc", "proc", "proc"},
        {"/media/dj/usb", "/dev/sdc1", "ext4"},
        {"/media/dj/MUSIC", "/dev/sdb1", "fuseblk"},
        {"/", "/dev/vda", "ext4"},
        {"/media/dj/Backup", "/dev/sdd1", "fuseblk"},
        {"/media/dj/usb", "/dev/sde1", "ntfs"}, // mounted over the one before
        {"/media/dj/Bücher", "/dev/loop7", "ext4"},
        {"/mnt/nas", "//nas/music", "cifs"},
    };
    const FakeVolumeNames names({
        {"/dev/sdb1", {"MUSIC", "exfat"}},
        {"/dev/sdd1", {"Back Up", "ntfs"}},
        {"/dev/vda", {"", "ext4"}}, // no label: the device's name
        {"/dev/loop7", {"Bücher Mix", "ext4"}},
    });
    // /media/dj/usb appears once, with sde1, the later of its two mounts. MUSIC comes after Bücher
    // and before usb because case is ignored; by plain bytes it would still precede usb, but
    // "MUSIC" is listed as exfat, its volume's type, and not as fuseblk.
    const std::vector<std::string> expected = {
        "/ [vda, ext4]",
        "/media/dj/Backup/ [Back Up, ntfs]",
        "/media/dj/Bücher/ [Bücher Mix, ext4]",
        "/media/dj/MUSIC/ [MUSIC, exfat]",
        "/media/dj/usb/ [sde1, ntfs]",
        "/mnt/nas/ [music, cifs]",
    };
    const std::vector<std::string> entries = driveEntries(mounts, names);
    EXPECT_EQ(entries, expected);
    // The way back: each entry must yield its mount point with the trailing slash, also where the
    // label differs from the directory's name.
    std::vector<std::string> roots;
    for (const std::string& e : entries)
        roots.push_back(entryRoot(e));
    EXPECT_EQ(roots, (std::vector<std::string>{"/", "/media/dj/Backup/", "/media/dj/Bücher/", "/media/dj/MUSIC/",
                                                "/media/dj/usb/", "/mnt/nas/"}));
}

// A desktop with snaps, the document portal, gvfs, a container runtime, an
// ISO file and a CD, next to its disks, a stick and a network share.
TEST(DriveList, ADesktopListsOnlyWhatAUserWouldChoose)
{
    // The two iso9660 mounts differ only in place and device: the one on /dev/loop4 is left out,
    // the CD on /dev/sr0 stays. A loop device alone is no reason to drop a mount, as the ext4 one
    // on /dev/loop7 in the test above is listed.
    const std::vector<MountEntry> desktop = {
        {"/", "/dev/nvme0n1p2", "ext4"},
        {"/boot/efi", "/dev/nvme0n1p1", "vfat"},
        {"/home", "/dev/nvme0n1p3", "ext4"},
        {"/sys", "sysfs", "sysfs"},
        {"/proc", "proc", "proc"},
        {"/dev", "udev", "devtmpfs"},
        {"/run", "tmpfs", "tmpfs"},
        {"/run/lock", "tmpfs", "tmpfs"},
        {"/dev/shm", "tmpfs", "tmpfs"},
        {"/sys/fs/fuse/connections", "fusectl", "fusectl"},
        {"/snap/core22/1380", "/dev/loop0", "squashfs"},
        {"/snap/firefox/4173", "/dev/loop1", "squashfs"},
        {"/snap/gnome-42-2204/176", "/dev/loop2", "squashfs"},
        {"/snap/snapd/21465", "/dev/loop3", "squashfs"},
        {"/run/snapd/ns", "tmpfs", "tmpfs"},
        {"/run/user/1000", "tmpfs", "tmpfs"},
        {"/run/user/1000/doc", "portal", "fuse.portal"},
        {"/run/user/1000/gvfs", "gvfsd-fuse", "fuse.gvfsd-fuse"},
        {"/var/lib/docker/overlay2/3f1c9a/merged", "overlay", "overlay"},
        {"/var/lib/lxcfs", "lxcfs", "fuse.lxcfs"},
        {"/media/dj/ubuntu-24.04-desktop-amd64.iso", "/dev/loop4", "iso9660"},
        {"/media/dj/AUDIO_CD", "/dev/sr0", "iso9660"},
        {"/media/dj/MUSIC", "/dev/sdb1", "fuseblk"},
        {"/mnt/nas", "//nas/music", "cifs"},
        {"/home/dj/studio", "dj@studio:/srv/sets", "fuse.sshfs"},
        {"/tmp", "tmpfs", "tmpfs"},
    };
    const FakeVolumeNames names({{"/dev/sdb1", {"MUSIC", "exfat"}}});
    // Only MUSIC has a volume name here. "dj@studio:/srv/sets" is cut to "sets", while "tmpfs" has
    // no slash and stands whole.
    const std::vector<std::string> expected = {
        "/ [nvme0n1p2, ext4]",
        "/boot/efi/ [nvme0n1p1, vfat]",
        "/home/ [nvme0n1p3, ext4]",
        "/home/dj/studio/ [sets, fuse.sshfs]",
        "/media/dj/AUDIO_CD/ [sr0, iso9660]",
        "/media/dj/MUSIC/ [MUSIC, exfat]",
        "/mnt/nas/ [music, cifs]",
        "/tmp/ [tmpfs, tmpfs]",
    };
    EXPECT_EQ(driveEntries(desktop, names), expected);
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
    // The fold is to lower case: "_" (95) sorts before "a" (97), but would come after "A" (65).
    // /media/B precedes /media/b although it is mounted later, so the tie is broken by the bytes
    // and not by the table's order. Both are on /dev/sdb1 and both stay, as entries are told apart
    // by mount point and not by device.
    const std::vector<std::string> expected = {
        "/media/_/ [sdf1, ext4]", "/media/a/ [sdc1, ext4]", "/media/A2/ [sde1, ext4]",
        "/media/B/ [sdb1, ext4]", "/media/b/ [sdb1, ext4]",
    };
    EXPECT_EQ(driveEntries(mounts, FakeVolumeNames()), expected);
}

#ifndef _WIN32
// The Windows list is in WindowsFileSystemTest.
TEST(DriveList, UdevLabelsAreDecoded)
{
    // In these literals "\\x20" is the four characters \x20. Exactly two digits are taken: in
    // "\x5cb" the b is text, though it is a hex digit too, and likewise the c after "\x2f". A
    // decoded backslash does not start another escape.
    const std::pair<std::string, std::string> rows[] = {
        {"MUSIC", "MUSIC"},
        {"MY\\x20MUSIC", "MY MUSIC"},
        {"Bücher\\x20Mix", "Bücher Mix"}, // UTF-8 passes as it is
        {"a\\x5cb\\x2fc", "a\\b/c"},
        {"odd\\x2", "odd\\x2"}, // cut short: kept as written
    };
    for (const auto& [encoded, label] : rows)
        EXPECT_EQ(decodeHexEscapes(encoded), label) << encoded;
}

TEST(DriveList, ThisMachineListsAMountMadeHere)
{
    // Chroots and containers may list no "/" at all: look for our own mount.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a scratch tmpfs";
    // Linux writes a space in its mount tables as \040, so the entry matches only if the path is
    // decoded. mkdtemp replaces the X's in this very string.
    std::string dir = "/tmp/norvane list-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir.data()));
    // The source name "norvane" is what the entry shows in place of a device. On failure the
    // directory goes first, since GTEST_SKIP returns.
    if (mount("norvane", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
        rmdir(dir.c_str());
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::vector<std::string> entries = systemDriveList();
    // Undone before the check, so a failing one leaves no mount behind. MNT_DETACH takes the mount
    // off the path even while it is in use, which lets rmdir succeed.
    umount2(dir.c_str(), MNT_DETACH);
    rmdir(dir.c_str());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), dir + "/ [norvane, tmpfs]"), 1);
}
#endif

#ifndef _WIN32
// Only a mount a user reaches at its own mount point is a drive to choose.
TEST(DriveList, OnlyMountsReachedAtTheirPlaceAreListed)
{
    struct Case {
        const char* name;
        std::vector<MountEntry> mounted; // after "/", in mount order
        std::vector<std::string> listed; // mount points, "/" aside
    };
    // A later mount on the same path or on a parent hides the earlier one. The ramfs case ends
    // with nothing, as the cover is no drive itself; with two drives the path is listed once.
    // /media/MUSIC does not hide /media/MUSICBOX, as a parent must end at a path boundary.
    const Case cases[] = {
        {"a stick on a drive mounted before it",
         {{"/media/p", "/dev/sdb1", "ext4"}, {"/media/p/a", "/dev/sdc1", "ext4"}}, {"/media/p", "/media/p/a"}},
        {"covered by a mount on its parent",
         {{"/media/p/a", "HIDDENSTK", "tmpfs"}, {"/media/p", "COVER", "tmpfs"}}, {"/media/p"}},
        {"mounted over by a ramfs", {{"/media/m", "STICKRO", "tmpfs"}, {"/media/m", "none", "ramfs"}}, {}},
        {"mounted over by another drive",
         {{"/media/m", "/dev/sdb1", "ext4"}, {"/media/m", "/dev/sdc1", "ext4"}}, {"/media/m"}},
        {"a name that begins with another's, mounted before it",
         {{"/media/MUSICBOX", "/dev/sdc1", "ext4"}, {"/media/MUSIC", "/dev/sdb1", "exfat"}},
         {"/media/MUSICBOX", "/media/MUSIC"}},
        {"a file mounted over a file, as containers mount resolv.conf",
         {{"/etc/resolv.conf", "/dev/sda1", "ext4"}}, {}},
    };
    for (const Case& c : cases) {
        FakeFileSystem fs;
        fs.plainFiles = {"/etc/resolv.conf"};
        // Appended, so that the fake's own mounts come before the case's: the order of the table
        // is the order of mounting.
        fs.mountTable.insert(fs.mountTable.end(), c.mounted.begin(), c.mounted.end());
        std::vector<std::string> listed;
        for (const MountEntry& m : reachableDriveMounts(fs.mounts(), fs))
            if (m.mountPoint != "/")
                listed.push_back(m.mountPoint);
        // The order counts too: MUSICBOX, mounted first, is expected before MUSIC, so this step
        // keeps mount order, unlike the sorted driveEntries().
        EXPECT_EQ(listed, c.listed) << c.name;
    }
}
#endif

} // namespace
