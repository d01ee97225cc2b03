#include "ProbeRunner.h"

#include <mutex>
#include <system_error>

namespace keepalive {

// Outlives the runner while an abandoned probe still runs.
struct ProbeRunner::Shared {
    std::mutex mutex;
    std::optional<ProbeOutcome> outcome;
    Wake wake; // emptied when the runner goes
};

ProbeRunner::ProbeRunner(Wake wake, ThreadStart threadStart)
    : m_shared(std::make_shared<Shared>())
    , m_threadStart(std::move(threadStart))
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
    const auto ended = [shared = m_shared](ProbeOutcome outcome) {
        // The wake-up runs under the lock, so the runner cannot go while it runs.
        const std::lock_guard lock(shared->mutex);
        shared->outcome = std::move(outcome);
        if (shared->wake)
            shared->wake();
    };
    try {
        m_thread = m_threadStart([ended, job = std::move(job)] { ended(job()); });
    } catch (const std::system_error&) {
        // Told like any probe that touched nothing; the next one tries again.
        ProbeOutcome failed;
        failed.statusText = kCreateErrorText;
        ended(std::move(failed));
    }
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
