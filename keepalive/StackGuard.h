#pragma once

#include <cstdint>

// The stack protector's runtime of our programs (StackGuardWin.cpp): the canary
// that every protected function checks on its way out.
extern "C" std::uintptr_t __stack_chk_guard;
extern "C" [[noreturn]] void __stack_chk_fail();

namespace stackGuard {

// The canary until the draw before main replaces it.
constexpr std::uintptr_t kUndrawn = std::uintptr_t(0x2f6e6f7276616e65ull);

} // namespace stackGuard
