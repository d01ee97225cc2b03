#pragma once

#include "Probe.h"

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

    // The probe runs elsewhere, so that nothing waits for a drive: when a call
    // below returns true, the caller runs the probe and hands its outcome to
    // probeEnded. One probe at a time.

    // Start when idle or stopped: true, and Start's probe is to run; the run
    // starts once its outcome is in, unless that is a file error. Refused
    // while Start's probe still waits. Stop when running; a tick's probe still
    // waiting is no longer the run's.
    bool startStop(int sliderPosition);

    // A tick of the timer with the given id: true, and the probe is to run.
    // A tick while the previous probe still waits is skipped, and so is one
    // that arrives when no run is on.
    bool tick(int timerId);

    // The probe has been waiting for more than a moment.
    void probeWaiting();

    // The outcome of the probe the last true call asked for. True when the
    // window is to open the error box for it: a file error while no box is
    // open. One that comes while the box is open goes to the status box.
    [[nodiscard]] bool probeEnded(const ProbeOutcome& outcome);

    // The error box probeEnded asked for has been closed.
    void errorBoxClosed() { m_errorBoxOpen = false; }
    bool errorBoxOpen() const { return m_errorBoxOpen; }

    bool probing() const { return m_probe != ProbeFor::None; }

    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_bRunning; }
    int minutes() const { return m_nMinutes; }
    int timerPeriodMs() const { return m_periodMs; } // 0 when no timer runs

    std::string windowTitle() const;
    std::string buttonCaption() const;
    bool controlsEnabled() const { return !m_bRunning; }
    const std::string& statusText() const;

private:
    int m_nMinutes = kInitialMinutes;
    bool m_bRunning = false;
    Phase m_phase = Phase::Idle;
    int m_periodMs = 0;
    std::string m_status = "Idle";

    enum class ProbeFor { None, Start, Tick };
    ProbeFor m_probe = ProbeFor::None;
    int m_startSlider = 0;   // the slider's position when Start was pressed
    bool m_waiting = false;  // the probe has been waiting for more than a moment
    // Ticks go on while the error box is open: one box at a time, not a box
    // in every tick's modal loop.
    bool m_errorBoxOpen = false;
};

} // namespace keepalive
