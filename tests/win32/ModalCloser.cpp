/*
 * Polls the calling thread's windows from a 20 ms timer, so it keeps running inside a modal
 * dialog's own message loop. Each visible window owned by the given owner is recorded and then
 * told to cancel. The timer callback carries no context, so it finds the object through one
 * file-level pointer, which serves a single live instance.
 */
#include "ModalCloser.h"

#include <type_traits>

namespace {
ModalCloser* active = nullptr;
}

ModalCloser::ModalCloser(HWND owner)
    : m_owner(owner)
    , m_timer(SetTimer(nullptr, 0, 20, check))
{
    // The exact callback types, calling convention included.
    static_assert(std::is_same_v<decltype(&check), TIMERPROC>);
    static_assert(std::is_same_v<decltype(&visit), WNDENUMPROC>);
    active = this;
}

ModalCloser::~ModalCloser()
{
    KillTimer(nullptr, m_timer);
    active = nullptr;
}

void CALLBACK ModalCloser::check(HWND, UINT, UINT_PTR, DWORD)
{
    if (active)
        EnumThreadWindows(GetCurrentThreadId(), visit, reinterpret_cast<LPARAM>(active));
}

BOOL CALLBACK ModalCloser::visit(HWND window, LPARAM self)
{
    auto* closer = reinterpret_cast<ModalCloser*>(self);
    if (window == closer->m_owner || GetWindow(window, GW_OWNER) != closer->m_owner || !IsWindowVisible(window))
        return TRUE;
    Seen seen;
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    seen.title = title;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        seen.controls.push_back(GetDlgCtrlID(child));
    seen.ownerDisabled = !IsWindowEnabled(closer->m_owner);
    closer->seen.push_back(seen);
    // Posted, so the enumeration goes on without waiting for the dialog. One still visible at a
    // later tick is recorded again.
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}
