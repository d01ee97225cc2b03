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
//   key CHAR|Escape               presses and releases the key, as the keyboard does
//   tray                          whether there is a notification area
//   volume ROOT                   what the system tells of the volume at ROOT
#include "WineDrive.h"

#include <windows.h>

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

int choose(const std::string& text, const std::string& minutes)
{
    const HWND dialog = waitFor([] { return FindWindowA(nullptr, kDialogTitle); });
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
        const HWND dialog = waitFor([] { return FindWindowA(nullptr, kDialogTitle); });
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
        INPUT press[2] = {};
        for (INPUT& in : press) {
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = std::string(argv[2]) == "Escape" ? WORD(VK_ESCAPE) : WORD(VkKeyScanA(argv[2][0]) & 0xff);
        }
        press[1].ki.dwFlags = KEYEVENTF_KEYUP;
        return SendInput(2, press, sizeof(INPUT)) == 2 ? 0 : fail("SendInput refused");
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
