#include "FakeFileSystem.h"
#include "GatedFileSystem.h"

#include "keepalive/DriveWorker.h"
#include "keepalive/Probe.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

using namespace keepalive;
using namespace std::chrono;

namespace {

class FixedClock : public Clock {
public:
    std::int64_t now() const override { return 1700000000; }
};

// The lines a run prints, waited for with a generous deadline.
struct Lines {
    std::mutex mutex;
    std::condition_variable came;
    std::vector<std::string> texts;
    std::vector<bool> checked; // as each line told it

    DriveWorker::Report report()
    {
        return [this](std::int64_t, const std::string&, const std::string& text, bool wasChecked) {
            const std::lock_guard lock(mutex);
            texts.push_back(text);
            checked.push_back(wasChecked);
            came.notify_all();
        };
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return came.wait_for(lock, seconds(60), [&] { return texts.size() >= count; });
    }
    std::vector<std::string> copy()
    {
        const std::lock_guard lock(mutex);
        return texts;
    }
    std::vector<bool> checks()
    {
        const std::lock_guard lock(mutex);
        return checked;
    }
};

// Stands in for a system out of threads (EAGAIN) for its first refusals.
ThreadStart refusingFirst(int refusals)
{
    auto left = std::make_shared<int>(refusals);
    return [left](std::function<void()> work) {
        if ((*left)-- > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(work));
    };
}

// Turns kept by a clock that stands still until a wait moves it to the time
// waited for: a schedule of many minutes runs through at once. The first
// turn needs no wait; the wait before turn turnsToRun + 1 holds until the
// test lets it go.
class SteppedTurnClock : public TurnClock {
public:
    explicit SteppedTurnClock(time_point start, std::size_t turnsToRun)
        : m_now(start)
        , m_turnsToRun(turnsToRun)
    {
    }
    time_point now() const override
    {
        const std::lock_guard lock(m_mutex);
        return m_now;
    }
    void sleepUntil(time_point due) const override
    {
        std::unique_lock lock(m_mutex);
        ++m_waits;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released || m_waits < m_turnsToRun; });
        m_now = std::max(m_now, due);
    }
    // A probe that takes this long.
    void pass(steady_clock::duration d) const
    {
        const std::lock_guard lock(m_mutex);
        m_now += d;
    }
    bool waitUntilHeld() const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, seconds(60), [&] { return m_waits >= m_turnsToRun; });
    }
    void release() const
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable time_point m_now;
    mutable std::size_t m_waits = 0;
    mutable bool m_released = false;
    std::size_t m_turnsToRun;
};

// A drive whose every write takes a while on the turns' clock, noting when
// each probe wrote.
class SlowFileSystem : public FakeFileSystem {
public:
    SlowFileSystem(std::shared_ptr<const SteppedTurnClock> clock, steady_clock::duration takes)
        : m_clock(std::move(clock))
        , m_takes(takes)
    {
    }
    keepalive::FileError write(Handle handle, std::string_view data) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_writes.push_back(m_clock->now());
        }
        m_clock->pass(m_takes);
        return FakeFileSystem::write(handle, data);
    }
    std::vector<TurnClock::time_point> writes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    std::shared_ptr<const SteppedTurnClock> m_clock;
    steady_clock::duration m_takes;
    mutable std::mutex m_mutex;
    std::vector<TurnClock::time_point> m_writes;
};

DriveWorker::Run runOn(const std::shared_ptr<FakeFileSystem>& fs, Lines& lines, bool once)
{
    DriveWorker::Run run;
    run.fs = fs;
    run.clock = std::make_shared<FixedClock>();
    run.report = lines.report();
    run.wake = [] {};
    run.period = milliseconds(20);
    run.once = once;
    return run;
}

} // namespace

// A thread the system cannot give: the turn fails as a probe that touched
// nothing, and the next turn asks again and probes.
TEST(DriveWorker, AThreadNotGivenFailsTheTurnAndIsAskedForAgainAtTheNext)
{
    auto fs = std::make_shared<FakeFileSystem>();
    Lines lines;
    const auto begin = DriveWorker::Clock::now();
    DriveWorker drive(std::make_unique<DriveTarget>("/"), runOn(fs, lines, false), begin, refusingFirst(1));
    ASSERT_EQ(lines.copy(), std::vector<std::string>{kCreateErrorText});
    EXPECT_TRUE(drive.anyFailed());
    EXPECT_TRUE(fs->files().empty());

    // Not yet its turn: nothing is asked, and it says when to look again.
    const std::optional<DriveWorker::Clock::time_point> next = drive.watch(begin);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, begin + milliseconds(20));
    ASSERT_EQ(lines.copy().size(), 1u);

    drive.watch(*next);
    ASSERT_TRUE(lines.waitFor(2));
    EXPECT_TRUE(lines.copy()[1].starts_with("Drive checked at: ")) << lines.copy()[1];
    // The failed turn is told unchecked, the probe that wrote as checked.
    EXPECT_EQ(lines.checks(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(fs->files().empty());
    drive.stop();
}

// With --once the turn that cannot have its thread ends the drive, failed.
TEST(DriveWorker, OnceAThreadNotGivenEndsTheDriveFailed)
{
    auto fs = std::make_shared<FakeFileSystem>();
    Lines lines;
    DriveWorker drive(std::make_unique<DriveTarget>("/"), runOn(fs, lines, true), DriveWorker::Clock::now(),
                      refusingFirst(1));
    EXPECT_TRUE(drive.ended());
    EXPECT_TRUE(drive.anyFailed());
    EXPECT_FALSE(drive.watch(DriveWorker::Clock::now()));
    EXPECT_FALSE(drive.stop());
}

// The drive is written at the run's start and then at every start + k x
// period, neither sooner nor later, whatever its probes take: a probe that
// outlasts a period skips the turn it missed and keeps to the turns after it.
// Times in seconds, the period three minutes.
TEST(DriveWorker, TurnsComeAtStartPlusWholePeriods)
{
    struct Row {
        const char* what;
        int probeTakes;
        std::vector<int> writtenAt;
    };
    const Row rows[] = {
        {"probes that take no time", 0, {0, 180, 360, 540}},
        {"a slow probe shifts no later turn", 45, {0, 180, 360, 540}},
        {"a probe just short of a period", 179, {0, 180, 360, 540}},
        {"a probe longer than a period skips the turn it missed", 270, {0, 360, 720, 1080}},
    };
    const TurnClock::time_point start{hours(1)};
    for (const Row& row : rows) {
        const auto clock = std::make_shared<SteppedTurnClock>(start, row.writtenAt.size());
        const auto fs = std::make_shared<SlowFileSystem>(clock, seconds(row.probeTakes));
        Lines lines;
        DriveWorker::Run run = runOn(fs, lines, false);
        run.turns = clock;
        run.period = minutes(3);
        DriveWorker drive(std::make_unique<DriveTarget>("/"), run, start);
        ASSERT_TRUE(clock->waitUntilHeld()) << row.what;
        std::vector<int> writtenAt;
        for (const TurnClock::time_point t : fs->writes())
            writtenAt.push_back(int(duration_cast<seconds>(t - start).count()));
        EXPECT_EQ(writtenAt, row.writtenAt) << row.what;
        EXPECT_EQ(lines.checks(), std::vector<bool>(row.writtenAt.size(), true)) << row.what;
        drive.stop();
        clock->release();
    }
}

// A drive that has not answered by the time it is looked at is told as not
// responding and counts as failed, also when its probe answers later: with
// --once, norvane-cli then exits 1.
TEST(DriveWorker, ADriveThatDidNotAnswerCountsAsFailed)
{
    for (const bool once : {true, false}) {
        auto fs = std::make_shared<GatedFileSystem>();
        fs->shut();
        Lines lines;
        const auto begin = DriveWorker::Clock::now();
        DriveWorker drive(std::make_unique<DriveTarget>("/"), runOn(fs, lines, once), begin);
        fs->waitUntilHeld();
        EXPECT_FALSE(drive.anyFailed()) << once;
        // Looked at once it should have answered.
        EXPECT_FALSE(drive.watch(DriveWorker::Clock::now() + kNotRespondingAfter)) << once;
        ASSERT_EQ(lines.copy(), std::vector<std::string>{"Drive not responding"}) << once;
        EXPECT_TRUE(drive.anyFailed()) << once;

        fs->open();
        ASSERT_TRUE(lines.waitFor(2)) << once;
        EXPECT_TRUE(lines.copy()[1].starts_with("Drive checked at: ")) << lines.copy()[1];
        EXPECT_TRUE(drive.anyFailed()) << once;
        EXPECT_EQ(drive.ended(), once);
        drive.stop();
    }
}
