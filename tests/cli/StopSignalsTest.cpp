#include "StopSignals.h"

#include <gtest/gtest.h>

#include <thread>

void PrintTo(StopSignals::Event event, std::ostream* os)
{
    *os << (event == StopSignals::Event::Stop ? "Stop" : event == StopSignals::Event::Wake ? "Wake" : "Timeout");
}

namespace {

using namespace std::chrono;

// StopSignals blocks its signals and takes over their handlers for good;
// each test gets the process back as it was, nothing left pending.
class StopSignalsTest : public testing::Test {
protected:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};

    void SetUp() override
    {
        pthread_sigmask(SIG_SETMASK, nullptr, &m_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], nullptr, &m_actions[i]);
    }
    void TearDown() override
    {
        sigset_t all;
        sigemptyset(&all);
        for (const int sig : kSignals)
            sigaddset(&all, sig);
        const timespec none{0, 0};
        while (sigtimedwait(&all, nullptr, &none) > 0) {
        }
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &m_actions[i], nullptr);
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }

    // Generous: the waits below end on an event long before it.
    static steady_clock::time_point later() { return steady_clock::now() + seconds(30); }

private:
    sigset_t m_mask{};
    struct sigaction m_actions[std::size(kSignals)] {};
};

// A stop that came before the wait ends it, also when the wait's time is
// already up: the next turn must not start a probe after the user stopped.
TEST_F(StopSignalsTest, AStopThatCameWinsAlsoOverTheDeadline)
{
    const StopSignals stop;
    struct Row {
        const char* what;
        int sig;
        steady_clock::time_point deadline;
        StopSignals::Event event;
    };
    const Row rows[] = {
        {"nothing came, time up", 0, steady_clock::now() - seconds(1), StopSignals::Event::Timeout},
        {"SIGTERM, time up", SIGTERM, steady_clock::now() - seconds(1), StopSignals::Event::Stop},
        {"SIGINT, time up", SIGINT, steady_clock::now(), StopSignals::Event::Stop},
        {"SIGTERM, time left", SIGTERM, later(), StopSignals::Event::Stop},
    };
    for (const Row& row : rows) {
        if (row.sig) {
            ASSERT_EQ(kill(getpid(), row.sig), 0);
        }
        EXPECT_EQ(stop.waitUntil(row.deadline), row.event) << row.what;
    }
}

// A probe thread's wake-up ends the wait, whether it comes before the wait
// begins or during it.
TEST_F(StopSignalsTest, AWakeFromAProbeThreadEndsTheWait)
{
    const StopSignals stop;
    std::thread before(stop.waker());
    before.join();
    ASSERT_EQ(stop.waitUntil(later()), StopSignals::Event::Wake) << "woken before the wait";
    std::thread meanwhile(stop.waker());
    EXPECT_EQ(stop.waitUntil(later()), StopSignals::Event::Wake) << "woken while it waits, or just before";
    meanwhile.join();
}

} // namespace
