// The main dialog's controls and nothing else, for the Windows window: the
// same resources (template, bitmaps, icon, manifest with Common Controls 6),
// written by the same generator, and a dialog procedure that does nothing.
// Built and linked as norvane.exe is. What is left between it and norvane.exe
// is the program's own.
#include <windows.h>

#include <commctrl.h>

namespace {

constexpr int kMainDialog = 102;

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The slider's class.
    InitCommonControls();
    return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(kMainDialog), nullptr, dialogProc, 0));
}
