/*
 * Adds whole periods, which must be positive, until due passes now: due 10, now 30, period 10
 * gives 40.
 */
#include "NextTurn.h"

namespace keepalive {

std::chrono::steady_clock::time_point nextTurn(std::chrono::steady_clock::time_point due,
                                               std::chrono::steady_clock::time_point now,
                                               std::chrono::steady_clock::duration period)
{
    while (due <= now)
        due += period;
    return due;
}

} // namespace keepalive
