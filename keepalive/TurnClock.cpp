/*
 * Keeps turns by the steady clock, which changes to the system time do not move.
 */
#include "TurnClock.h"

#include <thread>

namespace keepalive {

TurnClock::time_point SystemTurnClock::now() const
{
    return std::chrono::steady_clock::now();
}

void SystemTurnClock::sleepUntil(time_point due) const
{
    std::this_thread::sleep_until(due);
}

std::shared_ptr<const TurnClock> systemTurnClock()
{
    // Made on the first call, then shared.
    static const auto clock = std::make_shared<const SystemTurnClock>();
    return clock;
}

} // namespace keepalive
