#pragma once

#include "keepalive/Clock.h"

#include <cstdint>

// 09:05:07 UTC on 14 November 2023; the tests that show it run with TZ=UTC.
inline constexpr std::int64_t k090507 = 1699952707;

// A clock that reads what the test set.
class SetClock : public keepalive::Clock {
public:
    std::int64_t now() const override { return reading; }
    std::int64_t reading = k090507;
};
