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
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    sigprocmask(SIG_BLOCK, &m_set, nullptr);

    struct sigaction action {};
    action.sa_handler = notIgnored;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignals::pending() const
{
    sigset_t waiting;
    sigpending(&waiting);
    return sigismember(&waiting, SIGINT) == 1 || sigismember(&waiting, SIGTERM) == 1;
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
