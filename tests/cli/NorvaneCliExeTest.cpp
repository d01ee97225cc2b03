// norvane-cli.exe as a Windows user runs it: a child process under Wine, on
// a drive letter mapped to a directory of its own and on one mapped to nothing.
#include "ExeProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string_view>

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

// The volume GUID path of a drive letter's root, as the mount manager gives it.
std::string volumePathOf(const std::string& root)
{
    wchar_t path[50];
    return GetVolumeNameForVolumeMountPointW(wide(root).c_str(), path, 50) ? utf8(path) : "";
}

// As the probe line and the list print a name: backslashes doubled.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// A volume path names its volume whatever letter it has: the probe goes to
// that volume's root, and the line names the root it is reached at, as for
// a path on the drive.
TEST(CliExeProbe, AVolumePathIsCheckedAtItsVolumesRoot)
{
    const std::string volume = volumePathOf(kDrive);
    ASSERT_TRUE(volume.starts_with("\\\\?\\Volume{") && volume.ends_with("}\\")) << volume;
    ASSERT_NE(volume, volumePathOf("C:\\")); // not the volume of the working directory's drive
    ASSERT_TRUE(CreateDirectoryW(wide(kDrive + "Sets").c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::vector<std::string> before = namesIn(kDrive);
    const std::string bare = volume.substr(0, volume.size() - 1);
    for (const std::string& drive : {volume, bare, volume + "Sets", volume + "Sets\\"}) {
        const ExeProcess::Result r = run({"--once", drive});
        EXPECT_EQ(r.exitCode, 0u) << drive << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << drive;
        const std::vector<std::string> line = fields(r.out);
        ASSERT_EQ(line.size(), 3u) << drive << ": " << r.out;
        EXPECT_EQ(line[1], escaped(kDrive)) << drive;
        EXPECT_EQ(line[2], "Drive checked at: " + line[0]) << drive;
        EXPECT_EQ(namesIn(kDrive), before) << drive;
    }
    // A volume path of no volume there is never taken as a folder anywhere.
    const ExeProcess::Result r = run({"--once", "\\\\?\\Volume{7a6b5c4d-3e2f-1a0b-9c8d-7e6f5a4b3c2d}\\"});
    EXPECT_EQ(r.exitCode, 1u) << r.out << r.err;
    const std::vector<std::string> line = fields(r.out);
    ASSERT_EQ(line.size(), 3u) << r.out;
    EXPECT_EQ(line[2], "Error creating temp file") << r.out;
}

// Each drive's line ends in a tab and its volume path.
TEST(CliExeList, EachDriveWithItsVolumePath)
{
    const ExeProcess::Result r = run({"--list"});
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string line = [&] {
        for (std::size_t at = 0, eol; (eol = r.out.find('\n', at)) != std::string::npos; at = eol + 1)
            if (r.out.compare(at, escaped(kDrive).size(), escaped(kDrive)) == 0)
                return r.out.substr(at, eol - at);
        return std::string();
    }();
    ASSERT_FALSE(line.empty()) << r.out;
    EXPECT_TRUE(line.ends_with('\t' + volumePathOf(kDrive))) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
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

struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindowOf(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Not the input method's window, which every thread with a window has.
    wchar_t name[8] = {};
    GetClassNameW(window, name, 8);
    if (owner == search->pid && std::wstring_view(name) != L"IME")
        search->found.push_back(window);
    return TRUE;
}

// The top-level windows of a process, waited for until deadline.
std::vector<HWND> topLevelWindowsOf(DWORD pid, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        WindowSearch search{pid, {}};
        EnumWindows(collectWindowOf, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty() || std::chrono::steady_clock::now() > deadline)
            return search.found;
        Sleep(50);
    }
}

// A run that has printed its first probe's line and waits for the next round.
void expectWaiting(ExeProcess& exe)
{
    ASSERT_TRUE(exe.started());
    const std::vector<std::string> first = fields(exe.readLine());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2], "Drive checked at: " + first[0]);
}

// Sign-out and shut-down stop a run as SIGTERM does on Linux: exit 0,
// nothing more printed, nothing left on the drive. The messages are sent
// here as the system sends them, so that the exit is the program's own:
// nothing here ends the process.
TEST(CliExeSignals, TheSessionsEndStopsARunWithExit0)
{
    const std::vector<std::string> before = namesIn(kDrive);
    ExeProcess exe(kExe, {"--interval", "30", kDrive});
    expectWaiting(exe);
    const std::vector<HWND> windows =
        topLevelWindowsOf(exe.pid(), std::chrono::steady_clock::now() + std::chrono::seconds(30));
    ASSERT_EQ(windows.size(), 1u);
    const HWND window = windows.front();
    EXPECT_EQ(GetParent(window), nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 30'000, &answer));
    EXPECT_EQ(answer, TRUE);

    // Answered only once the process has ended: sent without waiting.
    ASSERT_TRUE(SendNotifyMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
    const ExeProcess::Result r = exe.finish();
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(kDrive), before);
}

// The same as Wine's session manager ends a session: every top-level
// window asked, and a process that is still there afterwards ended. No
// console window is there to be closed: the run's own console has none, and
// this process leaves the one it may have made, as a closed console would
// end it.
TEST(CliExeSignals, WinebootEndSessionStopsARunWithExit0)
{
    if (!underWine())
        GTEST_SKIP() << "wineboot is Wine's";
    FreeConsole();
    const std::vector<std::string> before = namesIn(kDrive);
    ExeProcess exe(kExe, {"--interval", "30", kDrive}, ExeProcess::Errors::ToPipe,
                   ExeProcess::Console::OwnWithoutWindow);
    expectWaiting(exe);
    ASSERT_EQ(topLevelWindowsOf(exe.pid(), std::chrono::steady_clock::now() + std::chrono::seconds(30)).size(), 1u);

    std::wstring line = L"wineboot.exe --end-session";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION wineboot{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &wineboot))
        << GetLastError();
    CloseHandle(wineboot.hThread);
    EXPECT_EQ(WaitForSingleObject(wineboot.hProcess, 60'000), WAIT_OBJECT_0);
    CloseHandle(wineboot.hProcess);

    const ExeProcess::Result r = exe.finish();
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(namesIn(kDrive), before);
}

} // namespace
