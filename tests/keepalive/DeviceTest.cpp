/*
 * Runs the drive probe against real filesystems on loop devices, and skips a test where such a
 * device can't be had. WatchedDrive sits between the probe and the system and samples the device's
 * completed writes on either side of the probe's write. The other tests make the filesystem
 * read-only, full or unmounted and check what the probe reports and, for the last two, that it
 * leaves no file.
 */
#include "LoopDevice.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>

using namespace keepalive;
namespace fs = std::filesystem;

namespace {

// This is 09:05:07 UTC, the digits expected in the probe file's name, VORN-090507.txt.
constexpr std::int64_t k090507 = 1699952707;

// The real file system, reading the device's write count around the one write.
class WatchedDrive : public SystemFileSystem {
public:
    // Keeps only a reference, so the device has to outlive this object.
    explicit WatchedDrive(const LoopDevice& device) : m_device(device) {}

    FileError write(Handle handle, std::string_view data) override
    {
        writesBefore = m_device.writesCompleted();
        const FileError e = SystemFileSystem::write(handle, data);
        writesAfter = m_device.writesCompleted();
        return e;
    }

    // Both stay -1 if the probe never writes, so the strict comparison in DeviceProbe fails then
    // too.
    long writesBefore = -1;
    long writesAfter = -1;

private:
    const LoopDevice& m_device;
};

std::string entryFor(const LoopDevice& d, const std::string& type)
{
    return d.mountPoint() + "/ [NORVANE, " + type + "]";
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body. The
// final semicolon is left for the caller to add.
#define REQUIRE_LOOP(type)                                                        \
    if (const std::string why = LoopDevice::unavailableReason(type); !why.empty()) \
    GTEST_SKIP() << why

class DeviceProbe : public ::testing::TestWithParam<std::string> {};

TEST_P(DeviceProbe, WriteReachesTheDeviceBeforeTheCallReturns)
{
    REQUIRE_LOOP(GetParam());
    LoopDevice device(GetParam(), 16);
    ASSERT_TRUE(device.ok()) << device.error();
    ::sync(); // let mkfs and mount settle, so only the probe counts
    WatchedDrive drive(device);

    const ProbeOutcome out = probeDrive(entryFor(device, GetParam()), k090507, drive);

    EXPECT_EQ(out.status, ProbeStatus::Checked) << out.errorText;
    EXPECT_EQ(out.tempFile, device.mountPoint() + "/VORN-090507.txt");
    // The second count is read as soon as the write returns; data still waiting in the page cache
    // would leave both counts equal.
    EXPECT_GT(drive.writesAfter, drive.writesBefore);
    EXPECT_FALSE(fs::exists(out.tempFile));
    std::cout << "[ WRITES   ] " << GetParam() << ": " << drive.writesBefore << " -> " << drive.writesAfter
              << " completed write requests around the probe's write\n";
}

INSTANTIATE_TEST_SUITE_P(Filesystems, DeviceProbe, ::testing::Values("ext4", "exfat", "ntfs"),
                         [](const auto& info) { return info.param; });

TEST(Device, ReadOnlyMountFailsTheCreation)
{
    REQUIRE_LOOP("ext4");
    LoopDevice device("ext4", 8, true);
    ASSERT_TRUE(device.ok()) << device.error();
    SystemFileSystem system;
    const ProbeOutcome out = probeDrive(entryFor(device, "ext4"), k090507, system);
    EXPECT_EQ(out.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(out.statusText, "Error creating temp file");
}

TEST(Device, FullFilesystemReportsDiskFullAndLeavesNothing)
{
    REQUIRE_LOOP("ext4");
    LoopDevice device("ext4", 8);
    ASSERT_TRUE(device.ok()) << device.error();
    // Fill every block; ext4 made with -m 0 keeps none back for root.
    const fs::path filler = fs::path(device.mountPoint()) / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // Whole blocks go first, then single bytes until not even one fits. Either loop ends on 0 or
    // -1.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    // Checked before fsync and close, which can change errno.
    ASSERT_EQ(errno, ENOSPC);
    ::fsync(fd);
    ::close(fd);

    SystemFileSystem system;
    const ProbeOutcome out = probeDrive(entryFor(device, "ext4"), k090507, system);

    ASSERT_EQ(out.status, ProbeStatus::FileError) << out.statusText;
    // The probe gets past its write here and learns of the full disk only at the flush step.
    EXPECT_EQ(out.failedStep, FileStep::Flush);
    EXPECT_EQ(out.errorText, "Disk full while accessing " + device.mountPoint() + "/VORN-090507.txt.");
    EXPECT_FALSE(out.leftBehind);
    EXPECT_FALSE(fs::exists(out.tempFile));
}

// A run fixed on the drive, by its entry, its root or a path on it: once the
// drive is unmounted, its directory left behind, no probe goes anywhere.
TEST(Device, UnmountedDriveIsNotReplacedByTheDirectoryBeneath)
{
    REQUIRE_LOOP("ext4");
    for (const std::string name : {"entry", "root", "path on it"}) {
        LoopDevice device("ext4", 8);
        ASSERT_TRUE(device.ok()) << device.error();
        fs::create_directory(device.mountPoint() + "/Set 1");
        const std::string text = name == "entry" ? entryFor(device, "ext4")
            : name == "root"                     ? device.mountPoint()
                                                 : device.mountPoint() + "/Set 1";
        SystemFileSystem system;
        DriveTarget target(text);
        // This first probe fixes target to the mounted drive; the same object has to be used after
        // the unmount, or there is nothing to hold it to.
        ASSERT_EQ(probeRoot(target.root(system), k090507, system).status, ProbeStatus::Checked) << name;

        device.unmount(); // the mount point stays behind as a plain directory
        ASSERT_TRUE(fs::is_directory(device.mountPoint()));
        const ProbeOutcome out = probeRoot(target.root(system), k090507, system);
        EXPECT_EQ(out.status, ProbeStatus::CreateFailed) << name;
        EXPECT_EQ(out.statusText, "Error creating temp file") << name;
        // Named on the drive, so no probe of the filesystem beneath hides here.
        EXPECT_EQ(out.tempFile, device.mountPoint() + "/VORN-090507.txt") << name;
        // Set 1 was made on the device and went out of sight with it, so even one stray probe file
        // would fail this.
        EXPECT_TRUE(fs::is_empty(device.mountPoint())) << name;
    }
}

} // namespace
