// The floor for the Windows window: a dialog with one label and one button in
// the dialog font, from a template in memory, built as norvane.exe is.
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

void putText(std::vector<WORD>& t, const wchar_t* text)
{
    do
        t.push_back(static_cast<WORD>(*text));
    while (*text++);
}

template <typename T> void putStruct(std::vector<WORD>& t, const T& value)
{
    static_assert(sizeof(T) % sizeof(WORD) == 0);
    const std::size_t at = t.size();
    t.resize(at + sizeof(T) / sizeof(WORD));
    std::memcpy(t.data() + at, &value, sizeof(T));
}

// Items start on a DWORD boundary; the class is one of the predefined atoms.
void putItem(std::vector<WORD>& t, DWORD style, RECT r, WORD id, WORD atom, const wchar_t* text)
{
    if (t.size() % 2)
        t.push_back(0);
    putStruct(t, DLGITEMTEMPLATE {style | WS_CHILD | WS_VISIBLE, 0, static_cast<short>(r.left),
                                  static_cast<short>(r.top), static_cast<short>(r.right),
                                  static_cast<short>(r.bottom), id});
    t.push_back(0xFFFF);
    t.push_back(atom);
    putText(t, text);
    t.push_back(0); // no creation data
}

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    std::vector<WORD> t;
    putStruct(t, DLGTEMPLATE {DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU
                                  | WS_VISIBLE, 0, 2, 0, 0, 160, 50});
    t.push_back(0); // no menu
    t.push_back(0); // the dialog class
    putText(t, L"Floor");
    t.push_back(8);
    putText(t, L"MS Shell Dlg");
    putItem(t, SS_LEFT, {7, 7, 146, 10}, 0xFFFF, 0x0082, L"Keeps a drive from spinning down.");
    putItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, {55, 28, 50, 14}, IDCANCEL, 0x0080, L"Close");
    return static_cast<int>(DialogBoxIndirectParamW(
        instance, reinterpret_cast<const DLGTEMPLATE*>(t.data()), nullptr, dialogProc, 0));
}
