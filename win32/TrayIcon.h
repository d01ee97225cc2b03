#pragma once

#include <windows.h>

#include <string>

// The program's icon in the notification area, taken away with the object.
// Version 4 of the icon's protocol: the keyboard reaches it (Win+B), and its
// window is told NIN_SELECT, NIN_KEYSELECT and WM_CONTEXTMENU in the low word
// of lParam, the anchor's point in wParam.
class TrayIcon {
public:
    TrayIcon(HWND window, UINT callbackMessage, HICON icon);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon, again too after the taskbar was made anew; false while
    // no notification area takes it.
    bool add();
    void setTip(const std::wstring& tip);
    // A balloon; one replaces the one before it.
    void notify(const std::wstring& title, const std::wstring& text);

private:
    NOTIFYICONDATAW data(UINT flags) const;

    HWND m_window;
    UINT m_message;
    HICON m_icon;
    std::wstring m_tip;
    bool m_added = false;
};
