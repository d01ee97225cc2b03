#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/types.h>

// SIGINT, SIGTERM and SIGHUP, blocked in every thread and taken by the main
// loop, together with a wake-up that probe threads send it. Kept for the
// program's life: unblocking a pending signal again would end it by that signal.
// Made before any other thread, which inherits the blocked set.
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
    sigset_t m_stop{};
    sigset_t m_all{}; // the stop signals and the wake-up
    pid_t m_pid = 0;
    pid_t m_mainTid = 0; // the thread that made this object
};
