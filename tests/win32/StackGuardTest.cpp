#include "keepalive/StackGuard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Drawn before main, as the programs' own runtime does it.
TEST(StackGuard, TheCanaryIsDrawnBeforeMain)
{
    EXPECT_NE(__stack_chk_guard, stackGuard::kUndrawn);
    EXPECT_NE(__stack_chk_guard, 0u);
}

// A smashed stack ends the process at once, with the code Windows gives it.
TEST(StackGuardDeathTest, ASmashedStackEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(__stack_chk_fail(), testing::ExitedWithCode(int(STATUS_STACK_BUFFER_OVERRUN)), "");
}

} // namespace
