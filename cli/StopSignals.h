#pragma once

#include <chrono>
#include <csignal>

// SIGINT, SIGTERM and SIGHUP, held back while a probe runs and taken between probes,
// so a stop never leaves a probe file behind. Kept for the program's life:
// unblocking a pending signal again would end it by that signal.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // A stop signal has arrived and waits to be taken.
    bool pending() const;

    // Sleeps until deadline; true when a stop signal came first.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) const;

private:
    sigset_t m_set{};
};
