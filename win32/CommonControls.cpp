/*
 * Calls comctl32 through function pointers looked up at run time. The first call to a function
 * here loads the DLL by way of library(), and later calls share that one set of pointers. A null
 * pointer makes load and the two subclass calls answer false; defSubclassProc has no such test.
 */
#include "CommonControls.h"

#include "keepalive/SystemDlls.h"

namespace commonControls {

namespace {

struct Library {
    // Declared first because members are initialised in order, and the lookups below read it.
    HMODULE dll = loadSystemDll("comctl32.dll");
    decltype(&InitCommonControls) init = dllFunction<decltype(&InitCommonControls)>(dll, "InitCommonControls");
    decltype(&SetWindowSubclass) setSubclass = dllFunction<decltype(&SetWindowSubclass)>(dll, "SetWindowSubclass");
    decltype(&RemoveWindowSubclass) removeSubclass =
        dllFunction<decltype(&RemoveWindowSubclass)>(dll, "RemoveWindowSubclass");
    decltype(&DefSubclassProc) defProc = dllFunction<decltype(&DefSubclassProc)>(dll, "DefSubclassProc");
};

const Library& library()
{
    // Filled once, even if threads race to it, and the DLL is not freed here, so the pointers stay
    // good.
    static const Library loaded;
    return loaded;
}

} // namespace

bool load()
{
    if (!library().init)
        return false;
    library().init();
    return true;
}

BOOL setWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data)
{
    return library().setSubclass ? library().setSubclass(window, proc, id, data) : FALSE;
}

BOOL removeWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id)
{
    return library().removeSubclass ? library().removeSubclass(window, proc, id) : FALSE;
}

// Only reached from a subclass that setWindowSubclass made, so comctl32 is there.
LRESULT defSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return library().defProc(window, message, wParam, lParam);
}

} // namespace commonControls
