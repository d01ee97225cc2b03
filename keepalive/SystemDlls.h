#pragma once

#include <windows.h>

// Windows looks for a DLL named without a path in the program's own folder
// first, and in the working directory: a download folder or a stick may hold
// a planted one. These keep every load in the system directory.

// Limits the process's DLL search to System32; call it before anything loads
// a DLL.
void useSystemDllsOnly();

// Loads a DLL that is not a KnownDLL from System32 alone (or, for comctl32,
// the version the manifest names); null if it is not there.
HMODULE loadSystemDll(const char* name);

// A function of a loaded DLL, as the type of its declaration (decltype(&F)),
// so that no call goes through a wrong signature; null if it is missing.
template <typename Function>
Function dllFunction(HMODULE dll, const char* name)
{
    // Through void (*)(): the one pointer type a function pointer converts to
    // and from without a warning about its signature.
    return dll ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name))) : nullptr;
}
