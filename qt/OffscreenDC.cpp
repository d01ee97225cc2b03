/*
 * The constructor picks the buffer's area, format and scale, and the destructor copies it to the
 * target. The target painter must therefore stay active until this object is gone.
 */
#include "OffscreenDC.h"

#include <QPagedPaintDevice>
#include <QPixmap>

namespace {

// Device pixels, not logical units. Other devices give a null image, which makes the constructor
// allocate a fresh buffer.
QImage readBack(const QPaintDevice* device, const QRect& area)
{
    if (device->devType() == QInternal::Image)
        return static_cast<const QImage*>(device)->copy(area);
    if (device->devType() == QInternal::Pixmap)
        return static_cast<const QPixmap*>(device)->copy(area).toImage();
    return {};
}

} // namespace

OffscreenDC::OffscreenDC(QPainter* pDC, const QRect* pRect, bool bCopyFirst, bool bUsePalette)
    : m_pDC(pDC)
    , m_bMemDC(!dynamic_cast<QPagedPaintDevice*>(pDC->device()))
    , m_bUsePalette(bUsePalette)
{
    if (!m_bMemDC) {
        // Printing: no buffer; whatever the caller changes is undone at the end.
        m_pDC->save();
        return;
    }

    const QPaintDevice* device = m_pDC->device();
    if (pRect)
        m_rect = *pRect;
    else if (m_pDC->hasClipping())
        m_rect = m_pDC->clipBoundingRect().toAlignedRect();
    else
        m_rect = QRect(0, 0, device->width(), device->height());

    const QImage::Format format = device->devType() == QInternal::Image
        ? static_cast<const QImage*>(device)->format()
        : QImage::Format_ARGB32_Premultiplied;
    const qreal ratio = device->devicePixelRatio();
    // At a ratio of 2, a 100 x 40 area gets 200 x 80 pixels.
    const QRect pixels(m_rect.topLeft() * ratio, m_rect.size() * ratio);

    if (bCopyFirst)
        m_bitmap = readBack(device, pixels).convertToFormat(format);
    // This memory is uninitialised, so the caller has to paint every pixel.
    if (m_bitmap.isNull())
        m_bitmap = QImage(pixels.size(), format);
    m_bitmap.setDevicePixelRatio(ratio);

    // The buffer's own bounds drop whatever falls outside m_rect.
    m_memDC.begin(&m_bitmap);
    // With m_rect at (30, 10), the caller's point (30, 10) lands on the buffer's (0, 0).
    m_memDC.translate(-m_rect.topLeft());
    QPen pen(Qt::black, 1);
    // Cosmetic keeps the line one pixel wide under any scaling.
    pen.setCosmetic(true);
    m_memDC.setPen(pen);
    m_memDC.setBrush(Qt::white);
    m_memDC.setRenderHint(QPainter::Antialiasing, false);
}

OffscreenDC::~OffscreenDC()
{
    if (!m_bMemDC) {
        m_pDC->restore();
        return;
    }
    // Painting on the image has to end before it is drawn elsewhere.
    m_memDC.end();

    // A plain copy, clipped by the target's own clip (a widget's update region).
    const QPainter::CompositionMode mode = m_pDC->compositionMode();
    // Source replaces the target's pixels, alpha included, instead of blending over them.
    m_pDC->setCompositionMode(QPainter::CompositionMode_Source);
    m_pDC->drawImage(m_rect.topLeft(), m_bitmap);
    m_pDC->setCompositionMode(mode);
}
