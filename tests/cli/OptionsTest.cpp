/*
 * Runs a table of --interval values through Options::parse, each in both spellings, and compares
 * the result with the row. A row holds either the period expected with an empty error, or none,
 * where the whole error message must match. The default period is checked last, with no option
 * given.
 */
#include "Options.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono;

// What --interval VALUE and --interval=VALUE give: the period, or none when
// the value is refused with the range in the message.
TEST(Options, IntervalTakesWholeMinutesOrSecondsWithAnS)
{
    struct Row {
        const char* value;
        // Held in seconds whatever the unit typed, so "1" and "60s" both expect 60.
        std::optional<seconds> interval;
    };
    // Both units share one range, tested on either side of its ends: 10s and 1800s pass while 9s
    // and 1801s fail, as 30 passes and 31 fails.
    const Row rows[] = {
        {"45s", seconds(45)},
        {"10s", seconds(10)},
        {"9s", std::nullopt},
        {"0s", std::nullopt},
        {"60s", seconds(60)},
        {"1800s", seconds(1800)},
        {"1801s", std::nullopt},
        {"045s", seconds(45)},
        {"1", minutes(1)},
        {"30", minutes(30)},
        {"0", std::nullopt},
        {"31", std::nullopt},
        {"s", std::nullopt},
        {"", std::nullopt},
        {"45 s", std::nullopt},
        {" 45s", std::nullopt},
        {"45ss", std::nullopt},
        {"45S", std::nullopt},
        {"45sec", std::nullopt},
        {"s45", std::nullopt},
        {"1m", std::nullopt},
        {"4.5", std::nullopt},
        {"4.5s", std::nullopt},
        {"+5", std::nullopt},
        {"+45s", std::nullopt},
        {"-10s", std::nullopt},
        {"2147483647", std::nullopt},
        {"4294967341s", std::nullopt}, // 2^32 + 45: 45 once cut to 32 bits
        {"99999999999999999999s", std::nullopt},
    };
    for (const Row& row : rows)
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--interval", row.value, "/"}, {std::string("--interval=") + row.value, "/"}}) {
            const Options o = Options::parse(args);
            const std::string label = ::testing::PrintToString(args);
            if (row.interval) {
                EXPECT_EQ(o.error, "") << label;
                EXPECT_EQ(o.interval, *row.interval) << label;
            } else {
                // The value is quoted exactly as typed, so an empty one ends the message with ''.
                EXPECT_EQ(o.error, "--interval takes whole minutes from 1 to 30, or seconds from 10s to 1800s, not '"
                              + std::string(row.value) + "'")
                    << label;
            }
        }
    EXPECT_EQ(Options::parse({"/"}).interval, minutes(3));
}

} // namespace
