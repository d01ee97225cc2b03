/*
 * Formats a time in the local zone, using the conversion calls that fill the caller's own struct.
 */
#include "TimeFormat.h"

#include <ctime>

namespace keepalive {

std::string formatLocalTime(std::int64_t seconds, const char* format)
{
    std::tm local{};
#ifdef _WIN32
    const __time64_t t = seconds;
    if (_localtime64_s(&local, &t) != 0)
        return {};
#else
    const std::time_t t = static_cast<std::time_t>(seconds);
    // Where time_t has 32 bits, 2147483648 does not survive the round trip.
    if (static_cast<std::int64_t>(t) != seconds || localtime_r(&t, &local) == nullptr)
        return {};
#endif
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return std::string(buffer, n);
}

} // namespace keepalive
