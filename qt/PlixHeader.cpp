#include "PlixHeader.h"

#include "AppIcon.h"
#include "OffscreenDC.h"

#include <QFontDatabase>
#include <QPaintEvent>

#include <utility>

namespace {

const QString makerLine = QStringLiteral("Halvorix Audio Software");

// Fontconfig would hand out some sans face for "Arial" when it is missing, not
// necessarily one with Arial's widths; Liberation Sans has them, so the texts
// keep the lengths they were laid out for.
QFont bannerFont(int dpiY, int tenths, bool bold)
{
    const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"));
    QFont font(hasArial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans"));
    font.setPixelSize(dpiY * tenths / 720);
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
}

void PlixHeader::SetTitle(QString title)
{
    m_strTitle = std::move(title);
}

void PlixHeader::paintEvent(QPaintEvent* event)
{
    const QRect update = event->rect();
    if (update.isEmpty())
        return;

    QPainter target(this);
    OffscreenDC surface(&target, &update, false, false);
    QPainter& dc = surface.painter();

    const int r = width();
    const int b = height();
    const int split = b / 2 - 5;
    DrawGradient(dc, QRect(0, 0, r, split), QColor(128, 134, 148), QColor(66, 71, 90));
    DrawGradient(dc, QRect(0, split, r, b - split), QColor(48, 51, 66), QColor(25, 25, 37));

    dc.drawLine(0, b - 1, r - 1, b - 1);

    appIcon().paint(&dc, QRect(12, b / 2 - 16, 32, 32));

    // An outline through the pixel centres leaves the box's corners out, as a
    // 4 x 4 ellipse should; Qt's integer overload would draw a square this small.
    for (const int top : {10, 18, 26, 34})
        dc.drawEllipse(QRectF(52.5, top + 0.5, 3, 3));

    const int dpiY = logicalDpiY();
    drawTextLine(dc, QRect(70, 8, r - 70, b - 8), bannerFont(dpiY, 120, true), QColor(255, 255, 0),
             makerLine);
    drawTextLine(dc, QRect(71, 24, r - 71, b - 24), bannerFont(dpiY, 100, false), Qt::white,
             m_strTitle);
}

// Row y gets the weighted mean of the two colours with the remainder dropped, as
// GradientFill does; QLinearGradient rounds differently at its ends.
void PlixHeader::DrawGradient(QPainter& dc, const QRect& rect, QColor top, QColor bottom)
{
    const int h = rect.height();
    const auto mix = [h](int from, int to, int y) { return (from * (h - y) + to * y) / h; };
    for (int y = 0; y < h; ++y) {
        const QColor row(mix(top.red(), bottom.red(), y), mix(top.green(), bottom.green(), y),
                         mix(top.blue(), bottom.blue(), y));
        dc.fillRect(rect.left(), rect.top() + y, rect.width(), 1, row);
    }
}
