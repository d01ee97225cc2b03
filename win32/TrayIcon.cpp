/*
 * Keeps one notification-area icon in step with the shell through Shell_NotifyIconW. Every call
 * sends a structure freshly built by data(), and m_added, set by add(), decides whether later
 * changes and the final removal are sent at all.
 */
#include "TrayIcon.h"

#include <shellapi.h>

#include <algorithm>

#ifndef NOTIFYICON_VERSION_4
#define NOTIFYICON_VERSION_4 4
#endif

namespace {

constexpr UINT kIconId = 1;

template <std::size_t N>
void copyInto(wchar_t (&field)[N], const std::wstring& text)
{
    // Leaves room for the terminator: a 128-unit field takes at most 127 units of text, and the
    // rest is cut.
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.c_str(), n, field);
    field[n] = L'\0';
}

} // namespace

TrayIcon::TrayIcon(HWND window, UINT callbackMessage, HICON icon)
    : m_window(window)
    , m_message(callbackMessage)
    , m_icon(icon)
{
}

TrayIcon::~TrayIcon()
{
    if (m_added) {
        NOTIFYICONDATAW d = data(0);
        Shell_NotifyIconW(NIM_DELETE, &d);
    }
}

NOTIFYICONDATAW TrayIcon::data(UINT flags) const
{
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof d;
    d.hWnd = m_window;
    d.uID = kIconId;
    d.uFlags = flags;
    d.uCallbackMessage = m_message;
    d.hIcon = m_icon;
    copyInto(d.szTip, m_tip);
    return d;
}

bool TrayIcon::add()
{
    // Without NIF_SHOWTIP, version 4 shows no tooltip of the system's.
    NOTIFYICONDATAW d = data(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP);
    m_added = Shell_NotifyIconW(NIM_ADD, &d) != FALSE;
    if (m_added) {
        // The version belongs to the added icon, so it is set again after each successful add.
        d.uVersion = NOTIFYICON_VERSION_4;
        Shell_NotifyIconW(NIM_SETVERSION, &d);
    }
    return m_added;
}

void TrayIcon::setTip(const std::wstring& tip)
{
    // Kept even while no icon is added, so that the next add() carries it.
    m_tip = tip;
    NOTIFYICONDATAW d = data(NIF_TIP | NIF_SHOWTIP);
    if (m_added)
        Shell_NotifyIconW(NIM_MODIFY, &d);
}

void TrayIcon::notify(const std::wstring& title, const std::wstring& text)
{
    NOTIFYICONDATAW d = data(NIF_INFO | NIF_TIP | NIF_SHOWTIP);
    copyInto(d.szInfoTitle, title);
    copyInto(d.szInfo, text);
    d.dwInfoFlags = NIIF_WARNING;
    if (m_added)
        Shell_NotifyIconW(NIM_MODIFY, &d);
}
