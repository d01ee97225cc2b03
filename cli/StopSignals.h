#pragma once

#include <chrono>
#include <functional>
#ifndef _WIN32
#include <csignal>
#include <sys/types.h>
#endif

// SIGINT, SIGTERM and SIGHUP, blocked in every thread and taken by the main
// loop, together with a wake-up that probe threads send it. Kept for the
// program's life: unblocking a pending signal again would end it by that signal.
// Made before any other thread, which inherits the blocked set.
// On Windows the console's control events stand for them: Ctrl+C and
// Ctrl+Break for SIGINT; the console closing, sign-out and shut-down for
// SIGTERM, the last two also as a hidden top-level window's session messages.
class StopSignals {
public:
    enum class Event { Timeout, Wake, Stop };

    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Sleeps until deadline, a stop signal or a wake-up, whichever comes first.
    Event waitUntil(std::chrono::steady_clock::time_point deadline) const;

    // Wakes waitUntil on the thread that made this object; callable from any thread.
    std::function<void()> waker() const;

private:
#ifdef _WIN32
    void* m_stop = nullptr; // event handles: set by the control handler,
    void* m_wake = nullptr; // and by probe threads
#else
    sigset_t m_stop{};
    sigset_t m_all{}; // the stop signals and the wake-up
    pid_t m_pid = 0;
    pid_t m_mainTid = 0; // the thread that made this object
#endif
};
