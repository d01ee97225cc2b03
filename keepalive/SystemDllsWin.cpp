#include "SystemDlls.h"

void useSystemDllsOnly()
{
    // Also the DLLs that system DLLs load later on our behalf.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE loadSystemDll(const char* name)
{
    return LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}
