// signin_control COMMAND ARGS: what a test does to norvane-signin.exe from
// another process, the way any program can.
//   define LETTER UNIX-DIR        points a letter at a folder (Wine's mount manager)
//   undefine LETTER WINDOWS-PATH  takes the letter away again
//   wait-window CLASS|-t TITLE    waits until such a top-level window is there
//   wait-gone CLASS               waits until no such window is there
//   choose TEXT MINUTES           selects TEXT alone in "Choose drives…", types
//                                 MINUTES and presses OK, as the controls take them
//   cancel                        presses Cancel in "Choose drives…"
//   close                         WM_CLOSE to the companion, then waits for its end
//   key-select                    what the shell tells an icon of version 4 on Enter
//   menu                          waits until a popup menu is open
//   key CHAR|Escape|Tab           presses and releases the key, as the keyboard does
//   tabs COUNT                    presses Tab COUNT times, each time waiting for the
//                                 focus to move; prints the focused control's ID before
//                                 and after each press
//   balloons TEXT SECONDS         watches the notification area's balloons for SECONDS;
//                                 prints each that came up with TEXT in it
//   icon-gone                     takes the companion's icon out of the notification
//                                 area, as a restarted Explorer has none of it
//   taskbar-created               what Explorer broadcasts once its taskbar is made anew
//   icon-back                     waits until the notification area holds the icon again
//   tray                          whether there is a notification area
//   volume ROOT                   what the system tells of the volume at ROOT
#include "WineDrive.h"

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kDialogTitle = "Norvane at sign-in: choose drives";
constexpr UINT kTrayMessage = WM_APP + 1; // the companion's callback message
constexpr UINT kIconId = 1;

template <typename Find>
auto waitFor(Find find, int seconds = 60)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        if (auto found = find())
            return found;
        if (std::chrono::steady_clock::now() > deadline)
            return decltype(find())();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

HWND companion()
{
    return FindWindowA("NorvaneSignIn", nullptr);
}

LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 30000, &result))
        return -1;
    return LRESULT(result);
}

int fail(const char* what)
{
    std::fprintf(stderr, "signin_control: %s\n", what);
    return 1;
}

HWND dialog()
{
    return waitFor([] { return FindWindowA(nullptr, kDialogTitle); });
}

int choose(const std::string& text, const std::string& minutes)
{
    const HWND dialog = ::dialog();
    if (!dialog)
        return fail("no Choose drives dialog");
    const HWND list = GetDlgItem(dialog, 1101);
    // The list box's strings cross processes: the system copies them.
    const LRESULT at = send(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at < 0) {
        const LRESULT count = send(list, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char item[256] = {};
            if (send(list, LB_GETTEXTLEN, i, 0) < LRESULT(sizeof item))
                send(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item));
            std::fprintf(stderr, "listed: %s\n", item);
        }
        return fail(("no drive listed as " + text).c_str());
    }
    send(list, LB_SETSEL, FALSE, -1);
    send(list, LB_SETSEL, TRUE, at);
    send(GetDlgItem(dialog, 1102), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(minutes.c_str()));
    send(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // Closed once OK took the choice.
    if (!waitFor([dialog] { return !IsWindow(dialog); }, 30)) {
        char problem[256] = {};
        GetDlgItemTextA(dialog, 1104, problem, sizeof problem);
        return fail((std::string("the dialog stayed open: ") + problem).c_str());
    }
    return 0;
}

// The control with the keyboard focus in the dialog's thread, as the
// system holds it; 0 when the focus is nowhere in the dialog.
int focusedId(HWND dialog)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info) || !info.hwndFocus)
        return 0;
    // A control's inner window (an edit inside a list) counts as the control.
    for (HWND w = info.hwndFocus; w && w != dialog; w = GetParent(w))
        if (GetParent(w) == dialog)
            return GetDlgCtrlID(w);
    return 0;
}

bool press(WORD key)
{
    INPUT in[2] = {};
    for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = key;
    }
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    return SendInput(2, in, sizeof(INPUT)) == 2;
}

int tabs(int count)
{
    const HWND d = dialog();
    if (!d)
        return fail("no Choose drives dialog");
    int at = waitFor([d] { return focusedId(d); }, 30);
    std::printf("%d", at);
    for (int i = 0; i < count; ++i) {
        if (!press(VK_TAB))
            return fail("SendInput refused");
        // Moved, or still where it was once the deadline passed.
        const int before = at;
        at = waitFor([d, before] { const int now = focusedId(d); return now != before ? now : 0; }, 30);
        if (!at)
            at = before;
        std::printf(" %d", at);
    }
    std::printf("\n");
    return 0;
}

// The companion's icon as the shell knows it: its window and ID.
NOTIFYICONDATAW iconData(HWND window)
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
}

// Whether the notification area holds the icon: only an icon it holds can be
// changed, and a change of nothing leaves it as it is.
bool iconShown(HWND window)
{
    NOTIFYICONDATAW data = iconData(window);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

struct BalloonSearch {
    std::string text;
    std::string found;
};

BOOL CALLBACK visitBalloon(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<BalloonSearch*>(data);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (!IsWindowVisible(window) || std::strcmp(className, "tooltips_class32") != 0)
        return TRUE;
    // A tooltip gives its tool's text to any program that asks.
    char text[512] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &copied) ||
        std::strstr(text, search->text.c_str()) == nullptr)
        return TRUE;
    search->found = text;
    return FALSE;
}

// Each balloon that comes up naming TEXT, once each time it comes up.
int balloons(const std::string& text, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string shown;
    while (std::chrono::steady_clock::now() < end) {
        BalloonSearch search{text, {}};
        EnumWindows(visitBalloon, reinterpret_cast<LPARAM>(&search));
        if (!search.found.empty() && search.found != shown)
            std::printf("%s\n", search.found.c_str());
        std::fflush(stdout);
        shown = search.found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: signin_control COMMAND ARGS");
    const std::string command = argv[1];
    if (command == "define" && argc == 4)
        return defineWineDrive(argv[2][0], argv[3]) ? 0 : fail("the mount manager refused");
    if (command == "undefine" && argc == 4)
        return removeWineDrive(argv[2][0], argv[3]) ? 0 : fail("the letter stayed");
    if (command == "wait-window" && argc >= 3) {
        const bool byTitle = std::string(argv[2]) == "-t" && argc == 4;
        const char* name = byTitle ? argv[3] : argv[2];
        return waitFor([&] { return byTitle ? FindWindowA(nullptr, name) : FindWindowA(name, nullptr); })
            ? 0
            : fail("no such window");
    }
    if (command == "wait-gone" && argc == 3)
        return waitFor([&] { return !FindWindowA(argv[2], nullptr); }) ? 0 : fail("the window stayed");
    if (command == "choose" && argc == 4)
        return choose(argv[2], argv[3]);
    if (command == "cancel") {
        const HWND dialog = ::dialog();
        if (!dialog)
            return fail("no Choose drives dialog");
        // What the button tells its dialog when pressed.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return waitFor([dialog] { return !IsWindow(dialog); }, 30) ? 0 : fail("the dialog stayed open");
    }
    if (command == "close") {
        const HWND window = companion();
        if (!window)
            return fail("no companion running");
        DWORD id = 0;
        GetWindowThreadProcessId(window, &id);
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        PostMessageA(window, WM_CLOSE, 0, 0);
        const bool ended = process && WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
        if (process)
            CloseHandle(process);
        return ended ? 0 : fail("the companion did not end");
    }
    if (command == "key-select") {
        const HWND window = companion();
        if (!window)
            return fail("no companion running");
        // Version 4: the event in lParam's low word, the icon's id in its high
        // word, the anchor's point in wParam.
        PostMessageA(window, kTrayMessage, MAKEWPARAM(100, 100), MAKELPARAM(NIN_KEYSELECT, kIconId));
        return 0;
    }
    if (command == "key" && argc == 3) {
        // Through the system's keyboard input, to the window in front.
        const std::string key = argv[2];
        const WORD vk = key == "Escape" ? WORD(VK_ESCAPE)
                        : key == "Tab"  ? WORD(VK_TAB)
                                        : WORD(VkKeyScanA(key[0]) & 0xff);
        return press(vk) ? 0 : fail("SendInput refused");
    }
    if (command == "tabs" && argc == 3)
        return tabs(std::atoi(argv[2]));
    if (command == "balloons" && argc == 4)
        return balloons(argv[2], std::atoi(argv[3]));
    if (command == "icon-gone" || command == "taskbar-created" || command == "icon-back") {
        const HWND window = companion();
        if (!window)
            return fail("no companion running");
        if (command == "icon-gone") {
            NOTIFYICONDATAW data = iconData(window);
            return Shell_NotifyIconW(NIM_DELETE, &data) && !iconShown(window) ? 0 : fail("the icon stayed");
        }
        if (command == "taskbar-created") {
            // Broadcast to every top-level window, as Explorer does.
            const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
            return message && PostMessageW(HWND_BROADCAST, message, 0, 0) ? 0 : fail("nothing broadcast");
        }
        return waitFor([window] { return iconShown(window); }, 30) ? 0 : fail("the icon did not come back");
    }
    if (command == "menu")
        return waitFor([] { return FindWindowA("#32768", nullptr); }, 30) ? 0 : fail("no menu opened");
    if (command == "tray") {
        const HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
        if (!tray)
            return fail("no notification area");
        std::printf("Shell_TrayWnd %p\n", static_cast<void*>(tray));
        return 0;
    }
    if (command == "volume" && argc == 3) {
        const std::wstring root(argv[2], argv[2] + std::strlen(argv[2]));
        wchar_t guid[64] = {};
        const BOOL named = GetVolumeNameForVolumeMountPointW(root.c_str(), guid, 64);
        const DWORD nameError = GetLastError();
        DWORD serial = 0;
        const BOOL told = GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
        std::printf("type %u; GUID path %s (%lu): %ls; serial %s (%lu): %08lx\n", GetDriveTypeW(root.c_str()),
                    named ? "read" : "not read", nameError, guid, told ? "read" : "not read", GetLastError(), serial);
        return named && told ? 0 : 1;
    }
    return fail("unknown command");
}
