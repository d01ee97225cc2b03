#include "CompanionRun.h"

#include "VolumeNames.h"

namespace keepalive {

namespace {

// A volume known by its UUID is followed as norvane-cli follows UUID=: the
// probe checks the device it found through its own handle, so a stick
// swapped in between is never written. Any other through its locator.
std::unique_ptr<DriveTarget> targetFor(const ChosenVolume& volume, DriveTarget::Locate locate)
{
#ifndef _WIN32
    if (volume.guidPath.starts_with(kUuidPrefix))
        return std::make_unique<DriveTarget>(DriveTarget::byUuid(volume.guidPath.substr(kUuidPrefix.size())));
#else
    (void)volume;
#endif
    return std::make_unique<DriveTarget>(DriveTarget::onVolume(std::move(locate)));
}

} // namespace

CompanionRun::~CompanionRun()
{
    stop();
}

void CompanionRun::start(const Choice& choice, Start start)
{
    stop();
    ++m_round;
    {
        const std::lock_guard lock(m_inbox->mutex);
        m_inbox->told = std::move(start.told);
        m_inbox->wake = std::move(start.wake);
        m_inbox->outcomes.clear();
    }
    const auto begin = DriveWorker::Clock::now();
    std::vector<DriveLine> lines;
    for (std::size_t i = 0; i < choice.drives.size(); ++i) {
        const Choice::Drive& chosen = choice.drives[i];
        lines.push_back(DriveLine{chosen.label, locateVolume(chosen.volume, start.seen).value_or("")});
        DriveWorker::Run run;
        run.fs = start.fs;
        run.clock = start.clock;
        run.report = [inbox = m_inbox, round = m_round, i](std::int64_t reading, const std::string& root,
                                                           const std::string& text, bool checked) {
            // A volume followed by its UUID and mounted nowhere is shown by
            // that name, never a root: the drive is not connected.
            const std::string at = root.starts_with(kUuidPrefix) ? std::string() : root;
            const std::lock_guard lock(inbox->mutex);
            inbox->outcomes.push_back({round, i, reading, at, text, checked});
            if (inbox->told)
                inbox->told();
        };
        run.wake = [inbox = m_inbox] {
            const std::lock_guard lock(inbox->mutex);
            if (inbox->wake)
                inbox->wake();
        };
        run.period = std::chrono::minutes(choice.minutes);
        auto target = targetFor(chosen.volume, start.locator(chosen.volume));
        m_drives.push_back(std::make_unique<DriveWorker>(std::move(target), run, begin));
    }
    m_lines = CompanionDrives(std::move(lines));
}

void CompanionRun::stop()
{
    for (const auto& d : m_drives)
        d->stop();
    m_drives.clear();
    const std::lock_guard lock(m_inbox->mutex);
    m_inbox->told = nullptr;
    m_inbox->wake = nullptr;
}

std::vector<Notification> CompanionRun::take()
{
    std::vector<Told> outcomes;
    {
        const std::lock_guard lock(m_inbox->mutex);
        outcomes.swap(m_inbox->outcomes);
    }
    std::vector<Notification> notifications;
    for (const Told& t : outcomes)
        // Not of a round the choice has since replaced.
        if (t.round == m_round)
            if (auto n = m_lines.take(t.drive, t.reading, t.root, t.text, t.checked))
                notifications.push_back(std::move(*n));
    return notifications;
}

std::optional<DriveWorker::Clock::time_point> CompanionRun::watch(DriveWorker::Clock::time_point now)
{
    if (m_drives.empty())
        return std::nullopt;
    auto next = now + std::chrono::hours(1);
    for (const auto& d : m_drives)
        if (const auto at = d->watch(now))
            next = std::min(next, *at);
    return next;
}

} // namespace keepalive
