#include "StopSignals.h"

#include <windows.h>

#include <thread>

namespace {

// For the whole process: the control handler runs on a thread of its own and
// may come at any time, also while the program ends.
HANDLE stopEvent()
{
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr); // stays set
    return event;
}

BOOL WINAPI onControl(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(stopEvent());
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Returning would let the system end the process at once; the main
        // loop ends it instead, after its word about a probe file that may stay.
        SetEvent(stopEvent());
        Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

// Sign-out and shut-down as a windowed program learns of them. A program
// that loads user32 (the shell's display names do) is one to the system: its
// console handler gets no CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT, only its
// top-level windows WM_QUERYENDSESSION and WM_ENDSESSION; a message-only
// window gets neither.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE; // nothing to save: the session may end
    case WM_ENDSESSION:
        if (wParam) {
            // As for the console's events: returning would let the system
            // end the process before the main loop has said its word.
            SetEvent(stopEvent());
            Sleep(INFINITE);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A hidden top-level window on a thread of its own, which answers the
// session's messages however long the main thread waits. Once a process:
// like the stop event, it is kept until the program ends.
void watchSession()
{
    static const bool started = [] {
        std::thread([] {
            const HINSTANCE instance = GetModuleHandleW(nullptr);
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = onSessionMessage;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = L"NorvaneCliSession";
            if (!RegisterClassW(&windowClass))
                return;
            if (!CreateWindowExW(0, windowClass.lpszClassName, L"norvane-cli", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, nullptr))
                return;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
        }).detach();
        return true;
    }();
    (void)started;
}

} // namespace

StopSignals::StopSignals()
    : m_stop(stopEvent())
    , m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    watchSession();
    // A process started in a new process group, or by one that ignored
    // Ctrl+C, inherits "ignore Ctrl+C"; the handler would never see it.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
}

StopSignals::Event StopSignals::waitUntil(std::chrono::steady_clock::time_point deadline) const
{
    using namespace std::chrono;
    const HANDLE events[] = {m_stop, m_wake}; // a stop that came wins over a wake-up
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0 ? Event::Stop : Event::Timeout;
        // Rounded up, so that a wait does not end just before its deadline.
        const auto ms = std::min<milliseconds::rep>(ceil<milliseconds>(left).count(), INFINITE - 1);
        switch (WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(ms))) {
        case WAIT_OBJECT_0:
            return Event::Stop;
        case WAIT_OBJECT_0 + 1:
            return Event::Wake;
        case WAIT_TIMEOUT: // looked at again above
            break;
        default: // no wait can be had: ended rather than spun
            return Event::Stop;
        }
    }
}

std::function<void()> StopSignals::waker() const
{
    return [wake = m_wake] { SetEvent(wake); };
}
