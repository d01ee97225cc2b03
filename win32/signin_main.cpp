// norvane-signin.exe: started by Windows at the user's sign-in, it keeps the
// chosen drives awake from the notification area, without a window.
#include "CommonControls.h"
#include "SignInCompanion.h"
#include "keepalive/SystemDlls.h"

#include "keepalive/ProcessSetup.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace {

// The first instance's window, once it has one: it may still be starting.
HWND firstInstance()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (const HWND window = FindWindowW(SignInCompanion::kWindowClass, nullptr))
            return window;
        if (std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Before anything loads a DLL.
    useSystemDllsOnly();
    // Before anything touches a drive.
    keepalive::quietDriveErrors();
    // One a user, in this session: a second start has the first open its choice.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\NorvaneSignIn");
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        if (const HWND first = firstInstance()) {
            DWORD process = 0;
            GetWindowThreadProcessId(first, &process);
            // Its dialog may then come to the front.
            AllowSetForegroundWindow(process);
            PostMessageW(first, SignInCompanion::WM_OPEN_CHOICE, 0, 0);
        }
        CloseHandle(mutex);
        return 0;
    }
    commonControls::load();
    int code = 1;
    {
        SignInCompanion companion;
        if (companion.create())
            code = companion.run();
    }
    if (mutex)
        CloseHandle(mutex);
    return code;
}
