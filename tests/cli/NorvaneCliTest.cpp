// norvane-cli as a user runs it: a child process on real directories and mounts.
#include "CliProcess.h"
#include "ScratchMount.h"

#include "keepalive/DriveList.h"
#include "keepalive/DriveRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace {

#define REQUIRE_SCRATCH_MOUNT(m)                                                      \
    if (const std::string why = ScratchMount::unavailableReason(); !why.empty())      \
        GTEST_SKIP() << why;                                                          \
    ScratchMount m;                                                                   \
    if (!m.ok())                                                                      \
    GTEST_SKIP() << m.error()

struct ProbeLine {
    std::string time, root, text;
};

// "<date> <time>\t<root>\t<text>\n"; empty fields when the line is not one.
ProbeLine parseLine(const std::string& line)
{
    static const std::regex shape(R"((\d{4}-\d\d-\d\d (\d\d:\d\d:\d\d))\t([^\t]*)\t([^\t\n]*)\n)");
    std::smatch m;
    if (!std::regex_match(line, m, shape))
        return {};
    return {m[2], m[3], m[4]};
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    for (std::size_t at = 0, eol; (eol = text.find('\n', at)) != std::string::npos; at = eol + 1)
        out.push_back(text.substr(at, eol + 1 - at));
    return out;
}

// A scratch directory under /tmp that is no mount point.
struct PlainDir {
    PlainDir()
    {
        char tmpl[] = "/tmp/norvane-plain-XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~PlainDir() { fs::remove_all(path); }
    bool empty() const { return fs::is_empty(path); }
    std::string path;
};

TEST(CliArguments, BadArgumentsExitWith2AndProbeNothing)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus", "/"}, "unknown option '--bogus'"},
        {{"-x", "/"}, "unknown option '-x'"},
        {{"--interval", "0", "/"}, "--interval takes whole minutes from 1 to 30, or seconds from 10s to 1800s, not '0'"},
        {{"--interval", "9s", "/"}, "not '9s'"},
        {{"--interval=1801s", "/"}, "not '1801s'"},
        {{"--interval", "31", "/"}, "not '31'"},
        {{"--interval", "abc", "/"}, "not 'abc'"},
        {{"--interval", "-3", "/"}, "not '-3'"},
        {{"--interval", "+3", "/"}, "not '+3'"},
        {{"--interval=2.5", "/"}, "not '2.5'"},
        {{"--interval", "", "/"}, "not ''"},
        {{"--interval", "99999999999999999999", "/"}, "not '99999999999999999999'"},
        {{"/", "--interval"}, "--interval needs a number of minutes, or of seconds as in 45s"},
        {{}, "no DRIVE given"},
        {{"--once", "--interval", "5"}, "no DRIVE given"},
        {{"--list", "/"}, "--list takes no DRIVE"},
        {{"--list", "--once"}, "--list takes no DRIVE"},
        {{"--once", ""}, "an empty DRIVE names no drive"},
        {{"--mount-point", "media/dj/MUSIC"}, "--mount-point takes absolute paths, not 'media/dj/MUSIC'"},
        {{"--once", "--mount-point", "/media/dj/MUSIC", "."}, "--mount-point takes absolute paths, not '.'"},
        {{"--mount-point", ""}, "an empty DRIVE names no drive"},
        {{"--once", "UUID="}, "UUID= needs the volume's UUID, as norvane-cli --list prints it"},
        {{"--list", "--mount-point"}, "--list takes no DRIVE"},
        // What the user typed reaches the terminal escaped.
        {{"--\x1b[31m", "/"}, "unknown option '--\\x1b[31m'"},
        {{"--interval", "\xc2\x9b" "5", "/"}, "not '\\xc2\\x9b5'"},
        {{"--mount-point", "\x9b" "1m"}, "not '\\x9b1m'"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        const std::string label = ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exitCode, 2) << label;
        EXPECT_EQ(r.out, "") << label; // no probe line: nothing was probed
        EXPECT_NE(r.err.find(c.message), std::string::npos) << label << "\n" << r.err;
        // Named as users call it, though the test starts it by its path.
        EXPECT_TRUE(r.err.starts_with("norvane-cli: ")) << label << "\n" << r.err;
        EXPECT_NE(r.err.find("\nUsage: norvane-cli ["), std::string::npos) << label;
    }
}

TEST(CliArguments, HelpVersionAndListGoToStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        const CliResult r = runCli({option, "--bogus"});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_TRUE(r.out.starts_with("Usage: norvane-cli [")) << r.out;
        EXPECT_NE(r.out.find("--interval MINUTES"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    const CliResult version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "norvane-cli " NORVANE_VERSION "\n");

    // Entries one a line; which ones depends on the machine (a chroot may
    // list none), so the mounts this file makes are checked below.
    const CliResult list = runCli({"--list"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_EQ(list.err, "");
    // Each entry, then, where the volume has one, a tab and its UUID= name.
    for (const std::string& line : lines(list.out)) {
        const std::size_t tab = line.find('\t');
        EXPECT_NE(keepalive::entryRoot(line.substr(0, std::min(tab, line.size() - 1))), "") << line;
        if (tab != std::string::npos) {
            EXPECT_TRUE(line.substr(tab + 1).starts_with("UUID=")) << line;
        }
    }
}

// The mount table writes space, tab and backslash in a mount point as \ooo.
// A stick mounted at such a path is listed under its real path and probed
// when typed, never the filesystem beneath it.
TEST(CliProbe, MountPointsWithEscapedCharactersAreListedAndProbed)
{
    if (const std::string why = ScratchMount::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    // Printed with control characters escaped and backslashes doubled.
    const struct {
        std::string name, printed;
    } rows[] = {{"MY MUSIC", "MY MUSIC"}, {"tab\there", "tab\\there"}, {"back\\slash", "back\\\\slash"}};
    for (const auto& [name, printed] : rows) {
        ScratchMount drive(name);
        ASSERT_TRUE(drive.ok()) << drive.error();
        const std::string root = "/tmp/" + printed + drive.path().substr(5 + name.size()) + "/";
        const CliResult list = runCli({"--list"});
        const std::vector<std::string> listed = lines(list.out);
        EXPECT_NE(std::find(listed.begin(), listed.end(), root + " [norvane, tmpfs]\n"), listed.end())
            << name << ":\n" << list.out;

        fs::create_directories(drive.path() + "/Sets");
        const CliResult r = runCli({"--once", drive.path() + "/Sets"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(parseLine(r.out).root, root) << r.out;
        EXPECT_EQ(parseLine(r.out).text, "Drive checked at: " + parseLine(r.out).time) << r.out;
        EXPECT_EQ(drive.names(), std::vector<std::string>{"Sets"}) << name;
    }
}

// Links are followed before the drive is chosen: a link into a drive probes
// that drive, a link on a drive that leads off it probes where it leads.
TEST(CliProbe, LinksLeadToTheDriveTheyPointInto)
{
    REQUIRE_SCRATCH_MOUNT(a);
    ScratchMount b;
    ASSERT_TRUE(b.ok()) << b.error();
    PlainDir plain;
    fs::create_directories(a.path() + "/Sets");
    fs::create_directories(b.path() + "/Other");
    fs::create_directory_symlink(a.path() + "/Sets", plain.path + "/into");
    fs::create_directory_symlink(b.path() + "/Other", a.path() + "/off");
    struct Case {
        std::string text, root;
    };
    const Case cases[] = {
        {plain.path + "/into", a.path() + "/"},
        {plain.path + "/into/..", a.path() + "/"}, // ".." of where the link leads
        {a.path() + "/off", b.path() + "/"},
        {a.path() + "/off/..", b.path() + "/"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli({"--once", c.text});
        const ProbeLine line = parseLine(r.out);
        EXPECT_EQ(line.root, c.root) << c.text << "\n" << r.out;
        EXPECT_EQ(line.text, "Drive checked at: " + line.time) << r.out;
    }
    EXPECT_EQ(a.names(), (std::vector<std::string>{"Sets", "off"}));
    EXPECT_EQ(b.names(), std::vector<std::string>{"Other"});
    EXPECT_EQ(fs::directory_iterator(plain.path)->path().filename(), "into");
}

TEST(CliProbe, OnceOnAMountedDriveChecksItsRootAndLeavesNothing)
{
    REQUIRE_SCRATCH_MOUNT(drive);
    fs::create_directories(drive.path() + "/Sets/2024");
    const std::string root = drive.path() + "/";
    // A root, paths on the drive, and the drive's list entry.
    const std::vector<std::string> texts = {drive.path(), root, drive.path() + "/Sets/2024",
                                            drive.path() + "/Sets/../Sets", root + " [norvane, tmpfs]"};
    for (const std::string& text : texts) {
        const CliResult r = runCli({"--once", text});
        EXPECT_EQ(r.exitCode, 0) << text << "\n" << r.err;
        EXPECT_EQ(r.err, "") << text;
        const ProbeLine line = parseLine(r.out);
        EXPECT_EQ(line.root, root) << r.out;
        EXPECT_EQ(line.text, "Drive checked at: " + line.time) << r.out;
        EXPECT_EQ(lines(r.out).size(), 1u) << r.out;
        EXPECT_EQ(drive.names(), std::vector<std::string>{"Sets"}) << text;
    }
}

// The login service's form: the drive is its mount point, whatever its
// label; while nothing is mounted there the directory beneath stays empty.
TEST(CliProbe, MountPointIsProbedOnlyWhileSomethingIsMountedExactlyThere)
{
    if (const std::string why = ScratchMount::unavailableReason(); !why.empty())
        GTEST_SKIP() << why;
    ScratchMount drive("DJ Münster");
    ASSERT_TRUE(drive.ok()) << drive.error();
    fs::create_directories(drive.path() + "/Sets");
    const std::string root = drive.path() + "/";
    struct Case {
        std::string what, path, root;
        bool mounted;
        bool checked;
    };
    const Case cases[] = {
        {"mounted", drive.path(), root, true, true},
        {"mounted, with a slash", root, root, true, true},
        {"a directory on the drive", drive.path() + "/Sets", drive.path() + "/Sets/", true, false},
        {"unmounted", drive.path(), root, false, false},
    };
    for (const Case& c : cases) {
        if (!c.mounted) {
            ASSERT_TRUE(drive.unmount()) << drive.error();
        }
        const CliResult r = runCli({"--once", "--mount-point", c.path});
        const ProbeLine line = parseLine(r.out);
        EXPECT_EQ(r.exitCode, c.checked ? 0 : 1) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(line.root, c.root) << c.what;
        EXPECT_EQ(line.text, c.checked ? "Drive checked at: " + line.time : "Error creating temp file") << c.what;
        EXPECT_EQ(drive.names(), c.mounted ? std::vector<std::string>{"Sets"} : std::vector<std::string>{})
            << c.what;
        if (c.mounted) {
            EXPECT_TRUE(fs::is_empty(drive.path() + "/Sets")) << c.what;
        }
    }
}

TEST(CliProbe, OnceOnAMissingRootFailsAndWritesNothingBeneath)
{
    PlainDir beneath; // a directory, but no drive's root
    ASSERT_FALSE(beneath.path.empty());
    struct Case {
        std::string text, root;
    };
    const Case cases[] = {
        {beneath.path + "/ [MUSIC, exfat]", beneath.path + "/"},
        {"/norvane-no-such-drive/Sets", "/norvane-no-such-drive/Sets"},
        {beneath.path + "/no-such-dir", beneath.path + "/no-such-dir"},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli({"--once", c.text});
        EXPECT_EQ(r.exitCode, 1) << c.text;
        const ProbeLine line = parseLine(r.out);
        EXPECT_EQ(line.root, c.root) << r.out;
        EXPECT_EQ(line.text, "Error creating temp file") << r.out;
        EXPECT_TRUE(beneath.empty()) << c.text;
    }
}

// A drive covered by a mount on its parent drops out of --list, and its
// entry writes nothing on the cover.
TEST(CliProbe, ACoveredDriveIsNotListedAndItsEntryWritesNowhere)
{
    REQUIRE_SCRATCH_MOUNT(parent);
    const std::string at = parent.path() + "/a";
    fs::create_directory(at);
    ASSERT_EQ(std::system(("mount -t tmpfs -o size=1m HIDDENSTK '" + at + "'").c_str()), 0);
    bool covered = false;
    const std::shared_ptr<void> unmount(nullptr, [&](void*) {
        if (covered)
            std::system(("umount '" + parent.path() + "'").c_str());
        std::system(("umount '" + at + "'").c_str());
    });
    const std::string entry = at + "/ [HIDDENSTK, tmpfs]";
    EXPECT_NE(runCli({"--list"}).out.find(entry + "\n"), std::string::npos);

    covered = std::system(("mount -t tmpfs -o size=1m COVER '" + parent.path() + "'").c_str()) == 0;
    ASSERT_TRUE(covered);
    fs::create_directory(at);
    EXPECT_EQ(runCli({"--list"}).out.find(entry), std::string::npos);
    const CliResult r = runCli({"--once", entry});
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_EQ(parseLine(r.out).root, at + "/") << r.out;
    EXPECT_EQ(parseLine(r.out).text, "Error creating temp file") << r.out;
    EXPECT_TRUE(fs::is_empty(at)) << "a probe wrote on the cover";
}

TEST(CliProbe, SeveralDrivesEachGetTheirLine)
{
    REQUIRE_SCRATCH_MOUNT(a);
    ScratchMount b;
    ASSERT_TRUE(b.ok()) << b.error();
    const std::string missing = "/norvane-no-such-drive";
    const CliResult r = runCli({"--once", a.path(), missing, b.path() + "/ [norvane, tmpfs]"});

    EXPECT_EQ(r.exitCode, 1);
    // Each drive's probe runs on its own, so the lines come as they end.
    std::map<std::string, ProbeLine> byRoot;
    for (const std::string& line : lines(r.out)) {
        const ProbeLine parsed = parseLine(line);
        byRoot[parsed.root] = parsed;
    }
    ASSERT_EQ(byRoot.size(), 3u) << r.out;
    const ProbeLine first = byRoot[a.path() + "/"], second = byRoot[missing], third = byRoot[b.path() + "/"];
    EXPECT_EQ(first.text, "Drive checked at: " + first.time);
    EXPECT_EQ(second.text, "Error creating temp file");
    EXPECT_EQ(third.text, "Drive checked at: " + third.time);
    EXPECT_TRUE(a.names().empty());
    EXPECT_TRUE(b.names().empty());
}

// A crafted path can neither split its record nor reach the terminal.
TEST(CliProbe, ControlCharactersInADriveArePrintedEscaped)
{
    const struct {
        std::string drive, printed;
    } rows[] = {
        {"/norvane-no-such\\ndrive", "/norvane-no-such\\\\ndrive"}, // a backslash of its own
        {"/norvane-no-such\ndrive\n", "/norvane-no-such\\ndrive\\n"},
        {"/norvane-no\tsuch", "/norvane-no\\tsuch"},
        {"/norvane-\x1b[31mred", "/norvane-\\x1b[31mred"},
        {"/norvane-\x7f\x01", "/norvane-\\x7f\\x01"},
        // C1 controls (CSI here) in UTF-8 and as bytes; other UTF-8 stays as it is.
        {"/norvane-\xc2\x9b" "31mred", "/norvane-\\xc2\\x9b31mred"},
        {"/norvane-\x9b" "31mred\xff", "/norvane-\\x9b31mred\\xff"},
        // Both ends of the C1 range in UTF-8; U+00A0 after it is text.
        {"/norvane-\xc2\x80-\xc2\x9f-\xc2\xa0", "/norvane-\\xc2\\x80-\\xc2\\x9f-\xc2\xa0"},
        {"/norvane-M\xc3\xbcnster-\xc4\x80", "/norvane-M\xc3\xbcnster-\xc4\x80"},
    };
    std::vector<std::string> args{"--once"};
    for (const auto& row : rows)
        args.push_back(row.drive);
    const CliResult r = runCli(args);
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> got = lines(r.out);
    ASSERT_EQ(got.size(), std::size(rows)) << r.out;
    std::set<std::string> roots;
    for (const std::string& line : got) {
        const ProbeLine parsed = parseLine(line);
        EXPECT_EQ(parsed.text, "Error creating temp file") << line;
        roots.insert(parsed.root);
    }
    for (const auto& row : rows)
        EXPECT_TRUE(roots.count(row.printed)) << row.printed << " in\n" << r.out;
}

TEST(CliSignals, StopSignalWhileWaitingEndsWithExit0AndLeavesNothing)
{
    REQUIRE_SCRATCH_MOUNT(drive);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        CliProcess cli({"--interval", "30", drive.path()});
        // The first probe's line is out: it now waits for the next round.
        const ProbeLine first = parseLine(cli.readLine());
        EXPECT_EQ(first.text, "Drive checked at: " + first.time) << strsignal(sig);
        cli.signal(sig);
        const CliResult r = cli.finish();
        EXPECT_EQ(r.endSignal, 0) << strsignal(sig);
        EXPECT_EQ(r.exitCode, 0) << strsignal(sig);
        EXPECT_EQ(r.out, "") << strsignal(sig);
        EXPECT_TRUE(drive.names().empty()) << strsignal(sig);
    }
}

// systemd stops the service with SIGTERM: a requested stop is a success
// also after a probe failed, unlike a --once run cut short.
TEST(CliSignals, AStoppedServiceIsASuccessAfterAFailedProbeToo)
{
    CliProcess cli({"--interval", "30", "/norvane-no-such-drive"});
    EXPECT_EQ(parseLine(cli.readLine()).text, "Error creating temp file");
    cli.signal(SIGTERM);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.endSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
}

// An interval in seconds reaches the drive's schedule as seconds, and turns
// come neither sooner nor later than asked: 10 s apart, the 45 s after the
// first turn hold 4 or 5 of them (5 on time, 4 with the last a little late);
// turns 20 s apart would give 3, turns 5 s apart 9. Counted from the times
// the lines print, to the second, so a busy machine shifts no count.
TEST(CliSchedule, AnIntervalInSecondsIsKeptToTheSecond)
{
    CliProcess cli({"--interval", "10s", "/norvane-no-such-drive"});
    const auto secondsOfDay = [](const std::string& t) {
        return std::stoi(t.substr(0, 2)) * 3600 + std::stoi(t.substr(3, 2)) * 60 + std::stoi(t.substr(6, 2));
    };
    const ProbeLine first = parseLine(cli.readLine());
    ASSERT_EQ(first.text, "Error creating temp file");
    std::vector<int> after{0}; // each turn's seconds after the first
    while (after.back() < 45) {
        const ProbeLine line = parseLine(cli.readLine());
        ASSERT_EQ(line.text, "Error creating temp file") << "after " << after.size() << " lines";
        after.push_back((secondsOfDay(line.time) - secondsOfDay(first.time) + 86400) % 86400);
    }
    cli.signal(SIGTERM);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const long within = std::count_if(after.begin(), after.end(), [](int s) { return s < 45; });
    EXPECT_GE(within, 4) << testing::PrintToString(after);
    EXPECT_LE(within, 5) << testing::PrintToString(after);
}

// Under nohup hangups arrive ignored and stay so: the terminal closing must
// not end the run; SIGTERM still does.
TEST(CliSignals, UnderNohupAHangupDoesNotStopIt)
{
    REQUIRE_SCRATCH_MOUNT(drive);
    CliProcess cli({"--interval", "1", drive.path()}, SIG_IGN);
    EXPECT_EQ(parseLine(cli.readLine()).root, drive.path() + "/");
    cli.signal(SIGHUP);
    EXPECT_TRUE(cli.quietFor(500)) << "a hangup ended it";
    cli.signal(SIGTERM);
    const CliResult r = cli.finish();
    EXPECT_EQ(r.endSignal, 0);
    EXPECT_EQ(r.exitCode, 0);
}

} // namespace
