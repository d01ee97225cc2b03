#include "RunState.h"

namespace keepalive {

void RunState::startStop(int sliderPosition, const Probe& probe)
{
    if (!m_bRunning) {
        const ProbeOutcome outcome = probe();
        if (outcome.status == ProbeStatus::FileError)
            return; // the error box reported it; nothing else changes
        m_status = outcome.statusText;
        m_periodMs = periodMs(sliderPosition);
        m_bRunning = true;
        m_phase = Phase::Running;
    } else {
        m_periodMs = 0;
        m_bRunning = false;
        m_phase = Phase::Stopped;
        m_status = "Stopped...";
    }
}

void RunState::tick(int timerId, const Probe& probe)
{
    if (timerId != KEEPALIVE_TIMER_ID)
        return;
    m_status = "Checking drive status...";
    const ProbeOutcome outcome = probe();
    if (outcome.status != ProbeStatus::FileError)
        m_status = outcome.statusText;
}

std::string RunState::windowTitle() const
{
    switch (m_phase) {
    case Phase::Idle: break;
    case Phase::Running: return "VORN - Running...";
    case Phase::Stopped: return "VORN - Stopped...";
    }
    return "VORN";
}

std::string RunState::buttonCaption() const
{
    return m_bRunning ? "Stop Timer" : "Start Timer";
}

} // namespace keepalive
