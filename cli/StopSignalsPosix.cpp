#include "StopSignals.h"

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Sent by probe threads when an outcome is ready.
constexpr int kWakeSignal = SIGUSR1;

// Never runs while the signals are blocked; it only replaces an inherited
// "ignore", which would discard them before sigtimedwait could take them.
void notIgnored(int) {}

} // namespace

StopSignals::StopSignals()
    : m_pid(getpid())
    , m_mainTid(gettid())
{
    struct sigaction action {};
    action.sa_handler = notIgnored;
    sigemptyset(&action.sa_mask);

    sigemptyset(&m_stop);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A hangup (the terminal closed) stops it as cleanly, unless it runs
        // under nohup, which asked for hangups to be ignored.
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (sig == SIGHUP && old.sa_handler == SIG_IGN)
            continue;
        sigaddset(&m_stop, sig);
    }
    m_all = m_stop;
    sigaddset(&m_all, kWakeSignal);
    sigprocmask(SIG_BLOCK, &m_all, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, kWakeSignal})
        if (sigismember(&m_all, sig) == 1)
            sigaction(sig, &action, nullptr);
}

StopSignals::Event StopSignals::waitUntil(std::chrono::steady_clock::time_point deadline) const
{
    using namespace std::chrono;
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero()) {
            // Time is up; a stop that came meanwhile still wins.
            const timespec now{0, 0};
            const int sig = sigtimedwait(&m_stop, nullptr, &now);
            return sig > 0 ? Event::Stop : Event::Timeout;
        }
        const auto secs = duration_cast<seconds>(left);
        const timespec timeout{static_cast<std::time_t>(secs.count()),
                               static_cast<long>(duration_cast<nanoseconds>(left - secs).count())};
        const int sig = sigtimedwait(&m_all, nullptr, &timeout);
        if (sig == kWakeSignal)
            return Event::Wake;
        if (sig > 0)
            return Event::Stop;
        // EAGAIN: the time is up, and no stop came meanwhile; EINTR: another
        // signal, or a wait cut short: waited again.
        if (errno == EAGAIN && steady_clock::now() >= deadline)
            return Event::Timeout;
    }
}

std::function<void()> StopSignals::waker() const
{
    // One system call: pthread_kill would also mask signals and ask for the pid.
    return [pid = m_pid, tid = m_mainTid] { syscall(SYS_tgkill, pid, tid, kWakeSignal); };
}
