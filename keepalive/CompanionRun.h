#pragma once

#include "Choice.h"
#include "Clock.h"
#include "CompanionDrives.h"
#include "DriveTarget.h"
#include "DriveWorker.h"
#include "FileSystem.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace keepalive {

// A companion's drives at work: one DriveWorker a chosen drive, their
// outcomes handed to the shell's thread and taken into the lines there.
// Each start is a round of its own; what a replaced round still tells is
// dropped.
class CompanionRun {
public:
    struct Start {
        std::shared_ptr<FileSystem> fs;
        std::shared_ptr<const Clock> clock;
        std::vector<SeenVolume> seen; // the volumes there now, for the first lines
        // How each drive's target finds its volume at each turn.
        std::function<DriveTarget::Locate(const ChosenVolume&)> locator;
        // From a drive's thread, under a lock, never after stop(): the
        // shell's thread is to call take(), or watch().
        std::function<void()> told;
        std::function<void()> wake;
    };

    CompanionRun() = default;
    ~CompanionRun();
    CompanionRun(const CompanionRun&) = delete;
    CompanionRun& operator=(const CompanionRun&) = delete;

    void start(const Choice& choice, Start start);
    // Nothing more is told from the drives of this round.
    void stop();

    // What the drives told since: into the lines; gives the notifications to raise.
    std::vector<Notification> take();
    // Says "Drive not responding" for a drive whose probe hangs; when to
    // watch again, none while no drive runs.
    std::optional<DriveWorker::Clock::time_point> watch(DriveWorker::Clock::time_point now);

    const std::vector<DriveLine>& lines() const { return m_lines.lines(); }

private:
    struct Told {
        unsigned round;
        std::size_t drive;
        std::int64_t reading;
        std::string root;
        std::string text;
        bool checked;
    };
    struct Inbox {
        std::mutex mutex;
        std::function<void()> told; // cleared by stop()
        std::function<void()> wake;
        std::vector<Told> outcomes;
    };

    std::shared_ptr<Inbox> m_inbox = std::make_shared<Inbox>();
    unsigned m_round = 0;
    std::vector<std::unique_ptr<DriveWorker>> m_drives;
    CompanionDrives m_lines;
};

} // namespace keepalive
