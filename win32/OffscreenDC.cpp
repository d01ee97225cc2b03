/*
 * Brackets one paint: the constructor prepares the context the caller draws on, and the destructor
 * copies the result back and frees what was made. m_bMemDC steers both ends, so on a printer
 * nothing is created, copied or released. The target must stay valid until the object ends,
 * because the copy happens then.
 */
#include "OffscreenDC.h"

#include <vector>

OffscreenDC::OffscreenDC(HDC target, const RECT* rect, bool copyFirst, bool usePalette)
    : m_pDC(target)
    , m_bMemDC(GetDeviceCaps(target, TECHNOLOGY) != DT_RASPRINTER)
    , m_bUsePalette(usePalette)
{
    if (!m_bMemDC) {
        m_hDC = target;
        return;
    }
    if (rect)
        m_rect = *rect;
    else
        GetClipBox(target, &m_rect);
    m_hDC = CreateCompatibleDC(target);
    // Compatible with the target, not with the new context's monochrome default.
    m_bitmap = CreateCompatibleBitmap(target, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
    m_pOldBitmap = SelectObject(m_hDC, m_bitmap);
    // Shifts the origin so that callers keep the target's coordinates: with m_rect starting at
    // (40, 10), a pixel drawn at (40, 10) lands at (0, 0) of the bitmap.
    SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
    if (copyFirst)
        BitBlt(m_hDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
               target, m_rect.left, m_rect.top, SRCCOPY);
}

OffscreenDC::~OffscreenDC()
{
    if (!m_bMemDC)
        return; // the target's context is the target's to release
    HPALETTE palette = nullptr;
    HPALETTE oldPalette = nullptr;
    if (m_bUsePalette && BuildPalette(palette)) {
        oldPalette = SelectPalette(m_pDC, palette, FALSE);
        RealizePalette(m_pDC);
    }
    BitBlt(m_pDC, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_hDC,
           m_rect.left, m_rect.top, SRCCOPY);
    if (palette)
        SelectPalette(m_pDC, oldPalette, TRUE);
    // The old bitmap goes back in first, since a bitmap must not be deleted while it is selected
    // into a context.
    SelectObject(m_hDC, m_pOldBitmap);
    if (palette)
        DeleteObject(palette);
    DeleteObject(m_bitmap);
    DeleteDC(m_hDC);
}

bool OffscreenDC::BuildPalette(HPALETTE& palette) const
{
    if (!(GetDeviceCaps(m_hDC, RASTERCAPS) & RC_PALETTE))
        return false;
    constexpr int entries = 236;
    RGBQUAD colours[entries]{};
    GetDIBColorTable(m_hDC, 0, entries, colours);
    std::vector<char> memory(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(memory.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = entries;
    for (int i = 0; i < entries; ++i)
        logical->palPalEntry[i] = {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    palette = CreatePalette(logical);
    return palette != nullptr;
}
