// norvane-cli beside two real sticks labelled MUSIC on loop devices: the
// drive it was given is its volume, wherever the path or the UUID leads.
#include "CliProcess.h"
#include "LoopDevice.h"
#include "TwoSticks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// "time\troot\ttext\n" without the time.
std::string rootAndText(const std::string& line)
{
    const std::size_t tab = line.find('\t');
    return tab == std::string::npos ? line : line.substr(tab + 1);
}

// exFAT, whose FUSE process writes nothing of its own between probes: ext4's
// journal may write a block of its own seconds after a mount, which would
// read as a probe on the other stick.
class CliTwoSticks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = LoopDevice::unavailableReason("exfat"); !why.empty())
            GTEST_SKIP() << why;
        sticks = std::make_unique<TwoSticks>("exfat");
        ASSERT_EQ(sticks->error(), "");
        a = sticks->a.get();
        b = sticks->b.get();
        media = sticks->music().substr(0, sticks->music().size() - 6);
    }

    // B's completed writes from here on; sync first, so that only what
    // comes after counts.
    long settled(const LoopDevice& d) const
    {
        ::sync();
        return d.writesCompleted();
    }

    std::unique_ptr<TwoSticks> sticks;
    LoopDevice* a = nullptr;
    LoopDevice* b = nullptr;
    std::string media;
};

// Rows of one run each: what it was given, then at each tick what is
// mounted where, and the line that tick prints.
TEST_F(CliTwoSticks, TheDriveGivenIsItsVolumeAndNoOtherIsWritten)
{
    const std::string music = media + "/MUSIC/", music1 = media + "/MUSIC1/";
    const std::string uuid = "UUID=" + a->uuid();
    enum class Step { Nothing, SwapInB, ReplugAAtMusic, AToMusic1AndBToMusic, UnmountA };
    struct Tick {
        Step before;
        std::string line; // root and text
    };
    struct Row {
        std::string drive;
        std::vector<Tick> ticks;
    };
    const Row rows[] = {
        {media + "/MUSIC/ [MUSIC, exfat]",
         {{Step::Nothing, music + "\tDrive checked at: "},
          {Step::SwapInB, music + "\tError creating temp file: another drive is mounted there\n"},
          {Step::ReplugAAtMusic, music + "\tDrive checked at: "}}},
        {uuid,
         {{Step::Nothing, music + "\tDrive checked at: "},
          {Step::AToMusic1AndBToMusic, music1 + "\tDrive checked at: "},
          {Step::UnmountA, uuid + "\tError creating temp file: the drive is mounted nowhere\n"}}},
    };
    for (const Row& row : rows) {
        // Each row from A alone at MUSIC.
        b->unmount();
        ASSERT_TRUE(a->mountAt(media + "/MUSIC")) << a->error();
        CliProcess cli({"--interval", "10s", row.drive});
        for (const Tick& tick : row.ticks) {
            switch (tick.before) {
            case Step::Nothing:
                break;
            case Step::SwapInB:
                a->unmount();
                ASSERT_TRUE(b->mountAt(media + "/MUSIC")) << b->error();
                break;
            case Step::ReplugAAtMusic:
                b->unmount();
                ASSERT_TRUE(a->replug()) << a->error();
                break;
            case Step::AToMusic1AndBToMusic:
                ASSERT_TRUE(a->mountAt(media + "/MUSIC1")) << a->error();
                ASSERT_TRUE(b->mountAt(media + "/MUSIC")) << b->error();
                break;
            case Step::UnmountA:
                a->unmount();
                break;
            }
            const long bBefore = b->ok() ? settled(*b) : 0;
            const std::string line = rootAndText(cli.readLine());
            EXPECT_TRUE(line.starts_with(tick.line)) << row.drive << ": " << line;
            // Whatever the tick, the other MUSIC is never written.
            EXPECT_EQ(b->writesCompleted(), bBefore) << row.drive << ": " << line;
        }
        cli.signal(SIGTERM);
        EXPECT_EQ(cli.finish().exitCode, 0) << row.drive;
        EXPECT_TRUE(fs::is_empty(media + "/MUSIC1")) << row.drive;
    }
}

// --list gives each stick's UUID after a tab, as UUID= takes it.
TEST_F(CliTwoSticks, ListGivesEachVolumesUuid)
{
    ASSERT_TRUE(b->mountAt(media + "/MUSIC1")) << b->error();
    const CliResult list = runCli({"--list"});
    EXPECT_EQ(list.exitCode, 0);
    for (const LoopDevice* d : {a, b})
        EXPECT_NE(list.out.find(d->mountPoint() + "/ [MUSIC, exfat]\tUUID=" + d->uuid() + "\n"), std::string::npos)
            << list.out;
}

} // namespace
