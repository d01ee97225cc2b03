#include "PlixHeader.h"

#include "CommonControls.h"
#include "OffscreenDC.h"

#include "common/BannerLayout.h"

#include <algorithm>
#include <type_traits>

using common::BannerLayout;

namespace {

COLORREF colour(common::Rgb c)
{
    return RGB(c.r, c.g, c.b);
}

RECT rect(const common::Box& box)
{
    return {box.left, box.top, box.right, box.bottom};
}

BOOL DrawGradient(HDC dc, const common::Box& box, common::Rgb top, common::Rgb bottom)
{
    TRIVERTEX vertices[2] = {
        {box.left, box.top, COLOR16(top.r << 8), COLOR16(top.g << 8), COLOR16(top.b << 8), 0},
        {box.right, box.bottom, COLOR16(bottom.r << 8), COLOR16(bottom.g << 8), COLOR16(bottom.b << 8), 0},
    };
    GRADIENT_RECT corners{0, 1};
    // GDI's own entry: msimg32.dll's GradientFill only forwards to it, and
    // msimg32 is no KnownDLL, so importing it would look beside the program.
    return GdiGradientFill(dc, vertices, 2, &corners, 1, GRADIENT_FILL_RECT_V);
}

// A point font as CreatePointFont makes it: the height in pixels at the
// screen's resolution, everything else the default.
HFONT pointFont(HDC dc, int tenths, const char* face)
{
    LOGFONTA font{};
    font.lfHeight = -BannerLayout::fontPixels(GetDeviceCaps(dc, LOGPIXELSY), tenths);
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    return CreateFontIndirectA(&font);
}

void drawLine(HDC dc, const common::Box& box, const char* text)
{
    RECT r = rect(box);
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE);
}

// WM_GETTEXT's answer: as much of the text as fits, ended by a zero.
template<class Char>
LRESULT copyText(const std::basic_string<Char>& text, WPARAM size, LPARAM buffer)
{
    if (size == 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    text.copy(reinterpret_cast<Char*>(buffer), n);
    reinterpret_cast<Char*>(buffer)[n] = Char();
    return LRESULT(n);
}

} // namespace

PlixHeader::~PlixHeader()
{
    if (m_hwnd)
        commonControls::removeWindowSubclass(m_hwnd, subclassProc, 0);
}

void PlixHeader::bind(HWND control)
{
    m_hwnd = control;
    static_assert(std::is_same_v<decltype(&subclassProc), SUBCLASSPROC>); // never cast: see Dialog
    commonControls::setWindowSubclass(control, subclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK PlixHeader::subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR, DWORD_PTR self)
{
    if (message == WM_PAINT) {
        reinterpret_cast<const PlixHeader*>(self)->OnPaint(hwnd);
        return 0;
    }
    // Screen readers name a static control by its text: the title, rather
    // than the template's placeholder that never shows.
    if (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
        return reinterpret_cast<const PlixHeader*>(self)->titleText(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        commonControls::removeWindowSubclass(hwnd, subclassProc, 0);
        reinterpret_cast<PlixHeader*>(self)->m_hwnd = nullptr;
    }
    return commonControls::defSubclassProc(hwnd, message, wParam, lParam);
}

// The title as WM_GETTEXT or WM_GETTEXTLENGTH give it, in the window's character set.
LRESULT PlixHeader::titleText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) const
{
    if (!IsWindowUnicode(hwnd))
        return message == WM_GETTEXTLENGTH ? LRESULT(m_strTitle.size()) : copyText(m_strTitle, wParam, lParam);
    std::wstring wide(std::size_t(MultiByteToWideChar(CP_ACP, 0, m_strTitle.data(), int(m_strTitle.size()), nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, m_strTitle.data(), int(m_strTitle.size()), wide.data(), int(wide.size()));
    return message == WM_GETTEXTLENGTH ? LRESULT(wide.size()) : copyText(wide, wParam, lParam);
}

void PlixHeader::OnPaint(HWND hwnd) const
{
    RECT update;
    if (!GetUpdateRect(hwnd, &update, FALSE))
        return;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    paint(dc, update, {client.right, client.bottom});
    EndPaint(hwnd, &ps);
}

void PlixHeader::paint(HDC target, const RECT& update, SIZE client) const
{
    const OffscreenDC surface(target, &update, false, false);
    HDC dc = surface.dc();
    const BannerLayout layout(client.cx, client.cy);

    DrawGradient(dc, layout.upper, BannerLayout::upperTop, BannerLayout::upperBottom);
    DrawGradient(dc, layout.lower, BannerLayout::lowerTop, BannerLayout::lowerBottom);

    // The surface's default pen draws the line and the dots' outlines, its
    // default brush fills the dots.
    MoveToEx(dc, layout.bottomLine.left, layout.bottomLine.top, nullptr);
    LineTo(dc, layout.bottomLine.right, layout.bottomLine.top);

    if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(131)))
        DrawIcon(dc, layout.iconX, layout.iconY, icon);

    for (const common::Box& dot : layout.dots)
        Ellipse(dc, dot.left, dot.top, dot.right, dot.bottom);

    HFONT makerFont = pointFont(dc, BannerLayout::makerTenths, "Arial Bold");
    HFONT titleFont = pointFont(dc, BannerLayout::titleTenths, "Arial");
    HGDIOBJ previous = SelectObject(dc, makerFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour(BannerLayout::makerColour));
    drawLine(dc, layout.makerText, std::string(BannerLayout::makerLine).c_str());
    SelectObject(dc, titleFont);
    SetTextColor(dc, colour(BannerLayout::titleColour));
    drawLine(dc, layout.titleText, m_strTitle.c_str());
    SelectObject(dc, previous);
    DeleteObject(makerFont);
    DeleteObject(titleFont);
}
