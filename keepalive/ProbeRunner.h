#pragma once

#include "Probe.h"
#include "ThreadStart.h"

#include <functional>
#include <memory>
#include <optional>

namespace keepalive {

// Runs one probe at a time on a worker thread, so that a drive that stops
// answering holds up nothing but its own next probe. The caller starts a
// probe, is woken when it has ended, and takes the outcome on its own thread.
// The worker is kept between probes, waiting for the next one, so that a tick
// costs no new thread.
class ProbeRunner {
public:
    using Job = std::function<ProbeOutcome()>;
    // Called on the worker thread once the outcome can be taken. It must only
    // hand the news to the caller's loop (post an event, notify a waiter) and
    // must not call back into the runner.
    using Wake = std::function<void()>;

    explicit ProbeRunner(Wake wake, ThreadStart threadStart = startThread);
    // The worker ends once it is idle: a probe still running is left to
    // finish on its own, its outcome dropped and the wake-up no longer called.
    // Whatever the job uses must outlive it, so jobs capture what they need by value.
    ~ProbeRunner();
    ProbeRunner(const ProbeRunner&) = delete;
    ProbeRunner& operator=(const ProbeRunner&) = delete;

    // Hands job to the worker, started on first use; false, and nothing
    // started, while the previous probe's outcome has not been taken. When no
    // thread can be started, the probe ends at once as one that could not
    // create its file, and the next probe tries again.
    bool start(Job job);

    // A probe was started and its outcome not yet taken.
    bool busy() const { return m_busy; }

    // The ended probe's outcome, once; empty while it still runs or when
    // nothing was started.
    std::optional<ProbeOutcome> take();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    ThreadStart m_threadStart;
    bool m_hasWorker = false;
    bool m_busy = false;
};

} // namespace keepalive
