#include "FakeFileSystem.h"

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
