#pragma once

#include <cstdint>
#include <string>

namespace keepalive {

// Local time of seconds since 1970, through strftime into at most 128
// characters; the empty text when the conversion or the formatting fails.
std::string formatLocalTime(std::int64_t seconds, const char* format);

} // namespace keepalive
