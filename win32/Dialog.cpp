/*
 * Ties a window to a C++ object. DoModal and Create pass this along as the creation parameter,
 * proc stores it in DWLP_USER at WM_INITDIALOG, and onMessage gets the messages from then on.
 * m_hwnd is set at that point and cleared at WM_NCDESTROY. m_modal is set before the window is
 * made and decides how end and the destructor treat it.
 */
#include "Dialog.h"

#include <type_traits>

Dialog::Dialog(int templateId)
    : m_templateId(templateId)
{
}

Dialog::~Dialog()
{
    // DoModal returns only once its window is gone, so just a window from Create can still be open
    // here.
    if (m_hwnd && !m_modal) {
        // The derived part is gone already: no more messages for it.
        SetWindowLongPtrA(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
}

HINSTANCE Dialog::instance()
{
    return GetModuleHandleA(nullptr);
}

INT_PTR Dialog::DoModal(HWND owner)
{
    // The exact type, calling convention included: a cast would hide a
    // mismatch that only the 32-bit program pays for.
    static_assert(std::is_same_v<decltype(&proc), DLGPROC>);
    m_modal = true;
    return DialogBoxParamA(instance(), MAKEINTRESOURCEA(m_templateId), owner, proc,
                           reinterpret_cast<LPARAM>(this));
}

HWND Dialog::Create(HWND owner)
{
    m_modal = false;
    return CreateDialogParamA(instance(), MAKEINTRESOURCEA(m_templateId), owner, proc,
                              reinterpret_cast<LPARAM>(this));
}

void Dialog::end(INT_PTR result)
{
    // EndDialog stops the modal loop, which then destroys the window. A window from Create has no
    // such loop: it is destroyed directly and result is dropped.
    if (m_modal)
        EndDialog(m_hwnd, result);
    else
        DestroyWindow(m_hwnd);
}

std::string Dialog::itemText(int id) const
{
    return windowText(item(id));
}

void Dialog::setItemText(int id, const std::string& text) const
{
    SetDlgItemTextA(m_hwnd, id, text.c_str());
}

INT_PTR CALLBACK Dialog::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        reinterpret_cast<Dialog*>(lParam)->m_hwnd = hwnd;
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Some messages, WM_SETFONT among them, come before WM_INITDIALOG, when no object is stored
    // yet.
    if (!self)
        return FALSE;
    const INT_PTR handled = self->onMessage(message, wParam, lParam);
    // The window's last message: onMessage has seen it, and clearing both links keeps the
    // destructor off a dead handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
    }
    return handled;
}

std::wstring Dialog::templateName(int id)
{
    // Length 0 gives the resource's own read-only text, unterminated.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance(), TEMPLATE_NAME_BASE + id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::string windowText(HWND hwnd)
{
    std::string text(GetWindowTextLengthA(hwnd), '\0');
    // The length asked for may be larger than the text, so the string is cut to what was copied.
    // The + 1 counts the terminator, which lands on the string's own.
    text.resize(GetWindowTextA(hwnd, text.data(), int(text.size()) + 1));
    return text;
}
