#include "GatedVolumeNames.h"
#include "keepalive/VolumeNameLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

using namespace keepalive;

namespace {

constexpr auto kGenerous = std::chrono::seconds(30);

std::chrono::steady_clock::time_point generousDeadline()
{
    return std::chrono::steady_clock::now() + kGenerous;
}

// Runs what may wait on a held device elsewhere: true when it came back in
// the generous while; otherwise the device is let go, and false.
template <typename F>
bool returnsWithoutTheDevice(F what, GatedVolumeNames& devices, const std::string& held)
{
    auto done = std::async(std::launch::async, std::move(what));
    if (done.wait_for(kGenerous) == std::future_status::ready)
        return true;
    devices.letGo(held);
    return false;
}

const VolumeName kMusic{"MUSIC", "exfat"};
const VolumeName kSets{"SETS", "ext4"};

// A device that does not answer holds up no caller and no other device's
// name, is not read twice while it waits, and its name still comes once it answers.
TEST(VolumeNameLookup, ADeviceThatDoesNotAnswerHoldsUpNothing)
{
    auto devices = std::make_shared<GatedVolumeNames>(
        std::map<std::string, VolumeName>{{"/dev/sdb1", kMusic}, {"/dev/sdc1", kSets}});
    devices->hold("/dev/sdb1");
    std::atomic<int> wakes = 0;
    VolumeNameLookup names(devices->source(), [&] { ++wakes; });

    std::optional<VolumeName> first;
    ASSERT_TRUE(returnsWithoutTheDevice([&] { first = names.find("/dev/sdb1"); }, *devices, "/dev/sdb1"));
    EXPECT_EQ(first, std::nullopt) << "nothing until the device answers";
    ASSERT_TRUE(devices->waitUntilHeld("/dev/sdb1"));
    EXPECT_EQ(names.find("/dev/sdc1"), std::nullopt);
    EXPECT_EQ(names.find("/dev/sdz9"), std::nullopt); // no such volume

    // The others come in while the held one waits.
    const auto deadline = generousDeadline();
    while (wakes < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(names.find("/dev/sdc1"), kSets);
    EXPECT_FALSE(names.waitForAll(std::chrono::steady_clock::now()));
    EXPECT_EQ(names.find("/dev/sdb1"), std::nullopt);
    EXPECT_EQ(devices->reads("/dev/sdb1"), 1) << "a read that waits is not started again";

    devices->letGo("/dev/sdb1");
    EXPECT_TRUE(names.waitForAll(generousDeadline()));
    EXPECT_EQ(names.find("/dev/sdb1"), kMusic);
    EXPECT_EQ(names.find("/dev/sdz9"), std::nullopt);
    EXPECT_EQ(wakes, 2) << "one for each name; no news for a device without one";
    EXPECT_EQ(devices->reads("/dev/sdb1"), 1);
    EXPECT_EQ(devices->reads("/dev/sdc1"), 1) << "a name in is not read again";
}

// The lookup goes at once while a read waits (the program can end), and the
// read that answers later wakes nobody.
TEST(VolumeNameLookup, GoesWithoutWaitingForARead)
{
    auto devices = std::make_shared<GatedVolumeNames>(std::map<std::string, VolumeName>{{"/dev/sdb1", kMusic}});
    devices->hold("/dev/sdb1");
    auto wakes = std::make_shared<std::atomic<int>>(0);
    auto names = std::make_unique<VolumeNameLookup>(devices->source(), [wakes] { ++*wakes; });
    names->find("/dev/sdb1");
    ASSERT_TRUE(devices->waitUntilHeld("/dev/sdb1"));
    ASSERT_TRUE(returnsWithoutTheDevice([&] { names.reset(); }, *devices, "/dev/sdb1"));

    // The worker lets go of the source last of all.
    devices->letGo("/dev/sdb1");
    const auto deadline = generousDeadline();
    while (devices.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(devices.use_count(), 1) << "the read ended";
    EXPECT_EQ(*wakes, 0);
}

// Starts the lookup's workers and tells when they have ended, that is when
// what each read gave has been put in or dropped.
class EndingWorkers {
public:
    keepalive::ThreadStart start()
    {
        return [state = m_state](std::function<void()> work) {
            return startThread([state, work = std::move(work)] {
                work();
                const std::lock_guard lock(state->mutex);
                ++state->ended;
                state->changed.notify_all();
            });
        };
    }

    bool waitUntilEnded(int workers)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, kGenerous, [&] { return m_state->ended >= workers; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int ended = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A device gone from the list may hold another volume when it comes back:
// its name is read afresh, and a read begun before is not taken for it.
TEST(VolumeNameLookup, ForgetsNamesNoLongerAskedFor)
{
    auto devices = std::make_shared<GatedVolumeNames>(
        std::map<std::string, VolumeName>{{"/dev/sdb1", kMusic}, {"/dev/sdc1", kSets}});
    EndingWorkers workers;
    VolumeNameLookup names(devices->source(), nullptr, workers.start());
    names.find("/dev/sdb1");
    names.find("/dev/sdc1");
    ASSERT_TRUE(names.waitForAll(generousDeadline()));

    names.forgetUnused(); // a list was filled
    EXPECT_EQ(names.find("/dev/sdc1"), kSets);
    names.forgetUnused(); // the next list had no /dev/sdb1
    EXPECT_EQ(names.find("/dev/sdc1"), kSets);
    EXPECT_EQ(devices->reads("/dev/sdc1"), 1) << "a name still listed is kept";
    EXPECT_EQ(names.find("/dev/sdb1"), std::nullopt) << "read afresh";
    ASSERT_TRUE(names.waitForAll(generousDeadline()));
    EXPECT_EQ(names.find("/dev/sdb1"), kMusic);
    EXPECT_EQ(devices->reads("/dev/sdb1"), 2);

    // The stick is swapped while the read of the old one waits: the old
    // label, come in last, is not taken for the new stick.
    const VolumeName swapped{"DJ SET", "vfat"};
    devices->hold("/dev/sdb1");
    names.forgetUnused();
    names.forgetUnused();
    names.find("/dev/sdb1");
    ASSERT_TRUE(devices->waitUntilHeld("/dev/sdb1"));
    names.forgetUnused();
    names.forgetUnused();
    devices->put("/dev/sdb1", swapped);
    names.find("/dev/sdb1");
    ASSERT_TRUE(devices->waitUntilHeld("/dev/sdb1", 2));
    EXPECT_EQ(devices->reads("/dev/sdb1"), 4);
    devices->letGo("/dev/sdb1", 4);
    ASSERT_TRUE(names.waitForAll(generousDeadline()));
    EXPECT_EQ(names.find("/dev/sdb1"), swapped);
    devices->letGo("/dev/sdb1", 3);
    ASSERT_TRUE(workers.waitUntilEnded(5));
    EXPECT_EQ(names.find("/dev/sdb1"), swapped) << "the old stick's read ended last";
}

// A name whose worker cannot start (no thread to give) is asked again the
// next time, and comes in then.
TEST(VolumeNameLookup, AWorkerThatCannotStartIsTriedAgain)
{
    std::atomic<int> refusals = 1;
    const ThreadStart refusingFirst = [&refusals](std::function<void()> work) {
        if (refusals-- > 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return startThread(std::move(work));
    };
    VolumeNameLookup lookup([](const std::string&) { return std::optional(kMusic); }, nullptr, refusingFirst);
    EXPECT_EQ(lookup.find("/dev/sdb1"), std::nullopt);
    EXPECT_TRUE(lookup.waitForAll(generousDeadline())); // nothing left waiting on it
    EXPECT_EQ(lookup.find("/dev/sdb1"), std::nullopt);  // asked again, on a worker now
    ASSERT_TRUE(lookup.waitForAll(generousDeadline()));
    EXPECT_EQ(lookup.find("/dev/sdb1"), kMusic);
}

} // namespace
