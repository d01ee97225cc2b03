#pragma once

#include "Probe.h"

#include <functional>
#include <string>

namespace keepalive {

inline constexpr int KEEPALIVE_TIMER_ID = 1;

// The keep-alive timer's state and the texts it shows, without widgets.
class RunState {
public:
    enum class Phase { Idle, Running, Stopped };

    static constexpr int kMinMinutes = 1;
    static constexpr int kMaxMinutes = 30;
    static constexpr int kInitialMinutes = 3;
    static constexpr int kMsPerMinute = 60000;

    static int periodMs(int sliderPosition) { return sliderPosition * kMsPerMinute; }

    using Probe = std::function<ProbeOutcome()>;

    // Start when idle or stopped, Stop when running. Start runs the probe
    // first; a probe that ends by a file error leaves everything unchanged.
    void startStop(int sliderPosition, const Probe& probe);

    // A tick of the timer with the given id.
    void tick(int timerId, const Probe& probe);

    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_bRunning; }
    int minutes() const { return m_nMinutes; }
    int timerPeriodMs() const { return m_periodMs; } // 0 when no timer runs

    std::string windowTitle() const;
    std::string buttonCaption() const;
    bool controlsEnabled() const { return !m_bRunning; }
    const std::string& statusText() const { return m_status; }

private:
    int m_nMinutes = kInitialMinutes;
    bool m_bRunning = false;
    Phase m_phase = Phase::Idle;
    int m_periodMs = 0;
    std::string m_status = "Idle";
};

} // namespace keepalive
