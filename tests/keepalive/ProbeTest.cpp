/*
 * Runs probeDrive against an in-memory file system and checks the outcome it reports together with
 * the exact calls it made. Each test sets up the fake's mounts and volumes, optionally plants an
 * error under an operation's name, probes once or more at a fixed time, then compares status,
 * texts, call log and remaining files. The parameterized part feeds one table of failing steps
 * through a single test body, so a new error case needs only a new row.
 */
#include "FakeFileSystem.h"
#include "keepalive/Probe.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace keepalive;

namespace {

// 2023-11-14 09:05:07 UTC; the tests run with TZ=UTC.
constexpr std::int64_t k090507 = 1699952707;

// A drive list entry and the root the platform's rule takes from it.
#ifdef _WIN32
constexpr const char* kEntry = "E:\\MUSIC";
constexpr const char* kRoot = "E:\\";
#else
constexpr const char* kEntry = "/media/dj/MUSIC/ [MUSIC, exfat]";
// Ends in a separator, so the tests append the file name directly.
constexpr const char* kRoot = "/media/dj/MUSIC/";
#endif
// The system drive's root, which the fake always has.
#ifdef _WIN32
const std::string kSystem = "C:\\";
#else
const std::string kSystem = "/";
#endif

TEST(Probe, WritesTheLineThroughAndRemovesTheFile)
{
    FakeFileSystem fs;
    // The entry needs a mount behind it: off Windows, a probe of the same entry without one fails
    // before any call, as VanishedDriveFailsWithoutTouchingTheFilesystemBeneath shows.
    fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    const ProbeOutcome out = probeDrive(kEntry, k090507, fs);

    const std::string file = std::string(kRoot) + "VORN-090507.txt";
    EXPECT_EQ(out.status, ProbeStatus::Checked);
    EXPECT_EQ(out.statusText, "Drive checked at: 09:05:07");
    EXPECT_EQ(out.tempFile, file);
    // Ties the literal 47 in the expected call log to the line itself, so a changed text fails
    // here first.
    EXPECT_EQ(kProbeLine.size(), 47u);
    // One write of the whole line, then close and delete by the composed name.
    const std::vector<std::string> expected = {"open " + file, "write 47", "close " + file, "remove " + file};
    EXPECT_EQ(fs.calls(), expected);
    EXPECT_TRUE(fs.files().empty());
}

TEST(Probe, NameAndStatusShowTheSameReading)
{
    struct Case { std::int64_t reading; const char* name; const char* status; };
    // The first two rows are the first and last second of a day and show the zero padding. For
    // 1699999999, the remainder after whole days of 86400 seconds is 79999, which is 22 hours, 13
    // minutes and 19 seconds.
    const Case cases[] = {
        {0, "VORN-000000.txt", "Drive checked at: 00:00:00"},
        {86399, "VORN-235959.txt", "Drive checked at: 23:59:59"},
        {1699999999, "VORN-221319.txt", "Drive checked at: 22:13:19"},
    };
    for (const Case& c : cases) {
        FakeFileSystem fs;
        const ProbeOutcome out = probeDrive(kSystem, c.reading, fs);
        EXPECT_EQ(out.tempFile, kSystem + c.name) << c.reading;
        EXPECT_EQ(out.statusText, c.status) << c.reading;
    }
}

#ifndef _WIN32
// The Windows rule's texts are in DriveRootTest. A relative name would land
// in the working directory, which is no drive the user chose.
TEST(Probe, NothingForTextThatIsNoAbsolutePath)
{
    // None of these starts with a slash, so the name comes back without a directory and no call
    // may reach the file system.
    for (const char* text : {"", "E:", "music"}) {
        FakeFileSystem fs;
        const ProbeOutcome out = probeDrive(text, k090507, fs);
        EXPECT_EQ(out.tempFile, "VORN-090507.txt") << text;
        EXPECT_EQ(out.statusText, "Error creating temp file") << text;
        EXPECT_TRUE(fs.calls().empty()) << text;
    }
}

TEST(Probe, FailedOpenReportsAndTouchesNothingElse)
{
    FakeFileSystem fs;
    // With the open refused there is no handle and no file, so the log must hold neither a close
    // nor a remove.
    fs.failures["open"] = FakeFileSystem::error(EROFS);
    const ProbeOutcome out = probeDrive("/", k090507, fs);
    EXPECT_EQ(out.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(out.statusText, "Error creating temp file");
    EXPECT_EQ(out.tempFile, "/VORN-090507.txt");
    EXPECT_EQ(fs.calls(), std::vector<std::string>{"open /VORN-090507.txt"});
}

TEST(Probe, VanishedDriveFailsWithoutTouchingTheFilesystemBeneath)
{
    FakeFileSystem fs; // only "/" is mounted: the entry's drive is gone
    // The root is still cut from the entry and the file name composed, although nothing is opened.
    // The log is checked after the second probe and so covers both forms.
    const ProbeOutcome listed = probeDrive("/media/dj/MUSIC/ [MUSIC, exfat]", k090507, fs);
    EXPECT_EQ(listed.status, ProbeStatus::CreateFailed);
    EXPECT_EQ(listed.tempFile, "/media/dj/MUSIC/VORN-090507.txt");

    const ProbeOutcome typed = probeDrive("/media/dj/MUSIC/Set 1", k090507, fs);
    EXPECT_EQ(typed.status, ProbeStatus::CreateFailed);
    EXPECT_TRUE(fs.calls().empty());
}
#endif

// Of an absolute root, the composed name is the full one.
const std::string kFile = std::string(kRoot) + "VORN-090507.txt";

// One planted error and what must come of it: op is the fake's key for the failing call, step the
// one the outcome must name, and text the first line of the message, with %1 standing for the
// file. A failing "write" is expected as FileStep::Flush, since there is no separate write step in
// the table.
struct StepFailure {
    const char* op;
    int err;
    bool removeAlsoFails;
    FileStep step;
    const char* text;
    bool leftBehind;
};

class ProbeFileError : public ::testing::TestWithParam<StepFailure> {};

TEST_P(ProbeFileError, ReportsTheRealErrorAndCleansUp)
{
    const StepFailure& c = GetParam();
    FakeFileSystem fs;
    fs.cwd = "/home/dj";
    fs.failures[c.op] = FakeFileSystem::error(c.err);
    // ENOENT differs from the row's own error, so the check of error.code below proves that a
    // failed cleanup does not replace the first error.
    if (c.removeAlsoFails)
        fs.failures["remove"] = FakeFileSystem::error(ENOENT);

    fs.mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs.volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    const ProbeOutcome out = probeDrive(kEntry, k090507, fs);

    // A file error leaves statusText empty and speaks through errorText, whereas a failed creation
    // fills statusText.
    EXPECT_EQ(out.status, ProbeStatus::FileError);
    EXPECT_TRUE(out.statusText.empty());
    EXPECT_EQ(out.failedStep, c.step);
    EXPECT_EQ(out.error.code, c.err);
    std::string text = c.text;
    text.replace(text.find("%1"), 2, kFile);
    // Only the first line is compared, as a note about a file left behind may follow; without a
    // line break, find gives npos and substr keeps the whole text.
    EXPECT_EQ(out.errorText.substr(0, out.errorText.find('\n')), text);
    EXPECT_EQ(out.leftBehind, c.leftBehind);
    const bool saysWhichFileStays =
        out.errorText.find("The probe file " + kFile + " could not be removed") != std::string::npos;
    EXPECT_EQ(saysWhichFileStays, c.leftBehind);
    // Checks the claim against the fake's own files: leftBehind must be true exactly when one
    // remains.
    EXPECT_EQ(fs.files().empty(), !c.leftBehind);
    // The same in one line, for the status box and norvane-cli.
    const std::string stays = "  The probe file " + kFile + " could not be removed and stays on the drive.";
    EXPECT_EQ(errorLine(out), text + (c.leftBehind ? stays : std::string()));
}

// EDQUOT is not defined on every platform, hence the guard around its row.
const StepFailure kStepFailures[] = {
    StepFailure{"write", ENOSPC, false, FileStep::Flush, "Disk full while accessing %1.", false},
#ifdef EDQUOT
    StepFailure{"write", EDQUOT, false, FileStep::Flush, "Disk full while accessing %1.", false},
#endif
    StepFailure{"write", EIO, true, FileStep::Flush, "An I/O error occurred while accessing %1.", true},
    StepFailure{"close", EIO, false, FileStep::Close, "An I/O error occurred while accessing %1.", false},
    StepFailure{"remove", EACCES, false, FileStep::Remove, "Access to %1 was denied.", true},
    StepFailure{"remove", EBUSY, false, FileStep::Remove, "A sharing violation occurred while accessing %1.", true},
    StepFailure{"remove", ENOTCONN, false, FileStep::Remove, "An I/O error occurred while accessing %1.", true},
};

// Several rows share an operation and test names must be unique, so the row's index is appended,
// as in write_0.
INSTANTIATE_TEST_SUITE_P(Steps, ProbeFileError, ::testing::ValuesIn(kStepFailures),
    [](const ::testing::TestParamInfo<StepFailure>& info) {
        return std::string(info.param.op) + "_" + std::to_string(info.index);
    });

// The handle must be released even after a failed write, and before the removal, because some
// systems refuse to delete an open file. The expected log is the same as for a successful probe.
TEST(Probe, FlushFailureClosesBeforeRemoving)
{
    FakeFileSystem fs;
    fs.failures["write"] = FakeFileSystem::error(ENOSPC);
    probeDrive(kSystem, k090507, fs);
    const std::string file = kSystem + "VORN-090507.txt";
    const std::vector<std::string> expected = {"open " + file, "write 47", "close " + file, "remove " + file};
    EXPECT_EQ(fs.calls(), expected);
}

} // namespace
