/*
 * Takes one DriveTarget through three probes of a real mount: mounted, unmounted and mounted
 * again. The target and the file system object live through all three, so whatever they keep from
 * the first probe is still in force when the drive goes and returns. Where no scratch mount can be
 * made, the test is skipped.
 */
#include "ScratchMount.h"

#include "keepalive/Clock.h"
#include "keepalive/DriveTarget.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace keepalive;

namespace {

// The drive is unmounted under a running program and mounted again: its
// probes fail meanwhile, and the directory beneath is never written.
TEST(DriveTarget, GoneDriveFailsAndComesBackAtTheSamePlace)
{
    if (const std::string why = ScratchMount::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    ScratchMount drive;
    if (!drive.ok())
        GTEST_SKIP() << drive.error();
    SystemFileSystem fs;
    const SystemClock clock;
    DriveTarget target(drive.path());
    EXPECT_EQ(probeRoot(target.root(fs), clock.now(), fs).status, ProbeStatus::Checked);
    ASSERT_EQ(target.fixedRoot(), drive.path() + "/");
    std::ofstream(drive.path() + "/on-the-drive").put('x'); // hidden once unmounted

    ASSERT_TRUE(drive.unmount()) << drive.error();
    const ProbeOutcome gone = probeRoot(target.root(fs), clock.now(), fs);
    EXPECT_EQ(gone.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(gone.statusText, "Error creating temp file");
    // Puts the drive's path before the file's own last component, so this holds for whatever name
    // the probe picked, but only if the file was meant to lie directly in the drive's root.
    EXPECT_EQ(gone.tempFile, drive.path() + "/" + gone.tempFile.substr(gone.tempFile.rfind('/') + 1));
    EXPECT_TRUE(drive.names().empty()) << "written to the directory beneath the drive";

    ASSERT_TRUE(drive.mount()) << drive.error();
    EXPECT_EQ(probeRoot(target.root(fs), clock.now(), fs).status, ProbeStatus::Checked);
    EXPECT_TRUE(drive.names().empty());
}

} // namespace
