#include "GatedFileSystem.h"
#include "keepalive/ProbeRunner.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace keepalive;

namespace {

constexpr std::int64_t k090507 = 1699952707; // 09:05:07 UTC
#ifdef _WIN32
constexpr const char* kDrive = "E:\\";
#else
constexpr const char* kDrive = "/media/dj/MUSIC/ [MUSIC, exfat]";
#endif

// Stands in for the front end's loop: counts wake-ups and where they ran.
struct Waker {
    std::mutex mutex;
    std::condition_variable woken;
    int count = 0;
    std::thread::id lastThread;

    ProbeRunner::Wake wake()
    {
        return [this] {
            const std::lock_guard lock(mutex);
            ++count;
            lastThread = std::this_thread::get_id();
            woken.notify_all();
        };
    }

    void waitFor(int n)
    {
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return count >= n; });
    }
};

std::shared_ptr<GatedFileSystem> gatedDrive()
{
    auto fs = std::make_shared<GatedFileSystem>();
    fs->mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs->volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    fs->shut();
    return fs;
}

ProbeRunner::Job probeJob(std::shared_ptr<FakeFileSystem> fs)
{
    return [fs] { return probeDrive(kDrive, k090507, *fs); };
}

TEST(ProbeRunner, HandsTheOutcomeBackAndRefusesASecondProbeWhileBusy)
{
    const auto fs = gatedDrive();
    Waker waker;
    ProbeRunner runner(waker.wake());

    EXPECT_FALSE(runner.busy());
    EXPECT_FALSE(runner.take()) << "nothing was started";
    ASSERT_TRUE(runner.start(probeJob(fs)));
    fs->waitUntilHeld();

    // Held at the write: nothing to take, and no second probe of this drive.
    EXPECT_TRUE(runner.busy());
    EXPECT_FALSE(runner.take());
    int secondRan = 0;
    EXPECT_FALSE(runner.start([&] { ++secondRan; return ProbeOutcome{}; }));

    fs->open();
    waker.waitFor(1);
    EXPECT_NE(waker.lastThread, std::this_thread::get_id()) << "the probe ran on the caller's thread";
    // Ended, but busy until the caller has taken the outcome on its thread.
    EXPECT_TRUE(runner.busy());
    const std::optional<ProbeOutcome> outcome = runner.take();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, ProbeStatus::Checked);
    EXPECT_EQ(outcome->statusText, "Drive checked at: 09:05:07");
    EXPECT_FALSE(runner.busy());
    EXPECT_FALSE(runner.take()) << "an outcome is taken once";
    EXPECT_EQ(secondRan, 0);
    EXPECT_EQ(fs->calls().size(), 4u) << "one probe: open, write, close, remove";
    EXPECT_TRUE(fs->files().empty());

    // Free again: the next probe runs.
    ASSERT_TRUE(runner.start(probeJob(std::make_shared<FakeFileSystem>())));
    waker.waitFor(2);
    ASSERT_TRUE(runner.take());
}

TEST(ProbeRunner, AHeldDriveDoesNotHoldAnother)
{
    const auto held = gatedDrive();
    const auto healthy = std::make_shared<FakeFileSystem>();
    healthy->mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    healthy->volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    Waker waker;
    ProbeRunner heldRunner(waker.wake());
    ProbeRunner healthyRunner(waker.wake());

    ASSERT_TRUE(heldRunner.start(probeJob(held)));
    held->waitUntilHeld();
    ASSERT_TRUE(healthyRunner.start(probeJob(healthy)));
    waker.waitFor(1);
    const std::optional<ProbeOutcome> outcome = healthyRunner.take();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, ProbeStatus::Checked);
    EXPECT_FALSE(heldRunner.take());

    held->open();
    waker.waitFor(2);
    EXPECT_TRUE(heldRunner.take());
}

TEST(ProbeRunner, AProbeLeftRunningFinishesAndCleansUpWithoutWakingAnyone)
{
    const auto fs = gatedDrive();
    Waker waker;
    {
        ProbeRunner runner(waker.wake());
        ASSERT_TRUE(runner.start(probeJob(fs)));
        fs->waitUntilHeld();
    } // the runner goes while its probe is held

    fs->open();
    // The job holds the file system until the worker has stored its outcome
    // and ended.
    while (fs.use_count() > 1)
        std::this_thread::yield();
    const std::lock_guard lock(waker.mutex);
    EXPECT_EQ(waker.count, 0);
    EXPECT_TRUE(fs->files().empty()) << "the probe removed its file";
}

// Stands in for a system out of threads (EAGAIN) for its first refusals.
ThreadStart refusingFirst(int refusals)
{
    auto left = std::make_shared<int>(refusals);
    return [left](std::function<void()> work) {
        if ((*left)-- > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return startThread(std::move(work));
    };
}

// A probe whose thread cannot start is told like one that touched nothing,
// through the same wake-up, and the next probe runs.
TEST(ProbeRunner, AThreadThatCannotStartIsAFailedProbeAndTheNextOneRuns)
{
    Waker waker;
    auto fs = std::make_shared<FakeFileSystem>();
    fs->mountTable.push_back({"/media/dj/MUSIC", "/dev/sdb1", "exfat"});
    fs->volumes["/dev/sdb1"] = {"MUSIC", "exfat"};
    ProbeRunner runner(waker.wake(), refusingFirst(1));

    ASSERT_TRUE(runner.start(probeJob(fs)));
    waker.waitFor(1);
    const std::optional<ProbeOutcome> refused = runner.take();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, ProbeStatus::CreateFailed);
    EXPECT_EQ(refused->statusText, "Error creating temp file");
    EXPECT_FALSE(runner.busy());
    EXPECT_TRUE(fs->calls().empty());

    ASSERT_TRUE(runner.start(probeJob(fs)));
    waker.waitFor(2);
    const std::optional<ProbeOutcome> next = runner.take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, ProbeStatus::Checked);
}

// Counts the workers started and those that have ended.
struct Workers {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int ended = 0;

    ThreadStart start()
    {
        return [this](std::function<void()> work) {
            {
                const std::lock_guard lock(mutex);
                ++started;
            }
            return startThread([this, work = std::move(work)] {
                work();
                const std::lock_guard lock(mutex);
                ++ended;
                changed.notify_all();
            });
        };
    }

    bool waitForEnded(int n)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return ended >= n; });
    }
};

// Probe after probe runs on one worker, kept waiting between them; it ends
// once its runner goes.
TEST(ProbeRunner, OneWorkerRunsProbeAfterProbeAndEndsWithItsRunner)
{
    Workers workers;
    Waker waker;
    std::thread::id firstWorker;
    {
        ProbeRunner runner(waker.wake(), workers.start());
        for (int probe = 1; probe <= 3; ++probe) {
            ASSERT_TRUE(runner.start(probeJob(std::make_shared<FakeFileSystem>())));
            waker.waitFor(probe);
            ASSERT_TRUE(runner.take()) << probe;
            const std::lock_guard lock(waker.mutex);
            if (probe == 1)
                firstWorker = waker.lastThread;
            EXPECT_EQ(waker.lastThread, firstWorker) << probe;
        }
        EXPECT_EQ(workers.started, 1);
    }
    EXPECT_TRUE(workers.waitForEnded(1)) << "the idle worker outlives its runner";
}

// A worker held on a drive holds up neither its runner's end nor the next
// runner, whose own worker runs; the held one ends once its probe does.
TEST(ProbeRunner, AWorkerHeldOnADriveIsLeftAndANewRunnerGetsItsOwn)
{
    const auto held = gatedDrive();
    Workers workers;
    Waker waker;
    auto runner = std::make_unique<ProbeRunner>(waker.wake(), workers.start());
    ASSERT_TRUE(runner->start(probeJob(held)));
    held->waitUntilHeld();
    runner = std::make_unique<ProbeRunner>(waker.wake(), workers.start()); // as the window's Stop does

    ASSERT_TRUE(runner->start(probeJob(std::make_shared<FakeFileSystem>())));
    waker.waitFor(1);
    ASSERT_TRUE(runner->take());
    EXPECT_EQ(workers.started, 2);
    EXPECT_EQ(workers.ended, 0);

    held->open();
    EXPECT_TRUE(workers.waitForEnded(1)) << "the held worker did not end after its probe";
    runner.reset();
    EXPECT_TRUE(workers.waitForEnded(2));
    const std::lock_guard lock(waker.mutex);
    EXPECT_EQ(waker.count, 1) << "the left probe's outcome woke someone";
}

} // namespace
