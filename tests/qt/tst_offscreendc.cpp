/*
 * Paints through an OffscreenDC and then reads the target back pixel by pixel. The raster tests
 * start from a patterned image and let the DC leave scope while its painter is still active,
 * because the drawing is expected on the target once the DC is gone. Those that leave part of the
 * rectangle undrawn pass true as the third argument, and those that fill it pass false. A PDF
 * target covers the other path, where drawing goes straight to the caller's painter.
 */
#include "OffscreenDC.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPixmap>
#include <QTest>

namespace {

// A target whose every pixel differs from its neighbours, so a misplaced copy shows.
QImage patternImage(QSize size = {40, 30})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // At the default 40 by 30 size red peaks at 39 * 6 = 234 and green at 29 * 8 = 232, so neither
    // wraps past 255. The constant blue of 200 keeps every pixel distinct from the pure red,
    // green, black and white that the tests draw.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, 200));
    return image;
}

} // namespace

class TestOffscreenDC : public QObject
{
    Q_OBJECT

private slots:
    void pointLandsAtItsTargetCoordinates_data();
    void pointLandsAtItsTargetCoordinates();
    void drawingOutsideTheRectangleIsDropped();
    void copyFirstWithoutDrawingLeavesTargetUnchanged_data();
    void copyFirstWithoutDrawingLeavesTargetUnchanged();
    void noRectangleCoversTheClipBox_data();
    void noRectangleCoversTheClipBox();
    void startsWithBlackPenAndWhiteBrush();
    void printingTargetIsDrawnOnDirectly();
};

void TestOffscreenDC::pointLandsAtItsTargetCoordinates_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QPoint>("point");

    QTest::newRow("at the origin") << QRect(0, 0, 10, 10) << QPoint(3, 4);
    QTest::newRow("offset rectangle") << QRect(10, 5, 20, 15) << QPoint(12, 7);
    QTest::newRow("first pixel of rectangle") << QRect(10, 5, 20, 15) << QPoint(10, 5);
    // Edges are inclusive: 10 + 20 - 1 = 29 and 5 + 15 - 1 = 19.
    QTest::newRow("last pixel of rectangle") << QRect(10, 5, 20, 15) << QPoint(29, 19);
}

void TestOffscreenDC::pointLandsAtItsTargetCoordinates()
{
    QFETCH(QRect, rect);
    QFETCH(QPoint, point);

    const QImage before = patternImage();
    QImage target = before;
    {
        QPainter painter(&target);
        // Declared after the painter, so it is destroyed first, while the painter is still active.
        OffscreenDC dc(&painter, &rect, true, false);
        dc->setPen(Qt::red);
        dc->drawPoint(point);
    }

    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QRgb expected = QPoint(x, y) == point ? qRgb(255, 0, 0) : before.pixel(x, y);
            QCOMPARE(target.pixel(x, y), expected);
        }
}

void TestOffscreenDC::drawingOutsideTheRectangleIsDropped()
{
    const QImage before = patternImage();
    QImage target = before;
    const QRect rect(10, 5, 20, 15);
    {
        QPainter painter(&target);
        OffscreenDC dc(&painter, &rect, false, false);
        // The fill asks for all 40 by 30 pixels, yet only columns 10 to 29 and rows 5 to 19 may
        // turn red.
        dc->fillRect(target.rect(), Qt::red);
    }

    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x) {
            const QRgb expected = rect.contains(x, y) ? qRgb(255, 0, 0) : before.pixel(x, y);
            QCOMPARE(target.pixel(x, y), expected);
        }
}

void TestOffscreenDC::copyFirstWithoutDrawingLeavesTargetUnchanged_data()
{
    QTest::addColumn<bool>("pixmap");

    QTest::newRow("image") << false;
    QTest::newRow("pixmap") << true;
}

void TestOffscreenDC::copyFirstWithoutDrawingLeavesTargetUnchanged()
{
    QFETCH(bool, pixmap);

    const QImage before = patternImage();
    const QRect rect(7, 3, 25, 21);
    QImage after;
    if (pixmap) {
        QPixmap target = QPixmap::fromImage(before);
        {
            QPainter painter(&target);
            OffscreenDC dc(&painter, &rect, true, false);
        }
        // QImage equality also compares formats, and a pixmap may hold its pixels in a different
        // one.
        after = target.toImage().convertToFormat(before.format());
    } else {
        // The copy shares its pixels with `before` until painting detaches it, so `before` keeps
        // the original pattern.
        after = before;
        QPainter painter(&after);
        OffscreenDC dc(&painter, &rect, true, false);
    }

    QCOMPARE(after, before);
}

void TestOffscreenDC::noRectangleCoversTheClipBox_data()
{
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<QRect>("covered");

    QTest::newRow("clipped") << QRect(8, 4, 10, 6) << QRect(8, 4, 10, 6);
    QTest::newRow("not clipped") << QRect() << QRect(0, 0, 40, 30);
}

void TestOffscreenDC::noRectangleCoversTheClipBox()
{
    QFETCH(QRect, clip);
    QFETCH(QRect, covered);

    QImage target = patternImage();
    QPainter painter(&target);
    // A null rectangle marks the row without a clip, where the whole image is expected to be
    // covered.
    if (!clip.isNull())
        painter.setClipRect(clip);
    {
        OffscreenDC dc(&painter, nullptr, false, false);
        QCOMPARE(dc->device()->width(), covered.width());
        QCOMPARE(dc->device()->height(), covered.height());
        dc->fillRect(covered, Qt::red);
        // The green point goes on top of the red fill, so the checks at the end test both the
        // origin and the far corner. For the clipped row these are (8, 4) and (17, 9).
        dc->setPen(Qt::green);
        dc->drawPoint(covered.topLeft());
    }
    painter.end();

    QCOMPARE(target.pixel(covered.topLeft()), qRgb(0, 255, 0));
    QCOMPARE(target.pixel(covered.bottomRight()), qRgb(255, 0, 0));
}

void TestOffscreenDC::startsWithBlackPenAndWhiteBrush()
{
    QImage target = patternImage();
    const QRect rect(5, 5, 20, 20);
    {
        QPainter painter(&target);
        OffscreenDC dc(&painter, &rect, true, false);
        // A one-pixel outline reaches one pixel beyond the rectangle's size, so this covers 10 to
        // 14 both ways, with the fill in 11 to 13.
        dc->drawRect(QRect(10, 10, 4, 4));
        dc->drawLine(10, 20, 19, 21);
    }

    for (int y = 10; y <= 14; ++y)
        for (int x = 10; x <= 14; ++x) {
            const bool edge = x == 10 || x == 14 || y == 10 || y == 14;
            QCOMPARE(target.pixel(x, y), edge ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    // Without antialiasing a sloped one-pixel line stays pure black, one pixel per column.
    for (int x = 10; x <= 19; ++x) {
        const int black = (target.pixel(x, 20) == qRgb(0, 0, 0)) + (target.pixel(x, 21) == qRgb(0, 0, 0));
        QCOMPARE(black, 1);
    }
}

void TestOffscreenDC::printingTargetIsDrawnOnDirectly()
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::green, 3));
    painter.setBrush(Qt::blue);
    // A transform other than identity lets the later comparison tell a restored one from a reset
    // one.
    painter.translate(7, 9);
    const QTransform transform = painter.transform();
    const QRect rect(0, 0, 50, 50);
    {
        OffscreenDC dc(&painter, &rect, false, false);
        // Addresses are compared: for this target the DC must hand back the caller's painter
        // itself.
        QCOMPARE(&dc.painter(), &painter);
        dc->setPen(Qt::red);
        dc->setBrush(Qt::yellow);
        dc->translate(100, 100);
        dc->drawRect(QRect(0, 0, 20, 20));
    }

    QVERIFY(painter.isActive());
    QCOMPARE(painter.pen(), QPen(Qt::green, 3));
    QCOMPARE(painter.brush(), QBrush(Qt::blue));
    QCOMPARE(painter.transform(), transform);
    QVERIFY(painter.end());
    QVERIFY(pdf.data().startsWith("%PDF"));
}

QTEST_MAIN(TestOffscreenDC)
#include "tst_offscreendc.moc"
