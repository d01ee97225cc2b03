#include "keepalive/NextTurn.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using keepalive::nextTurn;

// Times in seconds after a turn that was due; the period is a minute.
TEST(NextTurn, MissedTurnsAreSkippedNotMadeUp)
{
    struct Row {
        const char* what;
        int now;
        int next;
    };
    const Row rows[] = {
        {"on time", 0, 60},
        {"a little late", 5, 60},
        {"held up past one turn", 75, 120},
        {"held up past several turns", 200, 240},
        {"held up to exactly a later turn", 120, 180},
    };
    const steady_clock::time_point due{hours(1)};
    for (const Row& row : rows)
        EXPECT_EQ(duration_cast<seconds>(nextTurn(due, due + seconds(row.now), seconds(60)) - due).count(), row.next)
            << row.what;
}

} // namespace
