#include "RichEdit.h"

#include "keepalive/SystemDlls.h"

namespace richEdit {

bool load()
{
    // Kept for the process's life: its window class goes with it.
    static const HMODULE dll = loadSystemDll("riched20.dll");
    return dll != nullptr;
}

} // namespace richEdit
