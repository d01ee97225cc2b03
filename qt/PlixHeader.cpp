#include "PlixHeader.h"

#include "AppIcon.h"
#include "CommonText.h"
#include "OffscreenDC.h"

#include "common/BannerLayout.h"

#include <QFontDatabase>
#include <QPaintEvent>

#include <utility>

using common::BannerLayout;

namespace {

QColor toQColor(common::Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

QRect toQRect(const common::Box& box)
{
    return QRect(box.left, box.top, box.width(), box.height());
}

// Fontconfig would hand out some sans face for "Arial" when it is missing, not
// necessarily one with Arial's widths; Liberation Sans has them, so the texts
// keep the lengths they were laid out for.
QFont bannerFont(int dpiY, int tenths, bool bold)
{
    const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"));
    QFont font(hasArial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans"));
    font.setPixelSize(BannerLayout::fontPixels(dpiY, tenths));
    font.setBold(bold);
    return font;
}

void drawTextLine(QPainter& dc, const QRect& rect, const QFont& font, QColor color,
                  const QString& text)
{
    dc.setFont(font);
    dc.setPen(color);
    dc.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                text);
}

} // namespace

PlixHeader::PlixHeader(QWidget* parent)
    : QWidget(parent)
{
    // Every pixel is painted, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // What it paints as text, for screen readers: the title names it.
    setAccessibleDescription(toQString(BannerLayout::makerLine));
}

void PlixHeader::SetTitle(QString title)
{
    m_strTitle = std::move(title);
    m_banner = QImage();
    setAccessibleName(m_strTitle);
}

void PlixHeader::paintEvent(QPaintEvent* event)
{
    const QRect update = event->rect();
    if (update.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    if (m_banner.isNull() || m_banner.size() != size() * ratio || m_banner.devicePixelRatio() != ratio
        || m_bannerDpiY != logicalDpiY())
        renderBanner();
    QPainter target(this);
    target.setCompositionMode(QPainter::CompositionMode_Source);
    target.drawImage(update, m_banner, QRectF(QPointF(update.topLeft()) * ratio, QSizeF(update.size()) * ratio));
}

void PlixHeader::renderBanner()
{
    const qreal ratio = devicePixelRatioF();
    m_banner = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_banner.setDevicePixelRatio(ratio);
    m_bannerDpiY = logicalDpiY();
    QPainter target(&m_banner);
    OffscreenDC surface(&target, nullptr, false, false);
    QPainter& dc = surface.painter();

    const BannerLayout layout(width(), height());
    DrawGradient(dc, layout.upper, BannerLayout::upperTop, BannerLayout::upperBottom);
    DrawGradient(dc, layout.lower, BannerLayout::lowerTop, BannerLayout::lowerBottom);

    dc.fillRect(toQRect(layout.bottomLine), toQColor(BannerLayout::outline));

    appIcon().paint(&dc, QRect(layout.iconX, layout.iconY, BannerLayout::iconSize, BannerLayout::iconSize));

    // An outline through the pixel centres leaves the box's corners out, as a
    // 4 x 4 ellipse should; Qt's integer overload would draw a square this small.
    // The surface's default pen and brush give the outline and fill.
    for (const common::Box& dot : layout.dots)
        dc.drawEllipse(QRectF(dot.left + 0.5, dot.top + 0.5, dot.width() - 1, dot.height() - 1));

    drawTextLine(dc, toQRect(layout.makerText), bannerFont(m_bannerDpiY, BannerLayout::makerTenths, true),
                 toQColor(BannerLayout::makerColour), toQString(BannerLayout::makerLine));
    drawTextLine(dc, toQRect(layout.titleText), bannerFont(m_bannerDpiY, BannerLayout::titleTenths, false),
                 toQColor(BannerLayout::titleColour), m_strTitle);
}

void PlixHeader::DrawGradient(QPainter& dc, const common::Box& box, common::Rgb top, common::Rgb bottom)
{
    for (int y = 0; y < box.height(); ++y)
        dc.fillRect(box.left, box.top + y, box.width(), 1,
                    toQColor(BannerLayout::gradientRow(top, bottom, y, box.height())));
}
