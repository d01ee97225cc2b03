// The floor for the sign-in companion: a hidden window with one icon in the
// notification area and its tooltip, waiting for messages; the same icon
// and manifest, built and linked as norvane-signin.exe is.
#include <windows.h>

#include <shellapi.h>

namespace {

constexpr int kAppIcon = 131;
constexpr UINT kTrayMessage = WM_APP + 1;

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"NorvaneTrayFloor";
    if (!RegisterClassExW(&wc))
        return 1;
    const HWND window = CreateWindowExW(0, wc.lpszClassName, L"Tray floor", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                        nullptr, instance, nullptr);
    if (!window)
        return 1;
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    icon.uCallbackMessage = kTrayMessage;
    const int small = GetSystemMetrics(SM_CXSMICON);
    icon.hIcon = HICON(LoadImageW(instance, MAKEINTRESOURCEW(kAppIcon), IMAGE_ICON, small, small, LR_SHARED));
    lstrcpynW(icon.szTip, L"Tray floor", ARRAYSIZE(icon.szTip));
    if (!Shell_NotifyIconW(NIM_ADD, &icon))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return 0;
}
