#pragma once

#include <windows.h>

#include <string>

// A dialog built from a numbered template in the program's resources, its
// messages handed to one member. The thin layer the three dialogs share.
class Dialog {
public:
    explicit Dialog(int templateId);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Runs the dialog until it ends; owner is disabled meanwhile.
    INT_PTR DoModal(HWND owner = nullptr);
    // The same window without a loop of its own, for tests that drive it.
    HWND Create(HWND owner = nullptr);

    HWND hwnd() const { return m_hwnd; }
    HWND item(int id) const { return GetDlgItem(m_hwnd, id); }
    std::string itemText(int id) const;
    void setItemText(int id, const std::string& text) const;
    // The accessible name the template gives control id, or "" where it gives none.
    static std::wstring templateName(int id);

    static HINSTANCE instance();

protected:
    // TRUE when handled; FALSE passes the message to the dialog manager.
    virtual INT_PTR onMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    void end(INT_PTR result);

private:
    static INT_PTR CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    HWND m_hwnd = nullptr;
    bool m_modal = false;
};

std::string windowText(HWND hwnd);
