#include "ProbeRunner.h"

#include <condition_variable>
#include <mutex>
#include <system_error>

namespace keepalive {

// Outlives the runner while its worker still runs a probe.
struct ProbeRunner::Shared {
    std::mutex mutex;
    std::condition_variable jobCame;
    std::optional<Job> job;
    std::optional<ProbeOutcome> outcome;
    bool runnerGone = false; // the worker ends once idle
    // A lock of its own, so that the woken caller finds the outcome free to take.
    std::mutex wakeMutex;
    Wake wake; // emptied when the runner goes

    // Stores the outcome and tells the runner's owner.
    void finish(ProbeOutcome result)
    {
        {
            const std::lock_guard lock(mutex);
            outcome = std::move(result);
        }
        // The wake-up runs under its lock, so the runner cannot go while it runs.
        const std::lock_guard lock(wakeMutex);
        if (wake)
            wake();
    }

    void work()
    {
        for (;;) {
            Job next;
            {
                std::unique_lock lock(mutex);
                jobCame.wait(lock, [this] { return job || runnerGone; });
                if (!job)
                    return;
                next = std::move(*job);
                job.reset();
            }
            ProbeOutcome result = next();
            next = nullptr; // what the job holds is let go before anyone is woken
            finish(std::move(result));
        }
    }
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
        const std::lock_guard lock(m_shared->wakeMutex);
        m_shared->wake = nullptr;
    }
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->runnerGone = true;
    }
    m_shared->jobCame.notify_one();
}

bool ProbeRunner::start(Job job)
{
    if (m_busy)
        return false;
    m_busy = true;
    if (!m_hasWorker) {
        try {
            // Never joined: a worker stuck on a drive must not hold up the exit.
            m_threadStart([shared = m_shared] { shared->work(); }).detach();
            m_hasWorker = true;
        } catch (const std::system_error&) {
            // Told like any probe that touched nothing; the next one tries again.
            ProbeOutcome failed;
            failed.statusText = kCreateErrorText;
            m_shared->finish(std::move(failed));
            return true;
        }
    }
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->job = std::move(job);
    }
    m_shared->jobCame.notify_one();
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
