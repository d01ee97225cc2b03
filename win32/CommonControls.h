#pragma once

#include <windows.h>

#include <commctrl.h>

// The common controls (version 6, as the manifest asks), loaded at run time
// once the DLL search is limited to System32: imported, comctl32 and what it
// loads would come before the program's first line, from wherever the
// loader looks, the program's folder among them.
namespace commonControls {

// Loads the library and registers its window classes; false if it is missing.
bool load();

BOOL setWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
BOOL removeWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT defSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace commonControls
