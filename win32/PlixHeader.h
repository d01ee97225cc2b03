#pragma once

#include <windows.h>

#include <string>

// The banner across the top of each dialog, painted over a static control of
// the template from the shared layout; the control's own text never shows.
class PlixHeader {
public:
    PlixHeader() = default;
    ~PlixHeader();
    PlixHeader(const PlixHeader&) = delete;
    PlixHeader& operator=(const PlixHeader&) = delete;

    // Takes over the painting of the control.
    void bind(HWND control);
    // Shows at the next paint; asks for none.
    void SetTitle(std::string title) { m_strTitle = std::move(title); }

    // The banner's pixels in `update` of a target of the given client size,
    // through an off-screen surface; WM_PAINT hands in its paint context.
    void paint(HDC target, const RECT& update, SIZE client) const;

private:
    static LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR self);
    void OnPaint(HWND hwnd) const;
    LRESULT titleText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const;

    HWND m_hwnd = nullptr;
    std::string m_strTitle;
};
