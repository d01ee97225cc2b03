#include "StopSignals.h"

#include <cerrno>
#include <ctime>

namespace {

// Never runs while the signals are blocked; it only replaces an inherited
// "ignore", which would discard them before sigtimedwait could take them.
void notIgnored(int) {}

} // namespace

StopSignals::StopSignals()
{
    struct sigaction action {};
    action.sa_handler = notIgnored;
    sigemptyset(&action.sa_mask);

    sigemptyset(&m_set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A hangup (the terminal closed) stops it as cleanly, unless it runs
        // under nohup, which asked for hangups to be ignored.
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (sig == SIGHUP && old.sa_handler == SIG_IGN)
            continue;
        sigaddset(&m_set, sig);
    }
    sigprocmask(SIG_BLOCK, &m_set, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&m_set, sig) == 1)
            sigaction(sig, &action, nullptr);
}

bool StopSignals::pending() const
{
    sigset_t waiting;
    sigpending(&waiting);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&m_set, sig) == 1 && sigismember(&waiting, sig) == 1)
            return true;
    return false;
}

bool StopSignals::waitUntil(std::chrono::steady_clock::time_point deadline) const
{
    using namespace std::chrono;
    for (;;) {
        const auto left = deadline - steady_clock::now();
        if (left <= steady_clock::duration::zero())
            return pending();
        const auto secs = duration_cast<seconds>(left);
        const timespec timeout{static_cast<std::time_t>(secs.count()),
                               static_cast<long>(duration_cast<nanoseconds>(left - secs).count())};
        if (sigtimedwait(&m_set, nullptr, &timeout) > 0)
            return true;
        // EAGAIN: the time is up, checked again above; EINTR: another signal.
    }
}
