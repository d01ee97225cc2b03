/*
 * Runs the tray companion on one window and one message loop. create makes the hidden window and
 * the tray icon and starts the drives from the stored choice; run then dispatches until WM_DESTROY
 * posts the quit message. The drive run reports back through posted messages, WM_DRIVE_TOLD and
 * WM_WATCH, so notifications, tip and timer are handled on the window's thread. Menu picks come
 * back as WM_COMMAND, and a confirmed drive choice is loaded from the store again and started.
 * create has to succeed before run is called.
 */
#include "SignInCompanion.h"

#include "ChooseDrivesDialog.h"
#include "RunAtSignIn.h"
#include "WideText.h"

#include "keepalive/Clock.h"
#include "keepalive/CompanionMenu.h"
#include "keepalive/SystemFileSystem.h"
#include "keepalive/VolumeLocator.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>

#ifndef NIN_KEYSELECT
#define NIN_KEYSELECT (WM_USER + 1)
#endif

using namespace keepalive;

namespace {

constexpr int kAppIcon = 131;

constexpr std::size_t kTipLimit = 128; // UTF-16 units with the terminator

} // namespace

SignInCompanion::SignInCompanion(ChoiceStore store)
    : m_store(std::move(store))
{
}

// After a normal exit WM_NCDESTROY has already cleared m_window, and no window is destroyed here.
// Otherwise DestroyWindow sends WM_DESTROY, which stops the drives and resets the icon a second
// time, so both must bear repetition.
SignInCompanion::~SignInCompanion()
{
    stopDrives();
    m_icon.reset();
    if (m_window)
        DestroyWindow(m_window);
}

bool SignInCompanion::create()
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIcon));
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    // A top-level window never shown: a message-only one would not hear the
    // broadcast that the taskbar was made anew.
    m_window = CreateWindowExW(0, kWindowClass, L"Norvane at sign-in", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                               instance, this);
    if (!m_window)
        return false;
    m_taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    const int small = GetSystemMetrics(SM_CXSMICON);
    const HICON icon = HICON(LoadImageW(instance, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON, small, small, LR_SHARED));
    m_icon = std::make_unique<TrayIcon>(m_window, WM_TRAY, icon);
    m_choice = m_store.load();
    startDrives();
    m_icon->add();
    // Posted, so that the modal dialog opens from run's loop and not inside create.
    if (m_choice.drives.empty())
        PostMessageW(m_window, WM_OPEN_CHOICE, 0, 0);
    return true;
}

int SignInCompanion::run()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

LRESULT CALLBACK SignInCompanion::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<SignInCompanion*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here already, because messages sent during CreateWindowExW reach onMessage, which
        // uses m_window, before that call returns.
        self->m_window = window;
    }
    auto* self = reinterpret_cast<SignInCompanion*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE has stored the pointer.
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->onMessage(message, wParam, lParam);
}

LRESULT SignInCompanion::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // RegisterWindowMessageW gives 0 on failure, and WM_NULL is 0 as well; without the second test
    // the WM_NULL that showMenu posts would then add the icon again.
    if (message == m_taskbarCreated && m_taskbarCreated != 0) {
        m_icon->add();
        return 0;
    }
    switch (message) {
    case WM_TRAY:
        switch (LOWORD(lParam)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case WM_CONTEXTMENU:
            showMenu({GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)});
            break;
        default:
            break;
        }
        return 0;
    case WM_DRIVE_TOLD:
        takeTold();
        return 0;
    case WM_WATCH:
    case WM_TIMER:
        watchDrives();
        return 0;
    case WM_OPEN_CHOICE:
        chooseDrives();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kChoose:
            chooseDrives();
            break;
        case kOpenWindow:
            openWindow();
            break;
        case kStopAtSignIn:
            RunAtSignIn().disable();
            DestroyWindow(m_window);
            break;
        case kExit:
            DestroyWindow(m_window);
            break;
        default:
            break;
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(m_window);
        return 0;
    case WM_ENDSESSION:
        // wParam is zero when the session goes on after all, and the drives then keep running.
        // When it does end, the process may be gone before any WM_DESTROY comes.
        if (wParam)
            stopDrives();
        return 0;
    case WM_DESTROY:
        stopDrives();
        m_icon.reset();
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void SignInCompanion::startDrives()
{
    // Copied so that the told and wake callbacks hold the handle and not this: they can post from
    // any thread, and a post to a window already destroyed just fails.
    const HWND window = m_window;
    m_run.start(m_choice, {.fs = std::make_shared<SystemFileSystem>(),
                           .clock = std::make_shared<SystemClock>(),
                           .seen = seenVolumes(),
                           .locator =
                               [](const ChosenVolume& volume) {
                                   return volumeLocator(
                                       volume, [](const std::string& root) { return volumeAt(root); },
                                       [] { return seenVolumes(); });
                               },
                           .told = [window] { PostMessageW(window, WM_DRIVE_TOLD, 0, 0); },
                           .wake = [window] { PostMessageW(window, WM_WATCH, 0, 0); }});
    showTip();
    watchDrives();
}

void SignInCompanion::stopDrives()
{
    m_run.stop();
    if (m_window)
        KillTimer(m_window, kWatchTimer);
}

void SignInCompanion::takeTold()
{
    for (const Notification& n : m_run.take())
        if (m_icon)
            m_icon->notify(wideText(n.title), wideText(n.body));
    showTip();
    // A drive that answered is looked at again at its next turn: the look set
    // when its check began would wake the companion once more for nothing.
    watchDrives();
}

void SignInCompanion::watchDrives()
{
    const auto now = std::chrono::steady_clock::now();
    const auto next = m_run.watch(now);
    if (!m_window || !next)
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - now).count();
    // Reusing the id replaces the pending timer, so at most one is set. A time 5 ms past gives 10
    // ms instead of a huge unsigned value, and a wait of two hours is cut to one, after which
    // watchDrives asks again.
    SetTimer(m_window, kWatchTimer, UINT(std::clamp<long long>(wait, USER_TIMER_MINIMUM, 3600 * 1000)), nullptr);
}

void SignInCompanion::showTip()
{
    if (m_icon)
        m_icon->setTip(wideText(tooltipText(m_run.lines(), kTipLimit)));
}

void SignInCompanion::showMenu(POINT at)
{
    const HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    UINT driveId = kFirstDrive;
    for (const CompanionMenuItem& item : companionMenu(m_run.lines(), "sign-in")) {
        using Command = CompanionMenuItem::Command;
        const bool line = item.command == Command::DriveLine;
        UINT id = 0;
        switch (item.command) {
        case Command::DriveLine: id = driveId++; break;
        case Command::Choose: id = kChoose; break;
        case Command::OpenWindow: id = kOpenWindow; break;
        case Command::StopAtStart: id = kStopAtSignIn; break;
        case Command::Exit: id = kExit; break;
        case Command::Separator: break;
        }
        if (item.command == Command::Separator)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | (line ? MF_GRAYED : 0), id, wideText(item.text).c_str());
    }
    SetMenuDefaultItem(menu, kChoose, FALSE);
    // The menu closes when the user clicks elsewhere only if its window is
    // in front; the posted message lets a second click reach the icon.
    SetForegroundWindow(m_window);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT command = UINT(TrackPopupMenuEx(menu, align | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                               at.y, m_window, nullptr));
    PostMessageW(m_window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    // TPM_RETURNCMD made the call above return the picked id, or 0 when the menu was dismissed.
    // Posting it lets onMessage act after this method has returned, with the menu already
    // destroyed.
    if (command != 0)
        PostMessageW(m_window, WM_COMMAND, command, 0);
}

void SignInCompanion::chooseDrives()
{
    // The dialog has no owner and its modal loop still dispatches the companion's messages, so the
    // tray menu can ask for it again while it is open.
    if (m_choosing) {
        // Brought to the front where it is.
        if (const HWND open = FindWindowW(nullptr, L"Norvane at sign-in: choose drives"))
            SetForegroundWindow(open);
        return;
    }
    m_choosing = true;
    ChooseDrivesDialog dialog(m_choice, seenVolumes(), [this](const Choice& choice) {
        // Starting at sign-in is turned on only after the choice is saved; a failure of either
        // gives the dialog false.
        return m_store.save(choice) && RunAtSignIn().enable(RunAtSignIn::ownProgram());
    });
    const INT_PTR result = dialog.DoModal(nullptr);
    m_choosing = false;
    // Exit can be picked from the tray while the dialog is open, which leaves no window to start
    // the drives for.
    if (result == IDOK && m_window) {
        m_choice = m_store.load();
        startDrives();
    }
}

void SignInCompanion::openWindow()
{
    std::wstring path = RunAtSignIn::ownProgram();
    // Keeps the folder with its backslash: C:\Apps\x.exe has its last one at index 7, so 8
    // characters remain and norvane.exe follows them.
    path.resize(path.find_last_of(L'\\') + 1);
    path += L"norvane.exe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        if (m_icon)
            m_icon->notify(L"Norvane", L"Norvane could not be started from " + path);
        return;
    }
    // Closing the handles does not end the started program; it runs on by itself.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
