#include "DriveTarget.h"
#include "ScratchMount.h"

#include "../keepalive/FakeFileSystem.h"
#include "keepalive/Clock.h"
#include "keepalive/Probe.h"
#include "keepalive/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace keepalive;

namespace {

TEST(DriveTarget, ResolvesEachKindOfTextOnce)
{
    FakeFileSystem fs;
    fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs.mountTable.push_back({"/media/dj/STACK", "/dev/sdc1", "ext4"});
    fs.mountTable.push_back({"/media/dj/STACK", "/dev/sdd1", "vfat"}); // mounted over
    fs.canonical = {{"/", "/"}, {"/media/dj/MUSIC/Sets", "/media/dj/MUSIC/Sets"},
                    {"/media/dj/MUSIC/link", "/media/dj/STACK/x"}, {"/media/dj/STACK/x", "/media/dj/STACK/x"}};
    fs.cwd = "/media/dj/MUSIC";

    struct Case {
        const char* text;
        const char* root;
        const char* probeText;
    };
    const Case cases[] = {
        {"/media/dj/MUSIC/ [MUSIC, exfat]", "/media/dj/MUSIC/", "/media/dj/MUSIC/ [MUSIC, exfat]"},
        {"/media/dj/GONE/ [GONE, ext4]", "/media/dj/GONE/", "/media/dj/GONE/ [GONE, ext4]"},
        {"/media/dj/MUSIC/Sets", "/media/dj/MUSIC/", "/media/dj/MUSIC/ [sdb1, exfat]"},
        {"Sets", "/media/dj/MUSIC/", "/media/dj/MUSIC/ [sdb1, exfat]"},
        {"/media/dj/MUSIC/link", "/media/dj/STACK/", "/media/dj/STACK/ [sdd1, vfat]"},
        {"/", "/", "/ [sda1, ext4]"},
        {"/media/dj/MUSIC/none", "/media/dj/MUSIC/none", "/media/dj/MUSIC/none"},
        {"none", "/media/dj/MUSIC/none", "/media/dj/MUSIC/none"},
    };
    for (const Case& c : cases) {
        const DriveTarget t = DriveTarget::resolve(c.text, fs);
        EXPECT_EQ(t.root, c.root) << c.text;
        EXPECT_EQ(t.probeText, c.probeText) << c.text;
    }
}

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
    const DriveTarget target = DriveTarget::resolve(drive.path(), fs);
    ASSERT_EQ(target.root, drive.path() + "/");

    EXPECT_EQ(probeDrive(target.probeText, clock.now(), fs).status, ProbeStatus::Checked);
    std::ofstream(drive.path() + "/on-the-drive").put('x'); // hidden once unmounted

    ASSERT_TRUE(drive.unmount()) << drive.error();
    const ProbeOutcome gone = probeDrive(target.probeText, clock.now(), fs);
    EXPECT_EQ(gone.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(gone.statusText, "Error creating temp file");
    EXPECT_TRUE(drive.names().empty()) << "written to the directory beneath the drive";

    ASSERT_TRUE(drive.mount()) << drive.error();
    EXPECT_EQ(probeDrive(target.probeText, clock.now(), fs).status, ProbeStatus::Checked);
    EXPECT_TRUE(drive.names().empty());
}

} // namespace
