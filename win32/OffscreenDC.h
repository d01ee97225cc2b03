#pragma once

#include <windows.h>

// Stands in for a target device context for one paint: drawing goes into a
// memory bitmap over one rectangle of the target, in the target's own
// coordinates, and reaches the target in one BitBlt when the surface ends.
// A printer target is drawn on directly.
class OffscreenDC {
public:
    // rect null: the target's clip box.
    OffscreenDC(HDC target, const RECT* rect, bool copyFirst, bool usePalette);
    ~OffscreenDC();
    OffscreenDC(const OffscreenDC&) = delete;
    OffscreenDC& operator=(const OffscreenDC&) = delete;

    HDC dc() const { return m_hDC; }
    bool buffering() const { return m_bMemDC; }

private:
    bool BuildPalette(HPALETTE& palette) const;

    HDC m_hDC = nullptr;          // the memory context, or the target when printing
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_pOldBitmap = nullptr;
    HDC m_pDC;
    RECT m_rect{};
    bool m_bMemDC;
    bool m_bUsePalette;
};
