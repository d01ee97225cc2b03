#include "SignInCompanion.h"

#include "ChooseDrivesDialog.h"
#include "RunAtSignIn.h"
#include "WideText.h"

#include "keepalive/Clock.h"
#include "keepalive/SystemFileSystem.h"

#include <windowsx.h>

#include <algorithm>
#include <chrono>

#ifndef NIN_KEYSELECT
#define NIN_KEYSELECT (WM_USER + 1)
#endif

using namespace keepalive;

namespace {

constexpr int kAppIcon = 131;

// Where a chosen volume is at each turn: where it was last, if it is still
// there by GUID path and serial; otherwise looked for among all the letters.
// Called from the drive's own thread alone.
DriveTarget::Locate locator(const ChosenVolume& volume)
{
    return [volume, last = std::string()]() mutable -> std::optional<std::string> {
        if (!last.empty())
            if (const std::optional<SeenVolume> v = volumeAt(last);
                v && v->guidPath == volume.guidPath && v->serial == volume.serial)
                return last;
        const std::optional<std::string> found = locateVolume(volume, seenVolumes());
        last = found.value_or("");
        return found;
    };
}

// A menu item shows "&" as the next letter's underline.
std::wstring menuText(const std::string& text)
{
    std::wstring out;
    for (const wchar_t c : wideText(text)) {
        out += c;
        if (c == L'&')
            out += L'&';
    }
    return out;
}

} // namespace

SignInCompanion::SignInCompanion(ChoiceStore store)
    : m_store(std::move(store))
{
}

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
        self->m_window = window;
    }
    auto* self = reinterpret_cast<SignInCompanion*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
    stopDrives();
    ++m_round;
    {
        const std::lock_guard lock(m_inbox->mutex);
        m_inbox->window = m_window;
        m_inbox->told.clear();
    }
    m_lines.clear();
    m_gates.assign(m_choice.drives.size(), NotificationGate());
    const auto fs = std::make_shared<SystemFileSystem>();
    const auto clock = std::make_shared<SystemClock>();
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<SeenVolume> seen = seenVolumes();
    for (std::size_t i = 0; i < m_choice.drives.size(); ++i) {
        const Choice::Drive& chosen = m_choice.drives[i];
        m_lines.push_back(DriveLine{chosen.label, locateVolume(chosen.volume, seen).value_or("")});
        DriveWorker::Run run;
        run.fs = fs;
        run.clock = clock;
        run.report = [inbox = m_inbox, round = m_round, i](std::int64_t reading, const std::string& root,
                                                           const std::string& text, bool checked) {
            const std::lock_guard lock(inbox->mutex);
            inbox->told.push_back({round, i, reading, root, text, checked});
            if (inbox->window)
                PostMessageW(inbox->window, WM_DRIVE_TOLD, 0, 0);
        };
        run.wake = [inbox = m_inbox] {
            const std::lock_guard lock(inbox->mutex);
            if (inbox->window)
                PostMessageW(inbox->window, WM_WATCH, 0, 0);
        };
        run.period = std::chrono::minutes(m_choice.minutes);
        auto target = std::make_unique<DriveTarget>(DriveTarget::onVolume(locator(chosen.volume)));
        m_drives.push_back(std::make_unique<DriveWorker>(std::move(target), run, begin));
    }
    showTip();
    watchDrives();
}

void SignInCompanion::stopDrives()
{
    for (const auto& d : m_drives)
        d->stop();
    m_drives.clear();
    {
        const std::lock_guard lock(m_inbox->mutex);
        m_inbox->window = nullptr;
    }
    if (m_window)
        KillTimer(m_window, kWatchTimer);
}

void SignInCompanion::takeTold()
{
    std::vector<Told> told;
    {
        const std::lock_guard lock(m_inbox->mutex);
        told.swap(m_inbox->told);
    }
    for (const Told& t : told) {
        // A round the choice has since replaced.
        if (t.round != m_round || t.drive >= m_lines.size())
            continue;
        DriveLine& line = m_lines[t.drive];
        line.reading = t.reading;
        line.detail.clear();
        if (!t.root.empty())
            line.root = t.root;
        if (t.checked)
            line.outcome = DriveLine::Outcome::Checked;
        else if (t.root.empty())
            line.outcome = DriveLine::Outcome::NotThere;
        else {
            line.outcome = DriveLine::Outcome::Failed;
            line.detail = t.text;
        }
        if (m_gates[t.drive].take(t.checked) && m_icon)
            m_icon->notify(L"Norvane: " + wideText(line.name()), wideText(line.text()));
    }
    showTip();
}

void SignInCompanion::watchDrives()
{
    const auto now = std::chrono::steady_clock::now();
    auto next = now + std::chrono::hours(1);
    for (const auto& d : m_drives)
        if (const auto at = d->watch(now))
            next = std::min(next, *at);
    if (!m_window)
        return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    SetTimer(m_window, kWatchTimer, UINT(std::clamp<long long>(wait, USER_TIMER_MINIMUM, 3600 * 1000)), nullptr);
}

void SignInCompanion::showTip()
{
    if (m_icon)
        m_icon->setTip(tooltipText(m_lines));
}

void SignInCompanion::showMenu(POINT at)
{
    const HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        AppendMenuW(menu, MF_STRING | MF_GRAYED, kFirstDrive + i, menuText(m_lines[i].text()).c_str());
    if (m_lines.empty())
        AppendMenuW(menu, MF_STRING | MF_GRAYED, kFirstDrive, L"No drives chosen");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kChoose, L"&Choose drives\u2026");
    AppendMenuW(menu, MF_STRING, kOpenWindow, L"&Open Norvane");
    AppendMenuW(menu, MF_STRING, kStopAtSignIn, L"&Stop keeping drives awake at sign-in");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kExit, L"E&xit");
    SetMenuDefaultItem(menu, kChoose, FALSE);
    // The menu closes when the user clicks elsewhere only if its window is
    // in front; the posted message lets a second click reach the icon.
    SetForegroundWindow(m_window);
    const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT command = UINT(TrackPopupMenuEx(menu, align | TPM_BOTTOMALIGN | TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x,
                                               at.y, m_window, nullptr));
    PostMessageW(m_window, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (command != 0)
        PostMessageW(m_window, WM_COMMAND, command, 0);
}

void SignInCompanion::chooseDrives()
{
    if (m_choosing) {
        // Brought to the front where it is.
        if (const HWND open = FindWindowW(nullptr, L"Norvane at sign-in: choose drives"))
            SetForegroundWindow(open);
        return;
    }
    m_choosing = true;
    ChooseDrivesDialog dialog(m_choice, seenVolumes(), [this](const Choice& choice) {
        return m_store.save(choice) && RunAtSignIn().enable(RunAtSignIn::ownProgram());
    });
    const INT_PTR result = dialog.DoModal(nullptr);
    m_choosing = false;
    if (result == IDOK && m_window) {
        m_choice = m_store.load();
        startDrives();
    }
}

void SignInCompanion::openWindow()
{
    std::wstring path = RunAtSignIn::ownProgram();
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
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
