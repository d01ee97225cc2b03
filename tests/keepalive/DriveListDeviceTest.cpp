/*
 * Checks systemDriveList() against real mounts: loop devices formatted for the test, a drive held
 * by FrozenFuse and a squashfs image. Each test mounts what it needs, reads the list once while
 * the mounts are in place, and looks for whole entries of the form "mount point/ [name, type]".
 * Where the machine cannot provide a mount or a tool, the test is skipped with the reason.
 */
#include "FrozenFuse.h"
#include "LoopDevice.h"
#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

// GTEST_SKIP returns from the function it stands in, so this works only directly in a test body;
// in a helper it would leave just the helper.
#define REQUIRE_LOOP(type)                                                        \
    if (const std::string why = LoopDevice::unavailableReason(type); !why.empty()) \
    GTEST_SKIP() << why

bool listed(const std::vector<std::string>& list, const std::string& entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Sticks formatted with labels as a user gives them: the list shows each by
// its label and its own type (exFAT and NTFS mount as "fuseblk"), and by the
// device's name where it has no label.
TEST(DriveListDevice, DrivesShowTheirLabelsAndTypes)
{
    struct Row {
        std::string fsType, label;
    };
    const Row rows[] = {
        {"ext4", "MY MUSIC"},
        {"exfat", "Bücher Mix"},
        {"ntfs", "Sets für DJ"},
        {"ext4", ""},
    };
    std::vector<std::unique_ptr<LoopDevice>> drives;
    for (const Row& row : rows) {
        REQUIRE_LOOP(row.fsType);
        drives.push_back(std::make_unique<LoopDevice>(row.fsType, 16, false, row.label));
        ASSERT_TRUE(drives.back()->ok()) << drives.back()->error();
    }
    const std::vector<std::string> list = systemDriveList();
    for (std::size_t i = 0; i < drives.size(); ++i) {
        // A drive without a label at /dev/loop7 is expected as "loop7".
        const std::string name = rows[i].label.empty() ? fs::path(drives[i]->device()).filename().string() : rows[i].label;
        const std::string entry = drives[i]->mountPoint() + "/ [" + name + ", " + rows[i].fsType + "]";
        EXPECT_TRUE(listed(list, entry)) << "no entry " << entry;
    }
}

// The list is read again at every mount change, in the window's thread: a
// drive that stops answering must not hold it.
TEST(DriveListDevice, AFrozenDriveDoesNotHoldTheList)
{
    REQUIRE_LOOP("exfat");
    LoopDevice drive("exfat", 16, false, "FROZEN");
    ASSERT_TRUE(drive.ok()) << drive.error();
    FrozenFuse frozen(drive.mountPoint());
    ASSERT_TRUE(frozen.ok()) << frozen.error();
    ASSERT_TRUE(frozen.freeze());
    // Plain data filled by the reader thread, so it may be read here only after join().
    std::vector<std::string> list;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        list = systemDriveList();
        done = true;
    });
    const auto began = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - began < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before the thaw: a reader held until then would set done afterwards and pass for one
    // that answered in time. No ASSERT may stand between the thread's start and join(), since its
    // early return would destroy a joinable thread and end the program.
    const bool answered = done;
    frozen.thaw(); // lets a held reader finish either way
    reader.join();
    EXPECT_TRUE(answered) << "the drive list waited for the frozen drive";
    EXPECT_TRUE(listed(list, drive.mountPoint() + "/ [FROZEN, exfat]"));
}

// A squashfs image, as every snap package is, mounted beside a stick.
TEST(DriveListDevice, AnImageIsLeftOutBesideARealStick)
{
    REQUIRE_LOOP("ext4");
    if (std::system("command -v mksquashfs >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "missing mksquashfs (install squashfs-tools)";
    LoopDevice stick("ext4", 16, false, "STICK");
    ASSERT_TRUE(stick.ok()) << stick.error();

    char tmpl[] = "/tmp/norvane-image-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl, image = dir + "/app.squashfs", mnt = dir + "/mnt";
    // A shared_ptr runs its deleter even for a null pointer, so this also cleans up when an ASSERT
    // below returns early. Unmounting comes first, or remove_all would walk into the read-only
    // image.
    const std::shared_ptr<void> cleanup(nullptr, [&](void*) {
        std::system(("umount " + mnt + " 2>/dev/null").c_str());
        fs::remove_all(dir);
    });
    fs::create_directories(dir + "/content/bin");
    fs::create_directory(mnt);
    ASSERT_EQ(std::system(("mksquashfs " + dir + "/content " + image + " -quiet -noappend >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("mount -t squashfs -o loop,ro " + image + " " + mnt).c_str()), 0);
    // Were the image not in the mount table, its absence from the list would prove nothing.
    const std::vector<MountEntry> mounts = SystemFileSystem().mounts();
    ASSERT_TRUE(std::any_of(mounts.begin(), mounts.end(),
                            [&](const MountEntry& m) { return m.mountPoint == mnt && m.fsType == "squashfs"; }));

    const std::vector<std::string> list = systemDriveList();
    EXPECT_TRUE(listed(list, stick.mountPoint() + "/ [STICK, ext4]"));
    // Compared by root, so the image is caught whatever name and type its brackets hold.
    for (const std::string& entry : list)
        EXPECT_NE(entryRoot(entry), mnt + "/") << entry;
}

} // namespace
