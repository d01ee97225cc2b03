#include "DriveWorker.h"

#include "DriveList.h"
#include "NextTurn.h"
#include "Probe.h"

#include <algorithm>
#include <mutex>
#include <system_error>

namespace keepalive {

namespace {

constexpr const char* kNotRespondingText = "Drive not responding";

// The drive's root once the run holds one; before that, what was given.
std::string shownRoot(const DriveTarget& target, const FileSystem& fs)
{
    if (!target.fixedRoot().empty())
        return target.fixedRoot();
    const std::string listed = entryRoot(target.text(), fs.mounts());
    return listed.empty() ? target.text() : listed;
}

// The text the window would show: the status box, or the error box in one
// line; and why a drive was not there, where the run knows.
std::string shownText(const ProbeOutcome& outcome, DriveRoot::Away away)
{
    if (outcome.status == ProbeStatus::FileError)
        return errorLine(outcome);
    if (outcome.status == ProbeStatus::CreateFailed && away == DriveRoot::Away::OtherVolume)
        return kOtherVolumeText;
    if (outcome.status == ProbeStatus::CreateFailed && away == DriveRoot::Away::MountedNowhere)
        return kMountedNowhereText;
    return outcome.statusText;
}

} // namespace

// What the drive's thread and the run's thread both see.
struct DriveWorker::Shared {
    mutable std::mutex mutex;
    std::string root;             // as the lines show it
    Clock::time_point due;        // the next turn, or the running probe's
    Clock::time_point startedAt;  // of the running probe
    std::int64_t reading = 0;     // the running probe's clock reading
    bool busy = false;
    bool reportedSilent = false;  // "Drive not responding" said for the running probe
    bool failed = false;
    bool ended = false;           // with --once
    bool stopped = false;

    // The thread: turn after turn until the run stops, or once.
    static void work(const std::shared_ptr<Shared>& self, const std::shared_ptr<DriveTarget>& target,
                     const Run& run)
    {
        Shared& s = *self;
        for (;;) {
            Clock::time_point due;
            std::int64_t reading = 0;
            {
                std::unique_lock lock(s.mutex);
                due = s.due;
                if (!s.busy) { // the first turn began when the run did
                    lock.unlock();
                    run.turns->sleepUntil(due);
                    lock.lock();
                    s.reading = run.clock->now();
                    s.startedAt = run.turns->now();
                    s.busy = true;
                    s.reportedSilent = false;
                }
                if (s.stopped)
                    return;
                reading = s.reading;
            }
            const DriveRoot drive = target->root(*run.fs);
            const ProbeOutcome outcome = probeRoot(drive, reading, *run.fs);
            const std::string root = shownRoot(*target, *run.fs);
            bool watchedNoMore = false;
            {
                const std::lock_guard lock(s.mutex);
                if (s.stopped)
                    return;
                s.busy = false;
                s.root = root;
                s.failed |= outcome.status != ProbeStatus::Checked;
                run.report(reading, root, shownText(outcome, drive.away), outcome.status == ProbeStatus::Checked);
                // The run's thread stopped watching this drive when it said so.
                watchedNoMore = s.reportedSilent;
                if (run.once)
                    s.ended = true;
                else
                    s.due = nextTurn(due, run.turns->now(), run.period);
            }
            if (run.once || watchedNoMore)
                run.wake();
            if (run.once)
                return;
        }
    }
};

DriveWorker::DriveWorker(std::unique_ptr<DriveTarget> target, const Run& run, Clock::time_point first,
                         const ThreadStart& threadStart)
    : m_shared(std::make_shared<Shared>())
    , m_target(std::move(target))
    , m_run(run)
    , m_threadStart(threadStart)
{
    m_shared->root = shownRoot(*m_target, *m_run.fs);
    start(first);
}

void DriveWorker::start(Clock::time_point due)
{
    {
        // The turn counts as begun now, so that a stop that comes before the
        // thread runs still finds the drive unanswered.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->due = due;
        m_shared->reading = m_run.clock->now();
        m_shared->startedAt = m_run.turns->now();
        m_shared->busy = true;
        m_shared->reportedSilent = false;
    }
    try {
        m_threadStart([shared = m_shared, target = m_target, run = m_run] { Shared::work(shared, target, run); })
            .detach();
        m_started = true;
    } catch (const std::system_error&) {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->busy = false;
        m_shared->failed = true;
        m_run.report(m_run.clock->now(), m_shared->root, kCreateErrorText, false);
        if (m_run.once)
            m_shared->ended = true;
        else
            m_shared->due = nextTurn(due, m_run.turns->now(), m_run.period);
    }
}

std::optional<DriveWorker::Clock::time_point> DriveWorker::watch(Clock::time_point now)
{
    Shared& s = *m_shared;
    if (!m_started) {
        Clock::time_point due;
        bool over = false;
        {
            const std::lock_guard lock(s.mutex);
            due = s.due;
            over = s.ended || s.stopped;
        }
        if (!over && now >= due)
            start(due);
    }
    const std::lock_guard lock(s.mutex);
    if (s.stopped || s.ended)
        return std::nullopt;
    if (!m_started)
        return s.due; // the thread is asked for again at the next turn
    if (s.busy) {
        if (s.reportedSilent)
            return std::nullopt; // the thread wakes the run when it answers
        if (now >= s.startedAt + kNotRespondingAfter) {
            s.reportedSilent = true;
            s.failed = true;
            m_run.report(m_run.clock->now(), s.root, kNotRespondingText, false);
            return std::nullopt;
        }
        return s.startedAt + kNotRespondingAfter;
    }
    // The next turn's probe, looked at once it should have answered; a
    // thread that has not begun it by then is looked at again as long after.
    return std::max(s.due, now) + kNotRespondingAfter;
}

bool DriveWorker::ended() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->ended;
}

bool DriveWorker::anyFailed() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->failed;
}

std::optional<DriveWorker::Left> DriveWorker::stop()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->stopped = true;
    if (!m_shared->busy)
        return std::nullopt;
    return Left{m_shared->root, probeFileName(m_shared->reading)};
}

} // namespace keepalive
