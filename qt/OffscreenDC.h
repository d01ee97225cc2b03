#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

// Stands in for a painter for one paint: drawing lands in a back buffer over
// one rectangle of the target, in the target's own coordinates, and reaches the
// target in a single copy when the surface is destroyed, so nothing flickers.
// Printing targets are drawn on directly.
class OffscreenDC
{
public:
    // pRect null: the target's clip box, or the whole device when it is not clipped.
    // bCopyFirst: start from the target's pixels (only images and pixmaps can be
    // read back; over a widget the buffer starts undefined either way).
    OffscreenDC(QPainter* pDC, const QRect* pRect = nullptr, bool bCopyFirst = false,
                bool bUsePalette = false);
    ~OffscreenDC();

    OffscreenDC(const OffscreenDC&) = delete;
    OffscreenDC& operator=(const OffscreenDC&) = delete;

    QPainter& painter() { return m_bMemDC ? m_memDC : *m_pDC; }
    QPainter* operator->() { return &painter(); }

    // Qt has no palette-based devices, so there is never a palette to build.
    bool BuildPalette() const { return false; }

private:
    QImage m_bitmap;
    QPainter m_memDC;
    QPainter* m_pDC;
    QRect m_rect;
    bool m_bMemDC;
    bool m_bUsePalette; // kept for the caller's intent; see BuildPalette
};
