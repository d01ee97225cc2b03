#pragma once

#include <chrono>

namespace keepalive {

// The first turn after now of a schedule that was due at due: turns missed
// while the program was held up (stopped, suspended, starved) are skipped,
// not made up one after another.
std::chrono::steady_clock::time_point nextTurn(std::chrono::steady_clock::time_point due,
                                               std::chrono::steady_clock::time_point now,
                                               std::chrono::steady_clock::duration period);

} // namespace keepalive
