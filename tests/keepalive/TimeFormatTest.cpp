#include "keepalive/TimeFormat.h"

#include <gtest/gtest.h>

#include <limits>

using keepalive::formatLocalTime;

TEST(TimeFormat, LocalTimeThroughStrftime)
{
    EXPECT_EQ(formatLocalTime(1699952707, "%H%M%S"), "090507");
    EXPECT_EQ(formatLocalTime(1699952707, "%H:%M:%S"), "09:05:07");
}

TEST(TimeFormat, FailureGivesTheEmptyText)
{
    // Beyond what the calendar conversion can represent.
    EXPECT_EQ(formatLocalTime(std::numeric_limits<std::int64_t>::max(), "%H%M%S"), "");
    // More than 128 characters do not fit.
    EXPECT_EQ(formatLocalTime(0, std::string(130, 'x').c_str()), "");
    EXPECT_EQ(formatLocalTime(0, std::string(127, 'x').c_str()), std::string(127, 'x'));
}
