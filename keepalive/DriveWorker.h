#pragma once

#include "Clock.h"
#include "DriveTarget.h"
#include "FileSystem.h"
#include "ThreadStart.h"
#include "TurnClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One DRIVE of a run, probed on a thread of its own that is kept for the
// whole run: it sleeps until the drive's turn, probes and prints the line
// itself, so that a tick wakes no other thread. The run's thread only
// watches, waking once a turn to say when a drive has not answered. A probe
// that never returns holds up this drive's later turns and nothing else: the
// thread is never joined.
namespace keepalive {

class DriveWorker {
public:
    using Clock = std::chrono::steady_clock;
    // Tells one outcome (clock reading, drive root, text as it came, control
    // characters and all, and whether the drive was checked); called from
    // either thread, never from both at once.
    using Report = std::function<void(std::int64_t reading, const std::string& root, const std::string& text,
                                      bool checked)>;

    struct Run {
        std::shared_ptr<FileSystem> fs;
        std::shared_ptr<const keepalive::Clock> clock; // the readings the lines show
        std::shared_ptr<const TurnClock> turns = systemTurnClock(); // when each turn comes
        Report report;
        std::function<void()> wake; // wakes the run's thread
        Clock::duration period;
        bool once = false;
    };

    // Starts the thread; its first turn is at first. The target is the
    // thread's from then on.
    DriveWorker(std::unique_ptr<DriveTarget> target, const Run& run, Clock::time_point first,
                const ThreadStart& threadStart = startThread);
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    // Says "Drive not responding" once when the running probe has taken
    // kNotRespondingAfter; gives when to look again, none while nothing is to
    // be watched. Called by the run's thread.
    std::optional<Clock::time_point> watch(Clock::time_point now);

    // With --once: its probe has ended, or it could not run.
    bool ended() const;
    // A probe failed or did not answer.
    bool anyFailed() const;

    // A probe still running when the run stopped: its file may stay there.
    struct Left {
        std::string root;
        std::string file;
    };
    // Ends the run for this drive: nothing more is printed.
    std::optional<Left> stop();

private:
    struct Shared;
    // Starts the thread for the turn at due; a thread the system cannot give
    // is told like a probe that touched nothing, and asked for again at the
    // next turn.
    void start(Clock::time_point due);

    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<DriveTarget> m_target;
    Run m_run;
    ThreadStart m_threadStart;
    bool m_started = false;
};

} // namespace keepalive
