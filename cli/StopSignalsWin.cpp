#include "StopSignals.h"

#include <windows.h>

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

} // namespace

StopSignals::StopSignals()
    : m_stop(stopEvent())
    , m_wake(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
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
