// The stack protector's canary and what a smashed stack ends with, in place
// of GCC's runtime (libssp): that one draws the canary from a cryptographic
// service provider (CryptAcquireContext), which loads rsaenh, crypt32 and
// bcrypt before the program's first line and keeps them for its life.
// RtlGenRandom (advapi32's SystemFunction036) gives as good a value from a
// DLL every program of ours imports anyway. Defining every symbol of libssp's
// ssp.o keeps that object, and its start-up code, out of the link.
#include "StackGuard.h"

#include <windows.h>

#include <cstdlib>

extern "C" {

// advapi32 exports RtlGenRandom under this name only.
BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

// Not zero before the draw: a zero canary stops no string copy.
std::uintptr_t __stack_chk_guard = stackGuard::kUndrawn;

[[noreturn]] void __stack_chk_fail()
{
    // Nothing of the smashed stack is trusted, the heap included.
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    std::abort();
}

[[noreturn]] void __stack_chk_fail_local()
{
    __stack_chk_fail();
}

// A fortified copy (__memcpy_chk and its kin) that would overrun its buffer.
[[noreturn]] void __chk_fail()
{
    __stack_chk_fail();
}

} // extern "C"

namespace {

// Before main, from the runtime's start-up, which no canary protects; this
// function has none either, as the canary changes under it.
__attribute__((constructor, no_stack_protector)) void drawCanary()
{
    std::uintptr_t canary = 0;
    if (SystemFunction036(&canary, sizeof canary) && canary != 0)
        __stack_chk_guard = canary;
}

} // namespace
