// norvane-cli beside a drive that stops answering: an exFAT drive served by
// exfat-fuse, whose process is stopped, next to a healthy ext4 drive.
#include "CliProcess.h"
#include "FrozenFuse.h"
#include "HungDevice.h"
#include "LoopDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>

namespace {

struct ProbeLine {
    std::string time, root, text;
};

ProbeLine parseLine(const std::string& line)
{
    static const std::regex shape(R"(\d{4}-\d\d-\d\d (\d\d:\d\d:\d\d)\t([^\t]*)\t([^\t\n]*)\n)");
    std::smatch m;
    if (!std::regex_match(line, m, shape))
        return {"", "", line};
    return {m[1], m[2], m[3]};
}

// ext4 keeps its lost+found; only our files count.
bool noProbeFile(const std::string& dir)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("VORN-"))
            return false;
    return true;
}

// An ext4 drive, and an exFAT drive that can be frozen.
class FrozenDrive : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* type : {"ext4", "exfat"})
            if (const std::string why = LoopDevice::unavailableReason(type); !why.empty())
                GTEST_SKIP() << why;
        healthy = std::make_unique<LoopDevice>("ext4", 8);
        frozen = std::make_unique<LoopDevice>("exfat", 8);
        ASSERT_TRUE(healthy->ok()) << healthy->error();
        ASSERT_TRUE(frozen->ok()) << frozen->error();
        fuse = std::make_unique<FrozenFuse>(frozen->mountPoint());
        ASSERT_TRUE(fuse->ok()) << fuse->error();
        frozenRoot = frozen->mountPoint() + "/";
        healthyRoot = healthy->mountPoint() + "/";
    }

    // The drive list's entry: taken as it stands, without a look at the drive.
    std::string frozenEntry() const { return frozenRoot + " [NORVANE, exfat]"; }

    // Declared so that the FUSE process is resumed before its drive is unmounted.
    std::unique_ptr<LoopDevice> healthy;
    std::unique_ptr<LoopDevice> frozen;
    std::unique_ptr<FrozenFuse> fuse;
    std::string frozenRoot, healthyRoot;
};

TEST_F(FrozenDrive, AHealthyDriveKeepsItsScheduleAndTheFrozenOneIsNotProbedTwice)
{
    ASSERT_TRUE(fuse->freeze()) << fuse->error();
    CliProcess cli({"--interval", "1", frozenEntry(), healthy->mountPoint()});

    // The frozen drive comes first, and holds up nothing.
    const ProbeLine first = parseLine(cli.readLine());
    EXPECT_EQ(first.root, healthyRoot);
    EXPECT_EQ(first.text, "Drive checked at: " + first.time);
    const ProbeLine silent = parseLine(cli.readLine());
    EXPECT_EQ(silent.root, frozenRoot);
    EXPECT_EQ(silent.text, "Drive not responding");
    // A minute on, still frozen: the healthy drive's second turn.
    const ProbeLine second = parseLine(cli.readLine());
    EXPECT_EQ(second.root, healthyRoot);
    EXPECT_EQ(second.text, "Drive checked at: " + second.time);

    fuse->thaw();
    // The waiting probe ends with its normal line, at its own clock reading.
    const ProbeLine answered = parseLine(cli.readLine());
    EXPECT_EQ(answered.root, frozenRoot);
    EXPECT_EQ(answered.time, first.time) << "the line of the probe that started first";
    EXPECT_EQ(answered.text, "Drive checked at: " + first.time);

    cli.signal(SIGTERM);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.exitCode, 0);
    // Its turn while it waited was skipped, not made up.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(noProbeFile(frozen->mountPoint()));
    EXPECT_TRUE(noProbeFile(healthy->mountPoint()));
}

TEST_F(FrozenDrive, OnceCountsANotRespondingDriveAsFailedAndPrintsItsLineWhenItAnswers)
{
    ASSERT_TRUE(fuse->freeze()) << fuse->error();
    CliProcess cli({"--once", frozenEntry(), healthy->mountPoint()});
    const ProbeLine first = parseLine(cli.readLine());
    EXPECT_EQ(first.root, healthyRoot);
    const ProbeLine silent = parseLine(cli.readLine());
    EXPECT_EQ(silent.root, frozenRoot);
    EXPECT_EQ(silent.text, "Drive not responding");

    fuse->thaw();
    const CliResult r = cli.finish();
    const ProbeLine answered = parseLine(r.out);
    EXPECT_EQ(answered.root, frozenRoot);
    EXPECT_EQ(answered.text, "Drive checked at: " + answered.time);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(noProbeFile(frozen->mountPoint())) << "the probe that waited removed its file";
}

// A --once run that a signal cuts short has not checked every drive: it does
// not say success, whether a probe failed before or a drive just has not
// answered yet (before its "Drive not responding").
TEST_F(FrozenDrive, OnceCutShortByASignalIsNotASuccess)
{
    ASSERT_TRUE(fuse->freeze()) << fuse->error();
    struct Row {
        const char* what;
        std::string other, otherText;
        int sig;
    };
    const Row rows[] = {
        {"after a failed probe", "/norvane-no-such-drive", "Error creating temp file", SIGINT},
        {"beside a checked drive", healthy->mountPoint(), "Drive checked at: ", SIGTERM},
    };
    for (const Row& row : rows) {
        CliProcess cli({"--once", row.other, frozenEntry()});
        const ProbeLine other = parseLine(cli.readLine());
        EXPECT_TRUE(other.text.starts_with(row.otherText)) << row.what << ": " << other.text;
        cli.signal(row.sig);
        const CliResult r = cli.finish();
        EXPECT_EQ(r.endSignal, 0) << row.what;
        EXPECT_EQ(r.exitCode, 1) << row.what;
        EXPECT_NE(r.err.find(frozenRoot + ": the drive has not answered"), std::string::npos) << row.what << r.err;
    }
}

TEST_F(FrozenDrive, AStopSignalEndsItWhileAProbeWaitsAndNamesTheFileThatMayStay)
{
    ASSERT_TRUE(fuse->freeze()) << fuse->error();
    CliProcess cli({"--interval", "1", frozenEntry()});
    EXPECT_EQ(parseLine(cli.readLine()).text, "Drive not responding");
    // The drive list does not wait for it either.
    const CliResult list = runCli({"--list"});
    EXPECT_NE(list.out.find(frozenRoot + " ["), std::string::npos) << list.out;

    cli.signal(SIGTERM);
    const CliResult r = cli.finish(); // waits for as long as the program does
    EXPECT_EQ(r.endSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
    std::smatch named;
    ASSERT_TRUE(std::regex_search(r.err, named, std::regex("VORN-\\d{6}\\.txt"))) << r.err;
    EXPECT_NE(r.err.find(frozenRoot), std::string::npos) << r.err;

    fuse->thaw();
    // Nothing but our own file can be there.
    for (const auto& entry : std::filesystem::directory_iterator(frozen->mountPoint()))
        EXPECT_EQ(entry.path().filename().string(), named.str());
}

// A device that does not answer when its name is read: the list is printed
// at once, with that drive by its device's name and the others by their labels.
TEST(HungDeviceList, PrintsAtOnceWithTheDeviceByItsBareName)
{
    if (const std::string why = HungDevice::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    LoopDevice healthy("ext4", 8, false, "HEALTHY");
    ASSERT_TRUE(healthy.ok()) << healthy.error();
    HungDevice hung("HUNG");
    ASSERT_TRUE(hung.ok()) << hung.error();
    ASSERT_TRUE(hung.hang()) << hung.error();

    CliProcess cli({"--list"});
    // A generous while: without a worker the read waits for as long as the device does.
    const bool ended = cli.endsWithin(30000);
    if (!ended)
        hung.answer();
    const CliResult r = cli.finish();
    ASSERT_TRUE(ended) << "--list waited for the device";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string bare = hung.drive().mountPoint() + "/ ["
        + std::filesystem::path(hung.drive().device()).filename().string() + ", ext4]\n";
    // The hung device's UUID is not known either; the healthy one's is.
    EXPECT_NE(r.out.find(bare), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(healthy.mountPoint() + "/ [HEALTHY, ext4]\tUUID=" + healthy.uuid() + "\n"), std::string::npos)
        << r.out;
}

} // namespace
