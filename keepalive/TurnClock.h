#pragma once

#include <chrono>
#include <memory>

namespace keepalive {

// The clock a drive's turns are kept by, and the wait until the next one;
// tests put a clock of their own in its place to see every turn without
// waiting for it.
class TurnClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~TurnClock() = default;
    virtual time_point now() const = 0;
    virtual void sleepUntil(time_point due) const = 0;
};

class SystemTurnClock : public TurnClock {
public:
    time_point now() const override;
    void sleepUntil(time_point due) const override;
};

std::shared_ptr<const TurnClock> systemTurnClock();

} // namespace keepalive
