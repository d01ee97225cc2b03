#pragma once

#include "ChoiceStore.h"
#include "TrayIcon.h"

#include "keepalive/CompanionRun.h"

#include <windows.h>

#include <memory>

// norvane-signin.exe's one window, hidden: it keeps the chosen drives awake,
// one DriveWorker a drive, and tells how they do through its icon in the
// notification area.
class SignInCompanion {
public:
    static constexpr const wchar_t* kWindowClass = L"NorvaneSignIn";
    // Posted by a second start: open "Choose drives…".
    static constexpr UINT WM_OPEN_CHOICE = WM_APP + 3;

    explicit SignInCompanion(ChoiceStore store = ChoiceStore());
    ~SignInCompanion();
    SignInCompanion(const SignInCompanion&) = delete;
    SignInCompanion& operator=(const SignInCompanion&) = delete;

    // Makes the window and the icon and starts the drives; false when the
    // window cannot be made.
    bool create();
    // Until "Exit" or WM_CLOSE; the exit code.
    int run();

private:
    static constexpr UINT WM_TRAY = WM_APP + 1;
    static constexpr UINT WM_DRIVE_TOLD = WM_APP + 2;
    static constexpr UINT WM_WATCH = WM_APP + 4;
    static constexpr UINT_PTR kWatchTimer = 1;
    enum Command : UINT {
        kChoose = 100,
        kOpenWindow,
        kStopAtSignIn,
        kExit,
        kFirstDrive = 1000,
    };

    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void startDrives();
    void stopDrives();
    void takeTold();
    void watchDrives();
    void showTip();
    void showMenu(POINT at);
    void chooseDrives();
    void openWindow();

    ChoiceStore m_store;
    Choice m_choice;
    HWND m_window = nullptr;
    UINT m_taskbarCreated = 0;
    std::unique_ptr<TrayIcon> m_icon;
    keepalive::CompanionRun m_run;
    bool m_choosing = false;
};
