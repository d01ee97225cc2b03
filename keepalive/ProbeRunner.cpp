#include "ProbeRunner.h"

#include <mutex>

namespace keepalive {

// Outlives the runner while an abandoned probe still runs.
struct ProbeRunner::Shared {
    std::mutex mutex;
    std::optional<ProbeOutcome> outcome;
    Wake wake; // emptied when the runner goes
};

ProbeRunner::ProbeRunner(Wake wake)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->wake = std::move(wake);
}

ProbeRunner::~ProbeRunner()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->wake = nullptr;
    }
    if (m_thread.joinable())
        m_thread.detach();
}

bool ProbeRunner::start(Job job)
{
    if (m_busy)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // ended already: its outcome was taken
    m_busy = true;
    m_thread = std::thread([shared = m_shared, job = std::move(job)] {
        ProbeOutcome outcome = job();
        // The wake-up runs under the lock, so the runner cannot go while it runs.
        const std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        if (shared->wake)
            shared->wake();
    });
    return true;
}

std::optional<ProbeOutcome> ProbeRunner::take()
{
    std::optional<ProbeOutcome> outcome;
    {
        const std::lock_guard lock(m_shared->mutex);
        outcome.swap(m_shared->outcome);
    }
    if (outcome)
        m_busy = false;
    return outcome;
}

} // namespace keepalive
