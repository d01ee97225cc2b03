// norvane-cli.exe as a Windows user runs it: a child process under Wine, on
// a drive letter mapped to a directory of its own and on one mapped to nothing.
#include "ExeProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

const std::string kExe = NORVANE_CLI;
// Mapped by the cli_exe_drives fixture.
const std::string kDrive = TEST_DRIVE "\\";
const std::string kEmptyDrive = EMPTY_DRIVE "\\";

ExeProcess::Result run(const std::vector<std::string>& args)
{
    ExeProcess exe(kExe, args);
    EXPECT_TRUE(exe.started()) << kExe;
    return exe.finish();
}

// The fields of "<date> <time>\t<root>\t<text>\n"; none when it is no such line.
std::vector<std::string> fields(const std::string& line)
{
    static const std::regex shape(R"(\d{4}-\d\d-\d\d (\d\d:\d\d:\d\d)\t([^\t]*)\t([^\t\n]*)\n)");
    std::smatch m;
    if (!std::regex_match(line, m, shape))
        return {};
    return {m[1], m[2], m[3]};
}

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(wide(dir + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(utf8(found.cFileName));
    while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliExeArguments, HelpAndVersionGoToStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        const ExeProcess::Result r = run({option});
        EXPECT_EQ(r.exitCode, 0u) << option;
        EXPECT_TRUE(r.out.starts_with("Usage: ")) << r.out;
        EXPECT_NE(r.out.find("--interval MINUTES"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Ctrl+C, Ctrl+Break"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "") << option;
    }
    const ExeProcess::Result version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0u);
    EXPECT_EQ(version.out, "norvane-cli " NORVANE_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Also names that the ANSI code page has no room for, and control
// characters, which come back escaped.
TEST(CliExeArguments, BadArgumentsExitWith2AndProbeNothing)
{
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {{"--bogus", kDrive}, "unknown option '--bogus'"},
        {{"--interval", "0", kDrive}, "--interval takes whole minutes from 1 to 30, or seconds from 10s to 1800s, not '0'"},
        {{"--interval=2.5", kDrive}, "not '2.5'"},
        {{"--interval", "", kDrive}, "not ''"},
        {{kDrive, "--interval"}, "--interval needs a number of minutes"},
        {{"--once"}, "no DRIVE given"},
        {{"--list", kDrive}, "--list takes no DRIVE"},
        {{"--once", ""}, "an empty DRIVE names no drive"},
        {{"--mount-point", "Sets"}, "--mount-point takes absolute paths, not 'Sets'"},
        {{"--M\xc3\xbcnster-\xc4\x80-\xe2\x82\xac-\xf0\x9f\x92\xbe", kDrive},
         "unknown option '--M\xc3\xbcnster-\xc4\x80-\xe2\x82\xac-\xf0\x9f\x92\xbe'"},
        {{"--\x1b[31m", kDrive}, "unknown option '--\\x1b[31m'"},
        {{"--interval", "\xc2\x9b" "5", kDrive}, "not '\\xc2\\x9b5'"},
        {{"--mount-point", "with \"quotes\" and \\ \\\\"}, "not 'with \"quotes\" and \\\\ \\\\\\\\'"},
    };
    const std::vector<std::string> before = namesIn(kDrive);
    for (const Row& c : rows) {
        const ExeProcess::Result r = run(c.args);
        const std::string label = c.args.front();
        EXPECT_EQ(r.exitCode, 2u) << label;
        EXPECT_EQ(r.out, "") << label;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << label << "\n" << r.err;
        EXPECT_NE(r.err.find("Usage: "), std::string::npos) << label;
    }
    EXPECT_EQ(namesIn(kDrive), before);
}

TEST(CliExeProbe, OnceChecksTheDriveAndLeavesNothing)
{
    ASSERT_TRUE(CreateDirectoryW(wide(kDrive + "Sets").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::vector<std::string> before = namesIn(kDrive);
    ASSERT_EQ(before, std::vector<std::string>{"Sets"});
    struct Row {
        std::string drive, root;
    };
    // A path is checked on the drive it lies on, and the line names that
    // drive's root, as on Linux.
    const Row rows[] = {
        {kDrive, TEST_DRIVE "\\\\"},
        {kDrive + "Sets", TEST_DRIVE "\\\\"},
        {kDrive + "Sets\\", TEST_DRIVE "\\\\"},
    };
    for (const Row& c : rows) {
        const ExeProcess::Result r = run({"--once", c.drive});
        EXPECT_EQ(r.exitCode, 0u) << c.drive << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.drive;
        EXPECT_EQ(lineCount(r.out), 1u) << r.out;
        const std::vector<std::string> line = fields(r.out);
        ASSERT_EQ(line.size(), 3u) << r.out;
        EXPECT_EQ(line[1], c.root) << r.out;
        EXPECT_EQ(line[2], "Drive checked at: " + line[0]) << r.out;
        EXPECT_EQ(namesIn(kDrive), before) << c.drive;
    }
}

TEST(CliExeProbe, AnAbsentDriveFailsBesideOneThatIsChecked)
{
    struct Row {
        std::vector<std::string> drives;
        DWORD exitCode;
        std::vector<std::string> texts; // sorted
    };
    const Row rows[] = {
        {{kEmptyDrive}, 1, {"Error creating temp file"}},
        {{kEmptyDrive, kDrive}, 1, {"Drive checked at: ", "Error creating temp file"}},
    };
    for (const Row& c : rows) {
        std::vector<std::string> args{"--once"};
        args.insert(args.end(), c.drives.begin(), c.drives.end());
        const ExeProcess::Result r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        std::vector<std::string> texts;
        for (std::size_t at = 0, eol; (eol = r.out.find('\n', at)) != std::string::npos; at = eol + 1) {
            const std::vector<std::string> line = fields(r.out.substr(at, eol + 1 - at));
            ASSERT_EQ(line.size(), 3u) << r.out;
            texts.push_back(line[2].starts_with("Drive checked at: ") ? "Drive checked at: " : line[2]);
        }
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, c.texts) << r.out;
    }
}

// A console of this process's own, shared with the children it starts from
// now on: under Wine one started from a pipe has a stand-in that takes no
// control events and shows no text.
void ownConsole()
{
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
    // Ctrl+C goes to every process on the console, this one too.
    ASSERT_TRUE(SetConsoleCtrlHandler(nullptr, TRUE));
}

bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The console's Ctrl+C and Ctrl+Break stop a run as SIGINT does on Linux:
// exit 0, nothing more printed, nothing left on the drive; also after a
// failed probe, as a stopped service did what it was asked.
void expectStopsARunWithExit0(DWORD event)
{
    struct Row {
        const char* what;
        std::string drive;
        std::string firstText;
    };
    const Row rows[] = {
        {"waiting after a checked probe", kDrive, "Drive checked at: "},
        {"waiting after a failed probe", kEmptyDrive, "Error creating temp file"},
    };
    const std::vector<std::string> before = namesIn(kDrive);
    for (const Row& c : rows) {
        ExeProcess exe(kExe, {"--interval", "30", c.drive});
        ASSERT_TRUE(exe.started());
        // The first probe's line is out: it now waits for the next round.
        const std::vector<std::string> first = fields(exe.readLine());
        ASSERT_EQ(first.size(), 3u) << c.what;
        EXPECT_TRUE(first[2].starts_with(c.firstText)) << c.what << ": " << first[2];
        ASSERT_TRUE(exe.control(event)) << c.what << ": " << GetLastError();
        const ExeProcess::Result r = exe.finish();
        EXPECT_EQ(r.exitCode, 0u) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(namesIn(kDrive), before) << c.what;
    }
}

TEST(CliExeSignals, CtrlCStopsARunWithExit0)
{
    ownConsole();
    expectStopsARunWithExit0(CTRL_C_EVENT);
}

TEST(CliExeSignals, CtrlBreakStopsARunWithExit0)
{
    ownConsole();
    if (underWine()) {
        ExeProcess exe(kExe, {"--interval", "30", kEmptyDrive});
        exe.readLine();
        if (!exe.control(CTRL_BREAK_EVENT))
            GTEST_SKIP() << "this Wine sends no CTRL_BREAK_EVENT (GenerateConsoleCtrlEvent fails, error "
                         << GetLastError() << "); Ctrl+C is the same handler's other case";
        exe.finish();
    }
    expectStopsARunWithExit0(CTRL_BREAK_EVENT);
}

// What the console shows is what a user reads: names in full also where the
// console's code page has no room for them, as most consoles' has not.
TEST(CliExeConsole, ANameReachesTheConsoleAsItIs)
{
    ownConsole();
    ASSERT_TRUE(SetConsoleOutputCP(437));
    const HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
    const std::string option = "--M\xc3\xbcnster-\xc4\x80-\xe2\x82\xac-\xce\xa9";
    ExeProcess exe(kExe, {option, kDrive}, ExeProcess::Errors::ToConsole);
    ASSERT_TRUE(exe.started());
    EXPECT_EQ(exe.finish().exitCode, 2u);

    std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(info.dwSize.Y), L' ');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), {0, 0}, &read));
    shown.resize(read);
    EXPECT_NE(shown.find(wide("unknown option '" + option + "'")), std::wstring::npos)
        << utf8(shown.substr(0, 2 * static_cast<std::size_t>(info.dwSize.X)));
}

} // namespace
