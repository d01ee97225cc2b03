#include "RunState.h"

namespace keepalive {

namespace {

const std::string kCheckingText = "Checking drive status...";

} // namespace

bool RunState::startStop(int sliderPosition)
{
    if (!m_bRunning) {
        if (m_probe == ProbeFor::Start)
            return false;
        m_probe = ProbeFor::Start;
        m_startSlider = sliderPosition;
        m_waiting = false;
        return true;
    }
    m_probe = ProbeFor::None;
    m_periodMs = 0;
    m_bRunning = false;
    m_phase = Phase::Stopped;
    m_status = "Stopped...";
    return false;
}

bool RunState::tick(int timerId)
{
    // A tick handled after Stop (it fired before and waited in the queue)
    // belongs to no run.
    if (timerId != KEEPALIVE_TIMER_ID || !m_bRunning || m_probe != ProbeFor::None)
        return false;
    m_probe = ProbeFor::Tick;
    m_waiting = false;
    m_status = kCheckingText;
    return true;
}

void RunState::probeWaiting()
{
    m_waiting = m_probe != ProbeFor::None;
}

bool RunState::probeEnded(const ProbeOutcome& outcome)
{
    const ProbeFor probe = m_probe;
    m_probe = ProbeFor::None;
    m_waiting = false;
    if (probe == ProbeFor::None)
        return false;
    if (outcome.status == ProbeStatus::FileError) {
        // The error box reports it and it changes nothing else; while that
        // box is open, the status box does.
        if (!m_errorBoxOpen) {
            m_errorBoxOpen = true;
            return true;
        }
        m_status = errorLine(outcome);
        return false;
    }
    m_status = outcome.statusText;
    if (probe == ProbeFor::Start) {
        m_periodMs = periodMs(m_startSlider);
        m_bRunning = true;
        m_phase = Phase::Running;
    }
    return false;
}

const std::string& RunState::statusText() const
{
    // Start's probe shows that it waits; a tick's already says so.
    return m_probe == ProbeFor::Start && m_waiting ? kCheckingText : m_status;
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
