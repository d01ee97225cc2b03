#pragma once

#include <cstdint>

namespace keepalive {

// Seconds since 1 January 1970, as the probe reads them once per probe.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now() const = 0;
};

class SystemClock : public Clock {
public:
    std::int64_t now() const override;
};

} // namespace keepalive
