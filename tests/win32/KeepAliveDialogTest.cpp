#include "GatedFileSystem.h"
#include "GatedVolumeNames.h"
#include "KeepAliveApp.h"
#include "KeepAliveDialog.h"
#include "ModalCloser.h"
#include "WineDrive.h"

#include "keepalive/SystemFileSystem.h"

#include "common/DialogTexts.h"

#include <commctrl.h>
#include <dbt.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

namespace {

constexpr std::int64_t k090507 = 1699952707; // 09:05:07 UTC; the test runs with TZ=UTC

const bool controlsReady = (KeepAliveApp::InitControls(), true);

class FixedClock : public keepalive::Clock {
public:
    std::int64_t now() const override { return reading; }
    std::int64_t reading = k090507;
};

enum { IDC_STATUS = 1000, IDC_FILE_PATH = 1001, IDC_BROWSE = 1002, IDC_MINUTES = 1003, IDC_SLIDER = 1004, IDC_START_STOP = 1007,
       IDC_ABOUT_IMAGE = 1008, IDC_DRIVE_LIST = 1012, IDC_HELP_IMAGE = 1014 };

class KeepAliveDialogTest : public testing::Test {
protected:
    void SetUp() override { open(false); }
    // The error box is noted in errors, or the real one opens; the fake
    // drives unless another file system is given.
    void open(bool realErrorBox, keepalive::FileSystem* fileSystem = nullptr)
    {
        KeepAliveDialog::Engine engine;
        engine.fileSystem = fileSystem ? fileSystem : &fs;
        engine.clock = &clock;
        engine.driveList = [this](const keepalive::VolumeNames&) { return drives; };
        if (!realErrorBox)
            engine.errorBox = [this](HWND, const std::string& text) { errors.push_back(text); };
        dialog.reset();
        dialog = std::make_unique<KeepAliveDialog>(engine);
        ASSERT_TRUE(dialog->Create());
    }

    HWND hwnd() const { return dialog->hwnd(); }
    std::string text(int id) const { return dialog->itemText(id); }
    std::string title() const { return windowText(hwnd()); }
    bool enabled(int id) const { return IsWindowEnabled(dialog->item(id)); }
    int sliderPos() const { return int(SendMessageA(dialog->item(IDC_SLIDER), TBM_GETPOS, 0, 0)); }

    // Runs the dialog's messages until its probe, if any, has ended.
    void settle()
    {
        const DWORD until = GetTickCount() + 5000;
        MSG msg;
        while ((dialog->hwnd() && dialog->probeRunning()) || PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                Sleep(1);
            }
            if (GetTickCount() > until)
                FAIL() << "the probe did not end";
        }
    }
    void command(int id, int code = BN_CLICKED)
    {
        SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dialog->item(id)));
        settle();
    }
    // Runs the window's messages until what is awaited holds, a generous while at most.
    template <typename F>
    bool pumpUntil(F holds)
    {
        const DWORD until = GetTickCount() + 30000;
        MSG msg;
        while (!holds()) {
            if (GetTickCount() > until)
                return false;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }
    void pumpFor(DWORD ms)
    {
        const DWORD until = GetTickCount() + ms;
        MSG msg;
        while (GetTickCount() < until) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
    }
    int probes() const
    {
        return int(std::ranges::count_if(fs.calls(), [](const std::string& c) { return c.rfind("open", 0) == 0; }));
    }
    void tick()
    {
        SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
        settle();
    }
    void scroll(int code, int position)
    {
        HWND slider = dialog->item(IDC_SLIDER);
        SendMessageA(slider, TBM_SETPOS, TRUE, position);
        SendMessageA(hwnd(), WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(slider));
    }
    // Whether the keep-alive timer was set; stops it as a side effect.
    bool timerWasRunning() { return KillTimer(hwnd(), keepalive::KEEPALIVE_TIMER_ID); }

    std::vector<std::string> comboEntries() const
    {
        HWND combo = dialog->item(IDC_DRIVE_LIST);
        std::vector<std::string> entries;
        const int count = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char entry[256] = {};
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            entries.push_back(entry);
        }
        return entries;
    }

    GatedFileSystem fs; // open unless a test shuts it
    FixedClock clock;
    std::vector<std::string> drives{"E:\\Music (E:)", "C:\\System (C:)", "D:\\Backup (D:)"};
    std::vector<std::string> errors;
    std::unique_ptr<KeepAliveDialog> dialog;
};

TEST_F(KeepAliveDialogTest, OpensIdleWithTheFirstDriveAndThreeMinutes)
{
    EXPECT_EQ(title(), "VORN");
    EXPECT_EQ(text(IDC_STATUS), "Idle");
    EXPECT_EQ(text(IDC_MINUTES), "3");
    EXPECT_EQ(text(IDC_START_STOP), "Start Timer");
    EXPECT_EQ(sliderPos(), 3);
    EXPECT_EQ(SendMessageA(dialog->item(IDC_SLIDER), TBM_GETRANGEMIN, 0, 0), 1);
    EXPECT_EQ(SendMessageA(dialog->item(IDC_SLIDER), TBM_GETRANGEMAX, 0, 0), 30);
    EXPECT_EQ(comboEntries(), (std::vector<std::string>{"C:\\System (C:)", "D:\\Backup (D:)", "E:\\Music (E:)"}));
    EXPECT_EQ(text(IDC_DRIVE_LIST), "C:\\System (C:)");
    EXPECT_FALSE(IsWindowVisible(dialog->item(IDC_BROWSE)));
    EXPECT_FALSE(timerWasRunning());
    EXPECT_TRUE(fs.calls().empty());
}

TEST_F(KeepAliveDialogTest, SystemMenuEndsWithSeparatorAndAboutItem)
{
    HMENU menu = GetSystemMenu(hwnd(), FALSE);
    ASSERT_TRUE(menu);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), KeepAliveDialog::IDM_ABOUTBOX);
    char item[64] = {};
    GetMenuStringA(menu, count - 1, item, sizeof item, MF_BYPOSITION);
    EXPECT_EQ(std::string(item), common::texts::aboutMenuItem);
    MENUITEMINFOA info{};
    static_assert(sizeof info == (sizeof(void*) == 8 ? 80 : 48)); // as documented for each target
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(menu, count - 2, TRUE, &info);
    EXPECT_TRUE(info.fType & MFT_SEPARATOR);
}

// Rows: the trackbar code with the position it moved to, and what the box shows.
TEST_F(KeepAliveDialogTest, MinutesBoxFollowsTheSliderWhateverTheCode)
{
    struct Row { int code; int position; const char* shown; };
    const Row rows[] = {
        {TB_LINEDOWN, 4, "4"},      {TB_LINEUP, 3, "3"},     {TB_PAGEDOWN, 9, "9"},
        {TB_PAGEUP, 5, "5"},        {TB_THUMBTRACK, 17, "17"}, {TB_THUMBPOSITION, 18, "18"},
        {TB_TOP, 1, "1"},           {TB_BOTTOM, 30, "30"},   {TB_THUMBTRACK, 12, "12"},
        {TB_ENDTRACK, 13, "13"},
    };
    for (const Row& row : rows) {
        scroll(row.code, row.position);
        EXPECT_EQ(text(IDC_MINUTES), row.shown) << "code " << row.code;
    }
    // Start takes the slider's position, which the box shows.
    command(IDC_START_STOP);
    EXPECT_EQ(dialog->runState().timerPeriodMs(), 13 * 60000);
}

// The real trackbar's own key handling, which decides what it notifies: each
// row is a key sent to the trackbar itself, from the position before it, and
// the position the key must reach; the box is read back as any window reads it.
TEST_F(KeepAliveDialogTest, KeysOnTheRealTrackbarMoveTheMinutesBoxAlong)
{
    struct Row { const char* name; int from; UINT key; int to; };
    const Row rows[] = {
        {"Right", 3, VK_RIGHT, 4}, {"Left", 4, VK_LEFT, 3},     {"Down", 3, VK_DOWN, 4},
        {"Up", 4, VK_UP, 3},       {"Page Down", 3, VK_NEXT, 8}, {"Page Up", 9, VK_PRIOR, 4},
        {"End", 9, VK_END, 30},    {"Home", 30, VK_HOME, 1},    {"End from 1", 1, VK_END, 30},
    };
    HWND slider = dialog->item(IDC_SLIDER);
    HWND box = dialog->item(IDC_MINUTES);
    for (const Row& row : rows) {
        SendMessageA(slider, TBM_SETPOS, TRUE, row.from);
        SendMessageA(slider, WM_KEYDOWN, row.key, 1);
        SendMessageA(slider, WM_KEYUP, row.key, 0xC0000001);
        char shown[16] = {};
        SendMessageA(box, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
        EXPECT_EQ(sliderPos(), row.to) << row.name;
        EXPECT_EQ(std::string(shown), std::to_string(row.to)) << row.name;
    }
}

TEST_F(KeepAliveDialogTest, ScrollFromAnotherWindowLeavesTheBox)
{
    SendMessageA(dialog->item(IDC_SLIDER), TBM_SETPOS, TRUE, 12);
    SendMessageA(hwnd(), WM_HSCROLL, MAKEWPARAM(TB_LINEDOWN, 12), reinterpret_cast<LPARAM>(dialog->item(IDC_STATUS)));
    EXPECT_EQ(text(IDC_MINUTES), "3");
}

TEST_F(KeepAliveDialogTest, StartProbesAtOnceAndRuns)
{
    for (const int minutes : {1, 3, 30}) {
        SCOPED_TRACE(minutes);
        fs.clearCalls();
        scroll(TB_THUMBPOSITION, minutes);
        command(IDC_START_STOP);
        EXPECT_EQ(fs.calls(), (std::vector<std::string>{"open C:\\VORN-090507.txt", "write 47",
                                                      "close C:\\VORN-090507.txt", "remove C:\\VORN-090507.txt"}));
        EXPECT_TRUE(fs.files().empty());
        EXPECT_EQ(dialog->tempFile(), "C:\\VORN-090507.txt");
        EXPECT_EQ(dialog->drive(), "C:\\System (C:)");
        EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
        EXPECT_EQ(title(), "VORN - Running...");
        EXPECT_EQ(text(IDC_START_STOP), "Stop Timer");
        EXPECT_EQ(dialog->runState().timerPeriodMs(), minutes * 60000);
        for (int id : {IDC_SLIDER, IDC_BROWSE, IDC_DRIVE_LIST})
            EXPECT_FALSE(enabled(id)) << id;

        command(IDC_START_STOP); // Stop
        EXPECT_EQ(title(), "VORN - Stopped...");
        EXPECT_EQ(text(IDC_STATUS), "Stopped...");
        EXPECT_EQ(text(IDC_START_STOP), "Start Timer");
        EXPECT_FALSE(timerWasRunning());
        for (int id : {IDC_SLIDER, IDC_BROWSE, IDC_DRIVE_LIST})
            EXPECT_TRUE(enabled(id)) << id;
    }
}

TEST_F(KeepAliveDialogTest, StartSetsTheWindowTimer)
{
    command(IDC_START_STOP);
    EXPECT_TRUE(timerWasRunning());
}

TEST_F(KeepAliveDialogTest, TypedDriveIsCutToItsRoot)
{
    SetWindowTextA(dialog->item(IDC_DRIVE_LIST), "D:\\Music\\Set");
    command(IDC_START_STOP);
    ASSERT_FALSE(fs.calls().empty());
    EXPECT_EQ(fs.calls().front(), "open D:\\VORN-090507.txt");
}

// Names outside the ANSI code page (1252 under Wine's en_US locale), read
// back as the controls hold them: listed, typed and kept over a refill of the
// list, and probed at the root they name.
TEST_F(KeepAliveDialogTest, NamesOutsideTheAnsiCodePageAreKeptExactly)
{
    struct Row {
        std::string entry;
        std::wstring shown;
        std::wstring typed;
        const char* probed;
    };
    const Row rows[] = {
        {"E:\\音楽 (E:)", L"E:\\音楽 (E:)", L"E:\\音楽\\sets", "open E:\\VORN-090507.txt"},
        {"D:\\Μουσική (D:)", L"D:\\Μουσική (D:)", L"D:\\Μουσική\\σετ", "open D:\\VORN-090507.txt"},
        {"F:\\🎵 Sets (F:)", L"F:\\🎵 Sets (F:)", L"F:\\🎵\\sets", "open F:\\VORN-090507.txt"},
    };
    const auto wideText = [](HWND control) {
        std::wstring text(std::size_t(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(std::size_t(GetWindowTextW(control, text.data(), int(text.size()))));
        return text;
    };
    drives.clear();
    for (const Row& row : rows)
        drives.push_back(row.entry);
    open(false);
    HWND combo = dialog->item(IDC_DRIVE_LIST);
    for (const Row& row : rows) {
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(row.shown.c_str()));
        EXPECT_NE(at, CB_ERR) << row.entry << " is not listed as it is";

        fs.clearCalls();
        SetWindowTextW(combo, row.typed.c_str());
        SendMessageA(hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        EXPECT_EQ(wideText(combo), row.typed) << row.entry;
        command(IDC_START_STOP);
        ASSERT_FALSE(fs.calls().empty());
        EXPECT_EQ(fs.calls().front(), row.probed);
        EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
        EXPECT_EQ(wideText(combo), row.typed) << row.entry;
        command(IDC_START_STOP); // Stop
    }
}

TEST_F(KeepAliveDialogTest, FailedCreateStillRuns)
{
    fs.failures["open"] = FakeFileSystem::error(ENOENT);
    command(IDC_START_STOP);
    EXPECT_EQ(text(IDC_STATUS), "Error creating temp file");
    EXPECT_EQ(title(), "VORN - Running...");
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(timerWasRunning());
}

// A stick swapped at the chosen letter, as Wine shows one: the letter defined
// again, to a folder of another serial number. The window's ticks never
// write to it, and probe the chosen stick again once it is back.
TEST_F(KeepAliveDialogTest, StickSwappedAtTheChosenLetterIsNeverWritten)
{
    constexpr char kLetter = 'S';
    char temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    const std::string sticks = temp + std::string("nv-sticks-") + std::to_string(GetCurrentProcessId()) + "\\";
    struct Stick {
        std::string folder;
        DWORD serial;
    };
    const Stick chosen{sticks + "MUSIC", 0x1a2b3c4d}, other{sticks + "SETS", 0x5e6f7a8b};
    ASSERT_TRUE(CreateDirectoryA(sticks.c_str(), nullptr));
    for (const Stick& stick : {chosen, other}) {
        ASSERT_TRUE(CreateDirectoryA(stick.folder.c_str(), nullptr));
        char serial[16];
        std::snprintf(serial, sizeof serial, "%08lx", static_cast<unsigned long>(stick.serial));
        std::ofstream(stick.folder + "\\.windows-serial") << serial;
    }
    const auto put = [&](const Stick& stick) {
        ASSERT_TRUE(defineWineDrive(kLetter, unixPath(stick.folder))) << GetLastError();
        ASSERT_TRUE(waitForSerial(kLetter, stick.serial)) << "Wine did not read " << stick.folder;
    };
    const auto contents = [](const Stick& stick) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found{};
        const HANDLE find = FindFirstFileA((stick.folder + "\\*").c_str(), &found);
        do
            names.push_back(found.cFileName);
        while (find != INVALID_HANDLE_VALUE && FindNextFileA(find, &found));
        FindClose(find);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> untouched{".", "..", ".windows-serial"};

    put(chosen);
    keepalive::SystemFileSystem system;
    drives = {"S:\\MUSIC (S:)"};
    open(false, &system);
    command(IDC_START_STOP);
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");

    put(other);
    clock.reading += 60;
    tick();
    EXPECT_EQ(text(IDC_STATUS), "Error creating temp file");
    EXPECT_EQ(contents(other), untouched);

    put(chosen);
    clock.reading += 60;
    tick();
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:07:07");
    EXPECT_EQ(dialog->tempFile(), "S:\\VORN-090707.txt");
    EXPECT_EQ(contents(chosen), untouched);
    EXPECT_EQ(text(IDC_DRIVE_LIST), "S:\\MUSIC (S:)"); // the entry keeps its text
    EXPECT_TRUE(errors.empty());

    dialog.reset();
    EXPECT_TRUE(removeWineDrive(kLetter, chosen.folder));
    for (const Stick& stick : {chosen, other}) {
        DeleteFileA((stick.folder + "\\.windows-serial").c_str());
        RemoveDirectoryA(stick.folder.c_str());
    }
    RemoveDirectoryA(sticks.c_str());
}

TEST_F(KeepAliveDialogTest, FileErrorAtStartShowsTheBoxAndChangesNothing)
{
    fs.failures["write"] = FakeFileSystem::error(ENOSPC);
    command(IDC_START_STOP);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("VORN-090507.txt"), std::string::npos) << errors[0];
    EXPECT_EQ(text(IDC_STATUS), "Idle");
    EXPECT_EQ(title(), "VORN");
    EXPECT_EQ(text(IDC_START_STOP), "Start Timer");
    EXPECT_TRUE(enabled(IDC_DRIVE_LIST));
    EXPECT_FALSE(timerWasRunning());
}

TEST_F(KeepAliveDialogTest, TickProbesAgainAndAFileErrorLeavesCheckingShown)
{
    command(IDC_START_STOP);
    clock.reading += 3 * 60;
    tick();
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:08:07");
    EXPECT_EQ(dialog->tempFile(), "C:\\VORN-090807.txt");

    fs.failures["remove"] = FakeFileSystem::error(EACCES);
    clock.reading += 3 * 60;
    tick();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(text(IDC_STATUS), "Checking drive status...");
    EXPECT_EQ(title(), "VORN - Running...");
    EXPECT_TRUE(timerWasRunning());
}

// What a thread timer runs from inside whichever modal loop is innermost.
std::function<void()>* polled = nullptr;
void CALLBACK pollStep(HWND, UINT, UINT_PTR, DWORD)
{
    if (polled)
        (*polled)();
}

struct BoxSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK visitBox(HWND window, LPARAM search)
{
    auto* s = reinterpret_cast<BoxSearch*>(search);
    char cls[16] = {};
    GetClassNameA(window, cls, sizeof cls);
    if (GetWindow(window, GW_OWNER) == s->owner && IsWindowVisible(window) && std::string(cls) == "#32770")
        s->found.push_back(window);
    return TRUE;
}

// The visible message boxes over owner.
std::vector<HWND> errorBoxes(HWND owner)
{
    BoxSearch search{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), visitBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Every tick fails after the file was made. While the box is open, three
// ticks probe and report in the status box in one line; once it is closed,
// the next failure opens a box again.
TEST_F(KeepAliveDialogTest, OneErrorBoxAtATime)
{
    const std::string file = "C:\\VORN-090507.txt";
    struct Row { const char* op; int err; std::string line; };
    const Row rows[] = {
        {"write", ENOSPC, "Disk full while accessing " + fs.fullPath(file) + "."},
        {"remove", EACCES, "Access to " + file + " was denied.  The probe file " + fs.fullPath(file)
                               + " could not be removed and stays on the drive."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        fs.failures.clear();
        open(true);
        command(IDC_START_STOP);
        ASSERT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
        fs.failures[row.op] = FakeFileSystem::error(row.err);
        fs.clearCalls();

        enum { FirstBox, Closed, SecondBox, Done } phase = FirstBox;
        std::size_t mostOpen = 0;
        std::vector<HWND> seen;
        int ticksInBox = 0;
        bool lineInBox = false;
        const DWORD until = GetTickCount() + 30000;
        std::function<void()> step = [&] {
            const std::vector<HWND> open = errorBoxes(hwnd());
            mostOpen = std::max(mostOpen, open.size());
            for (HWND box : open)
                if (std::find(seen.begin(), seen.end(), box) == seen.end())
                    seen.push_back(box);
            lineInBox |= !open.empty() && text(IDC_STATUS) == row.line;
            const bool idle = !dialog->probeRunning();
            const bool late = GetTickCount() > until; // close whatever is open, and fail below
            const auto closeAll = [&] {
                for (HWND box : open)
                    PostMessageA(box, WM_COMMAND, IDOK, 0);
            };
            switch (phase) {
            case FirstBox:
                if (open.empty() || !idle)
                    break;
                if (ticksInBox < 3 && !late) {
                    ++ticksInBox;
                    SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
                    break;
                }
                closeAll();
                phase = Closed;
                break;
            case Closed:
                if (open.empty() && idle) {
                    SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
                    phase = SecondBox;
                }
                break;
            case SecondBox:
                if (!open.empty()) {
                    closeAll();
                    phase = Done;
                }
                break;
            case Done:
                closeAll();
                break;
            }
        };
        polled = &step;
        const UINT_PTR timer = SetTimer(nullptr, 0, 10, pollStep);
        SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
        const bool done = pumpUntil([&] { return phase == Done && !dialog->probeRunning(); });
        KillTimer(nullptr, timer);
        polled = nullptr;
        ASSERT_TRUE(done);

        EXPECT_EQ(ticksInBox, 3);
        EXPECT_EQ(mostOpen, 1u);
        EXPECT_TRUE(lineInBox) << "the status box showed the failure in one line while the box was open";
        EXPECT_EQ(seen.size(), 2u) << "the first box, and the one after it was closed";
        EXPECT_EQ(probes(), 5);
        EXPECT_EQ(text(IDC_STATUS), "Checking drive status...");
        EXPECT_EQ(title(), "VORN - Running...");
    }
}

// What a screen reader follows of the status box and the Start/Stop button,
// with what it reads as each event comes.
std::vector<std::string>* heard = nullptr;
void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    IAccessible* acc = nullptr;
    VARIANT which;
    VariantInit(&which);
    if (!heard || object != OBJID_CLIENT
        || FAILED(AccessibleObjectFromEvent(window, DWORD(object), DWORD(child), &acc, &which)))
        return;
    BSTR text = nullptr;
    const bool name = event == EVENT_OBJECT_NAMECHANGE;
    name ? acc->get_accName(which, &text) : acc->get_accValue(which, &text);
    acc->Release();
    char read[256] = {};
    if (text)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, read, sizeof read, nullptr, nullptr);
    SysFreeString(text);
    heard->push_back(std::string(name ? "name " : "value ") + read);
}

// Each new status line is heard once, the tick's own again at the next tick
// even where it reads as before, and nothing where nothing changed (the
// status at Start, before the probe's outcome); the button's new name each
// time it changes.
TEST_F(KeepAliveDialogTest, ScreenReaderHearsEachStatusLineAndTheButtonsNewName)
{
    CoInitialize(nullptr);
    std::vector<std::string> events;
    heard = &events;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, hear,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    const std::string checking = "value Checking drive status...";
    const struct {
        const char* step;
        std::function<void()> act;
        std::vector<std::string> heard;
    } rows[] = {
        {"Start", [&] { command(IDC_START_STOP); }, {"name Stop Timer", "value Drive checked at: 09:05:07"}},
        {"tick, the same second", [&] { tick(); }, {checking, "value Drive checked at: 09:05:07"}},
        {"tick, the file is left", [&] { fs.failures["remove"] = FakeFileSystem::error(EACCES); tick(); },
         {checking}},
        {"tick, again", [&] { tick(); }, {checking}},
        {"Stop", [&] { command(IDC_START_STOP); }, {"name Start Timer", "value Stopped..."}},
        {"Start, no file made", [&] { fs.failures["open"] = FakeFileSystem::error(ENOENT); command(IDC_START_STOP); },
         {"name Stop Timer", "value Error creating temp file"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        events.clear();
        row.act();
        // Delivered through this thread's messages; the probe's waiting line
        // shows only where a slow machine took a moment.
        pumpUntil([&] { return events.size() >= row.heard.size(); });
        if (std::string_view(row.step).starts_with("Start") && events.size() > row.heard.size())
            std::erase(events, checking);
        // Two controls' events come in no set order: names first, each
        // control's own in order.
        std::ranges::stable_partition(events, [](const std::string& e) { return e.starts_with("name"); });
        EXPECT_EQ(events, row.heard);
    }
    UnhookWinEvent(hook);
    heard = nullptr;
    CoUninitialize();
}

TEST_F(KeepAliveDialogTest, OtherTimersDoNotProbe)
{
    command(IDC_START_STOP);
    fs.clearCalls();
    SendMessageA(hwnd(), WM_TIMER, 3, 0);
    settle();
    EXPECT_TRUE(fs.calls().empty());
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
}

// Close, Escape and the close box arrive as IDCANCEL; Enter off the push
// buttons as IDOK. Either ends the dialog, also while the timer runs.
TEST_F(KeepAliveDialogTest, CancelAndOkEndTheDialog)
{
    for (const int id : {IDCANCEL, IDOK}) {
        SetUp();
        command(IDC_START_STOP);
        HWND window = hwnd();
        SendMessageA(window, WM_COMMAND, id, 0);
        EXPECT_FALSE(IsWindow(window)) << id;
    }
}

TEST_F(KeepAliveDialogTest, DriveListFollowsDrivesKeepingTheText)
{
    SetWindowTextA(dialog->item(IDC_DRIVE_LIST), "Q:\\");
    drives.push_back("F:\\Stick (F:)");
    SendMessageA(hwnd(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(comboEntries().size(), 4u);
    EXPECT_EQ(comboEntries()[3], "F:\\Stick (F:)");
    EXPECT_EQ(text(IDC_DRIVE_LIST), "Q:\\");
    drives.erase(drives.begin());
    SendMessageA(hwnd(), WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    EXPECT_EQ(comboEntries(), (std::vector<std::string>{"C:\\System (C:)", "D:\\Backup (D:)", "F:\\Stick (F:)"}));
    EXPECT_EQ(text(IDC_DRIVE_LIST), "Q:\\");
}

// Rows: how the dialog is asked, and which dialog must open over it.
TEST_F(KeepAliveDialogTest, PicturesAndSystemMenuOpenTheirDialogsModally)
{
    struct Row { const char* how; UINT message; WPARAM wParam; int textBox; const char* title; };
    const Row rows[] = {
        {"about picture", WM_COMMAND, MAKEWPARAM(IDC_ABOUT_IMAGE, STN_CLICKED), 1010, "About VORN"},
        {"help picture", WM_COMMAND, MAKEWPARAM(IDC_HELP_IMAGE, STN_CLICKED), 1016, ""},
        {"system menu 16", WM_SYSCOMMAND, 16, 1010, "About VORN"},
        {"system menu 17", WM_SYSCOMMAND, 17, 1010, "About VORN"},
        {"system menu 31", WM_SYSCOMMAND, 31, 1010, "About VORN"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how);
        ModalCloser closer(hwnd());
        SendMessageA(hwnd(), row.message, row.wParam, 0);
        ASSERT_EQ(closer.seen.size(), 1u);
        EXPECT_EQ(closer.seen[0].title, row.title);
        EXPECT_TRUE(closer.seen[0].ownerDisabled);
        const auto& ids = closer.seen[0].controls;
        EXPECT_NE(std::find(ids.begin(), ids.end(), row.textBox), ids.end());
        EXPECT_TRUE(IsWindowEnabled(hwnd()));
    }
}

// The file dialog's library is loaded when Browse is pressed, not before:
// the system's Open dialog then opens over the window, modally, and a
// cancelled one leaves the path box as it was.
TEST_F(KeepAliveDialogTest, BrowseOpensTheSystemsOpenDialog)
{
    ModalCloser closer(hwnd());
    command(IDC_BROWSE);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].title, "Open");
    EXPECT_TRUE(closer.seen[0].ownerDisabled);
    EXPECT_EQ(text(IDC_FILE_PATH), "");
}

TEST_F(KeepAliveDialogTest, TimerTicksWhileAnAboutDialogIsOpen)
{
    command(IDC_START_STOP);
    fs.clearCalls();
    ModalCloser closer(hwnd());
    // The tick is queued before the dialog opens and arrives in its loop.
    PostMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
    SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ABOUT_IMAGE, STN_CLICKED), 0);
    settle();
    EXPECT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(fs.calls().size(), 4u);
}

// A drive that stops answering holds up its own probe only.
TEST_F(KeepAliveDialogTest, WindowAnswersWhileStartsProbeWaitsAndCloses)
{
    fs.shut();
    SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(IDC_START_STOP, BN_CLICKED), 0);
    fs.waitUntilHeld();
    pumpFor(2 * KeepAliveDialog::kWaitingMs);
    EXPECT_EQ(text(IDC_STATUS), "Checking drive status...");
    EXPECT_EQ(title(), "VORN"); // Running only once the probe is back
    HWND window = hwnd();
    SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window));
    dialog.reset();
    fs.open();
    Sleep(200); // the abandoned probe ends on its own and removes its file
}

TEST_F(KeepAliveDialogTest, TickWhileTheLastProbeWaitsIsSkipped)
{
    command(IDC_START_STOP);
    fs.shut();
    SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
    fs.waitUntilHeld();
    SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
    pumpFor(50);
    EXPECT_EQ(probes(), 2);
    EXPECT_EQ(text(IDC_STATUS), "Checking drive status...");
    clock.reading += 60;
    fs.open();
    settle();
    EXPECT_EQ(probes(), 2);
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
}

// The tick's probe that still waits at Stop is no longer the run's: the next
// Start's own probe decides the state.
TEST_F(KeepAliveDialogTest, StopWhileATickWaitsThenStartRunsStartsOwnProbe)
{
    command(IDC_START_STOP);
    fs.shut();
    SendMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
    fs.waitUntilHeld();
    SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(IDC_START_STOP, BN_CLICKED), 0); // Stop
    EXPECT_EQ(text(IDC_STATUS), "Stopped...");
    clock.reading += 60;
    SendMessageA(hwnd(), WM_COMMAND, MAKEWPARAM(IDC_START_STOP, BN_CLICKED), 0); // Start
    fs.open();
    settle();
    pumpFor(100);
    EXPECT_EQ(title(), "VORN - Running...");
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:06:07");
    EXPECT_EQ(dialog->tempFile(), "C:\\VORN-090607.txt");
}

// A tick that fired just before Stop and waited in the queue does nothing.
TEST_F(KeepAliveDialogTest, ATickQueuedBeforeStopDoesNothing)
{
    command(IDC_START_STOP);
    fs.clearCalls();
    PostMessageA(hwnd(), WM_TIMER, keepalive::KEEPALIVE_TIMER_ID, 0);
    command(IDC_START_STOP); // Stop, then the queued tick
    EXPECT_EQ(title(), "VORN - Stopped...");
    EXPECT_EQ(text(IDC_STATUS), "Stopped...");
    EXPECT_FALSE(dialog->probeRunning());
    EXPECT_EQ(probes(), 0);
}

// Drive names are read on workers: a drive that does not answer keeps its
// bare root and holds up neither the window nor Start; the others fill in
// without touching what the user typed and selected.
TEST_F(KeepAliveDialogTest, NamesFillInWithoutHoldingAnythingUp)
{
    dialog.reset();
    auto devices = std::make_shared<GatedVolumeNames>(std::map<std::string, keepalive::VolumeName>{
        {"C:\\", {"System (C:)", ""}}, {"D:\\", {"Backup (D:)", ""}}, {"E:\\", {"Music (E:)", ""}}});
    devices->hold("C:\\");
    devices->hold("E:\\");
    KeepAliveDialog::Engine engine;
    engine.fileSystem = &fs;
    engine.clock = &clock;
    engine.driveList = [](const keepalive::VolumeNames& names) {
        std::vector<std::string> entries;
        for (const char* root : {"C:\\", "D:\\", "E:\\"}) {
            const std::optional<keepalive::VolumeName> name = names.find(root);
            entries.push_back(root + (name ? name->label : std::string()));
        }
        return entries;
    };
    engine.volumeName = devices->source();
    dialog = std::make_unique<KeepAliveDialog>(engine);
    ASSERT_TRUE(dialog->Create());
    ASSERT_TRUE(pumpUntil([&] { return comboEntries()[1] == "D:\\Backup (D:)"; }));
    EXPECT_EQ(comboEntries(), (std::vector<std::string>{"C:\\", "D:\\Backup (D:)", "E:\\"}));
    EXPECT_EQ(text(IDC_DRIVE_LIST), "C:\\");

    // The entry chosen at start follows its name while nobody changed the field.
    devices->letGo("C:\\");
    ASSERT_TRUE(pumpUntil([&] { return comboEntries()[0] == "C:\\System (C:)"; }));
    EXPECT_EQ(text(IDC_DRIVE_LIST), "C:\\System (C:)");

    // Start while a name is still being read.
    command(IDC_START_STOP);
    EXPECT_EQ(text(IDC_STATUS), "Drive checked at: 09:05:07");
    command(IDC_START_STOP);

    // Typed text and its selection stay as they are.
    HWND combo = dialog->item(IDC_DRIVE_LIST);
    SetWindowTextA(combo, "E:\\Mu");
    SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 3));
    devices->letGo("E:\\");
    ASSERT_TRUE(pumpUntil([&] { return comboEntries()[2] == "E:\\Music (E:)"; }));
    EXPECT_EQ(text(IDC_DRIVE_LIST), "E:\\Mu");
    DWORD start = 0, end = 0;
    SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(devices->reads("E:\\"), 1);
}

// The manifest's dependency as the loader resolved it: without it, or with one
// it refuses, the process gets the old common controls from the system folder
// and buttons without the calls that version 6 added.
TEST(Resources, ProcessRunsWithCommonControls6)
{
    ASSERT_TRUE(controlsReady);
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(comctl, path, MAX_PATH);
    std::string folder = path;
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(folder.find("\\winsxs\\"), std::string::npos) << path;
    EXPECT_NE(folder.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::string::npos) << path;

    HWND button = CreateWindowA("Button", "Start Timer", WS_POPUP | BS_PUSHBUTTON, 0, 0, 80, 20,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(button, nullptr);
    SIZE ideal{};
    EXPECT_TRUE(SendMessageA(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
    EXPECT_GT(ideal.cx, 0);
    DestroyWindow(button);
}

TEST(Resources, AboutItemStringIsTheSharedText)
{
    char text[64] = {};
    LoadStringA(GetModuleHandleA(nullptr), 101, text, sizeof text);
    EXPECT_EQ(std::string(text), common::texts::aboutMenuItem);
}

} // namespace
