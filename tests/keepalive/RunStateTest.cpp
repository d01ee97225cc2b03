/*
 * Drives the timer's state machine by hand, with no window or real timer. startStop and tick
 * answer whether a probe is to run; the test then hands the outcome to probeEnded, which answers
 * whether an error box is to open, and errorBoxClosed tells the state that the box is gone. After
 * the events, expectView compares what the user would see with a written-out view. The last test
 * gets its failed outcomes from probeDrive on a fake file system, so the texts it expects are
 * built from real error details.
 */
#include "FakeFileSystem.h"
#include "keepalive/RunState.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace keepalive;

namespace {

// Sets only the status and its text; the other fields keep their defaults, so a FileError made
// here carries no details of what failed.
ProbeOutcome outcome(ProbeStatus status, const char* text)
{
    ProbeOutcome o;
    o.status = status;
    o.statusText = text;
    return o;
}

const ProbeOutcome kChecked = outcome(ProbeStatus::Checked, "Drive checked at: 14:25:30");
const ProbeOutcome kCreateFailed = outcome(ProbeStatus::CreateFailed, "Error creating temp file");
const ProbeOutcome kFileError = outcome(ProbeStatus::FileError, "");

struct View {
    RunState::Phase phase;
    const char* title;
    const char* status;
    const char* caption;
    bool enabled;
    // 0 in the idle and stopped views; while running it is the minutes given at Start times 60000,
    // so 5 minutes give 300000.
    int periodMs;
};

void expectView(const RunState& s, const View& v, const std::string& where)
{
    EXPECT_EQ(s.phase(), v.phase) << where;
    // Checked against the phase rather than a field of its own, so the two answers cannot drift
    // apart.
    EXPECT_EQ(s.isRunning(), v.phase == RunState::Phase::Running) << where;
    EXPECT_EQ(s.windowTitle(), v.title) << where;
    EXPECT_EQ(s.statusText(), v.status) << where;
    EXPECT_EQ(s.buttonCaption(), v.caption) << where;
    EXPECT_EQ(s.controlsEnabled(), v.enabled) << where;
    EXPECT_EQ(s.timerPeriodMs(), v.periodMs) << where;
}

TEST(RunState, StartsIdleAtThreeMinutes)
{
    RunState s;
    EXPECT_EQ(s.minutes(), 3);
    expectView(s, {RunState::Phase::Idle, "VORN", "Idle", "Start Timer", true, 0}, "initial");
    EXPECT_EQ(RunState::periodMs(1), 60000);
    EXPECT_EQ(RunState::periodMs(30), 1800000);
}

struct Step {
    enum Event { StartStop, Tick, OtherTimer } event;
    // Passed on by StartStop alone; a tick ignores it, and the running period stays as it was set
    // at Start.
    int slider;
    // Reaches the state only if the event asked for a probe, so the outcome in a Stop row is never
    // delivered.
    ProbeOutcome probe;
    View after;
    int probes; // probes run by this event
};

TEST(RunState, Transitions)
{
    using P = RunState::Phase;
    // All rows run on one RunState, each starting where the row before left it, so their order
    // matters. A file error keeps Start from starting: the phase stays Idle, or Stopped after an
    // earlier run. A create failure does not, and its run goes on to the next tick.
    const Step steps[] = {
        {Step::OtherTimer, 3, kChecked, {P::Idle, "VORN", "Idle", "Start Timer", true, 0}, 0},
        {Step::Tick, 3, kChecked, {P::Idle, "VORN", "Idle", "Start Timer", true, 0}, 0},
        {Step::StartStop, 3, kFileError, {P::Idle, "VORN", "Idle", "Start Timer", true, 0}, 1},
        {Step::StartStop, 5, kCreateFailed, {P::Running, "VORN - Running...", "Error creating temp file", "Stop Timer", false, 300000}, 1},
        {Step::Tick, 5, kChecked, {P::Running, "VORN - Running...", "Drive checked at: 14:25:30", "Stop Timer", false, 300000}, 1},
        {Step::Tick, 5, kFileError, {P::Running, "VORN - Running...", "Checking drive status...", "Stop Timer", false, 300000}, 1},
        {Step::StartStop, 5, kChecked, {P::Stopped, "VORN - Stopped...", "Stopped...", "Start Timer", true, 0}, 0},
        // A tick that waited in the queue past Stop.
        {Step::Tick, 5, kChecked, {P::Stopped, "VORN - Stopped...", "Stopped...", "Start Timer", true, 0}, 0},
        {Step::StartStop, 30, kFileError, {P::Stopped, "VORN - Stopped...", "Stopped...", "Start Timer", true, 0}, 1},
        {Step::StartStop, 1, kChecked, {P::Running, "VORN - Running...", "Drive checked at: 14:25:30", "Stop Timer", false, 60000}, 1},
    };
    RunState s;
    int n = 0;
    for (const Step& step : steps) {
        const bool asked = step.event == Step::StartStop
            ? s.startStop(step.slider)
            : s.tick(step.event == Step::Tick ? KEEPALIVE_TIMER_ID : 2);
        const int probes = asked ? 1 : 0;
        // Each file error opens the box, which is closed before the next event.
        if (asked && s.probeEnded(step.probe))
            s.errorBoxClosed();
        // Counts from 0, so "step 3" in a failure message is the fourth row, the Start at 5
        // minutes.
        const std::string where = "step " + std::to_string(n++);
        expectView(s, step.after, where);
        EXPECT_EQ(probes, step.probes) << where;
    }
}

// Probes that have not come back yet: nothing else waits for them, nothing
// runs twice, and an outcome that comes after Stop changes nothing.
TEST(RunState, ProbesThatWait)
{
    using P = RunState::Phase;
    const View idle{P::Idle, "VORN", "Idle", "Start Timer", true, 0};
    const View running{P::Running, "VORN - Running...", "Drive checked at: 14:25:30", "Stop Timer", false, 180000};
    const View checking{P::Running, "VORN - Running...", "Checking drive status...", "Stop Timer", false, 180000};
    const View stopped{P::Stopped, "VORN - Stopped...", "Stopped...", "Start Timer", true, 0};
    RunState s;

    // Start only asks for the probe here. The phase stays Idle until the outcome is in, because a
    // file error must leave no run behind.
    ASSERT_TRUE(s.startStop(3));
    EXPECT_FALSE(s.startStop(3)) << "a second Start while Start's probe waits";
    expectView(s, idle, "Start's probe waits");
    // A Start's probe changes the status text only on this call, while a tick's probe shows the
    // checking text at once.
    s.probeWaiting();
    expectView(s, {P::Idle, "VORN", "Checking drive status...", "Start Timer", true, 0}, "Start's probe waits long");
    EXPECT_TRUE(s.probeEnded(kFileError));
    s.errorBoxClosed();
    expectView(s, idle, "Start's probe ended by a file error");

    ASSERT_TRUE(s.startStop(3));
    s.probeWaiting();
    EXPECT_FALSE(s.probeEnded(kChecked));
    expectView(s, running, "Start's probe came back");

    ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID));
    expectView(s, checking, "a tick's probe waits");
    EXPECT_FALSE(s.tick(KEEPALIVE_TIMER_ID)) << "a tick while the probe waits is skipped";
    EXPECT_FALSE(s.probeEnded(kChecked));
    expectView(s, running, "the tick's probe came back");
    EXPECT_FALSE(s.probing());

    ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID));
    s.probeWaiting();
    expectView(s, checking, "a tick's probe waits long");
    // Stop takes effect without waiting for the tick's probe and forgets it, so probing() is false
    // although its outcome is still to come.
    EXPECT_FALSE(s.startStop(3)) << "Stop runs no probe";
    expectView(s, stopped, "stopped while a tick's probe waits");
    EXPECT_FALSE(s.probing());
    // Both late calls belong to the run that was stopped; neither may bring back the checking text
    // or the running view.
    s.probeWaiting();
    EXPECT_FALSE(s.probeEnded(kChecked));
    expectView(s, stopped, "the stopped run's probe came back late");
    EXPECT_TRUE(s.startStop(3)) << "Start after Stop, whatever the old probe does";
}

// Ticks go on while the error box is open: a file error then goes to the
// status box in one line, and the next box may open once this one is closed.
TEST(RunState, OneErrorBoxAtATime)
{
    // The system drive's root, which the fake always has.
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    // The probe below is given 1699952707, which is 09:05:07 UTC, and the name carries that time
    // as 090507.
    const std::string file = root + "VORN-090507.txt";
    struct Row {
        // The key under which the fake file system looks up the call that is to fail.
        const char* op;
        int err;
        std::string line;
    };
    const Row rows[] = {
        {"write", ENOSPC, "Disk full while accessing " + file + "."},
        {"remove", EACCES,
         "Access to " + file + " was denied.  The probe file " + file + " could not be removed and stays on the drive."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.op);
        FakeFileSystem fs;
        fs.failures[row.op] = FakeFileSystem::error(row.err);
        const ProbeOutcome failed = probeDrive(root, 1699952707, fs);
        ASSERT_EQ(failed.status, ProbeStatus::FileError);
        RunState s;
        ASSERT_TRUE(s.startStop(1));
        // The run has to be started by a good probe first, as a file error at Start would leave no
        // run to tick.
        EXPECT_FALSE(s.probeEnded(kChecked));

        ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID));
        EXPECT_TRUE(s.probeEnded(failed)) << "the first failure opens the box";
        EXPECT_TRUE(s.errorBoxOpen());
        // The first failure is told by the box, so the status box keeps the text the tick put
        // there.
        EXPECT_EQ(s.statusText(), "Checking drive status...");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID)) << "ticks go on while the box is open";
            EXPECT_FALSE(s.probeEnded(failed)) << "no box inside the box";
            EXPECT_EQ(s.statusText(), row.line);
        }
        // A good probe replaces the error line but leaves the box open, since only errorBoxClosed
        // ends that state.
        ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID));
        EXPECT_FALSE(s.probeEnded(kChecked));
        EXPECT_EQ(s.statusText(), "Drive checked at: 14:25:30");
        EXPECT_TRUE(s.errorBoxOpen());

        s.errorBoxClosed();
        EXPECT_FALSE(s.errorBoxOpen());
        ASSERT_TRUE(s.tick(KEEPALIVE_TIMER_ID));
        EXPECT_TRUE(s.probeEnded(failed)) << "the next failure opens a box again";
        EXPECT_EQ(s.statusText(), "Checking drive status...");
        expectView(s, {RunState::Phase::Running, "VORN - Running...", "Checking drive status...", "Stop Timer",
                       false, 60000}, "still running");
    }
}

} // namespace
