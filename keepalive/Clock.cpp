/*
 * Reads the wall clock in whole seconds, so readings can step backwards.
 */
#include "Clock.h"

#include <ctime>

namespace keepalive {

std::int64_t SystemClock::now() const
{
#ifdef _WIN32
    return _time64(nullptr);
#else
    return static_cast<std::int64_t>(std::time(nullptr));
#endif
}

} // namespace keepalive
