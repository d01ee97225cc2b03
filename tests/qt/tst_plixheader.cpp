/*
 * Renders the banner widget into an image without showing it and checks the result pixel by pixel.
 * One helper fills the image with a marker colour before rendering; another adds a title drawn
 * directly by QPainter, giving a reference that the widget's own title must match exactly. Text is
 * located by comparing each row with its right-edge pixel, which relies on a background that
 * varies only from row to row. The last test instead shows the widget and counts the paint events
 * it receives.
 */
#include "AppIcon.h"
#include "BannerPixels.h"
#include "PlixHeader.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace {

const QSize bannerSize(kBannerWidth, kBannerHeight);
// Marks pixels the widget did not paint; the partial repaint test expects it everywhere outside
// the strip.
const QRgb untouched = qRgb(255, 0, 255);

QImage renderBanner(const QString& title, const QRegion& region = {})
{
    PlixHeader banner;
    banner.resize(bannerSize);
    banner.SetTitle(title);
    QImage image(bannerSize, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(untouched);
    // render() puts the region's top-left corner at the given offset, so passing that same corner
    // keeps a strip in place: one at (100, 15) lands at (100, 15) and not at (0, 0). An empty
    // region renders the whole widget at the origin.
    banner.render(&image, region.boundingRect().topLeft(), region);
    return image;
}

// The title as the banner should set it: regular Arial (or its metric twin) at 13 px.
QFont titleFont()
{
    const bool hasArial = QFontDatabase::families().contains(QStringLiteral("Arial"));
    QFont font(hasArial ? QStringLiteral("Arial") : QStringLiteral("Liberation Sans"));
    // A fixed pixel size, so it can match the widget's title only at the resolution initTestCase()
    // demands.
    font.setPixelSize(13);
    return font;
}

// The banner with an empty title and `text` drawn literally where the title goes.
QImage withLiteralTitle(const QString& text)
{
    QImage image = renderBanner(QString());
    QPainter painter(&image);
    painter.setFont(titleFont());
    painter.setPen(Qt::white);
    // Without Qt::TextShowMnemonic an ampersand is drawn as it is, so the text passed in is what
    // appears.
    painter.drawText(QRect(71, 24, bannerSize.width() - 71, bannerSize.height() - 24),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    return image;
}

// Pixels of rows [top, bottom) that differ from the row's background at the right edge.
QRect textBox(const QImage& image, int top, int bottom)
{
    // Stays null when no pixel differs, which callers see through isEmpty(). The scan starts at
    // column 60, clear of the icon, which ends at column 43.
    QRect box;
    for (int y = top; y < bottom; ++y) {
        const QRgb background = image.pixel(image.width() - 1, y);
        for (int x = 60; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// Looks for an exact match, so blended edge pixels do not count. QRect's bottom and right are
// inclusive, and a null box gives false because the loops never run.
bool containsColour(const QImage& image, const QRect& area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

// Installs itself as an event filter on the widget and counts the paint events that arrive from
// then on; earlier paints are missed.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        // False lets the event go on to the widget, so counting does not suppress the paint.
        return false;
    }
};

} // namespace

class TestPlixHeader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pixels_data();
    void pixels();
    void iconIsDrawnWithItsTransparency();
    void textsStartAtTheirCorners();
    void partialRepaintMatchesFullRepaint_data();
    void partialRepaintMatchesFullRepaint();
    void nothingToUpdateOpensNoPainter();
    void emptyTitleLeavesTitleAreaBare();
    void titleIsOneLiteralLine_data();
    void titleIsOneLiteralLine();
    void singleAmpersandUnderlinesNextLetter();
    void setTitleAsksForNoRepaint();
};

// Qt Test runs this first and skips the other tests if it fails, so a wrong resolution shows as
// one failure instead of many pixel mismatches.
void TestPlixHeader::initTestCase()
{
    // The font sizes follow the screen's resolution; the expected pixels assume 96 dpi.
    PlixHeader banner;
    QCOMPARE(banner.logicalDpiY(), 96);
}

void TestPlixHeader::pixels_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");
    for (const BannerPixel& row : bannerPixels())
        QTest::newRow(row.name.c_str()) << QPoint(row.x, row.y) << QColor(row.r, row.g, row.b);
}

void TestPlixHeader::pixels()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    // Static, so the banner is rendered once and shared by all data rows, for each of which this
    // function runs again.
    static const QImage image = renderBanner(QStringLiteral("Norvane"));
    QCOMPARE(QColor(image.pixel(point)), colour);
}

void TestPlixHeader::iconIsDrawnWithItsTransparency()
{
    const QImage image = renderBanner(QStringLiteral("Norvane"));
    const QImage icon = appIcon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
    // The loops below read 32 by 32 pixels, so a pixmap of another size must fail here first.
    QCOMPARE(icon.size(), QSize(32, 32));

    // The box is (12, 8) to (43, 39): opaque icon pixels show as they are, and
    // where the icon is clear the gradient of that row shows through.
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = icon.pixel(x, y);
            const QRgb shown = image.pixel(12 + x, 8 + y);
            if (qAlpha(pixel) == 255) {
                QCOMPARE(shown, pixel);
                ++opaque;
            } else if (qAlpha(pixel) == 0) {
                // Column 300 stands in for the row's bare background. Partly transparent pixels
                // match neither branch and are not compared.
                QCOMPARE(shown, image.pixel(300, 8 + y));
                ++clear;
            }
        }
    // At least 513 of the 1024 pixels must be opaque and one clear, or the comparisons above would
    // prove little.
    QVERIFY(opaque > 32 * 32 / 2);
    QVERIFY(clear > 0);
    for (int y = 8; y < 40; ++y) {
        QCOMPARE(image.pixel(11, y), image.pixel(300, y));
        QCOMPARE(image.pixel(44, y), image.pixel(300, y));
    }
}

void TestPlixHeader::textsStartAtTheirCorners()
{
    const QImage image = renderBanner(QStringLiteral("Norvane"));

    // The maker line: bold, 16 px, from (70, 8); its capital H starts a pixel or two in.
    const QRect maker = textBox(image, 0, 24);
    QVERIFY2(maker.left() >= 70 && maker.left() <= 72, qPrintable(QString::number(maker.left())));
    QVERIFY2(maker.top() >= 8 && maker.top() <= 12, qPrintable(QString::number(maker.top())));
    QVERIFY(containsColour(image, maker, qRgb(255, 255, 0)));

    // The title, exactly as the same text drawn at (71, 24).
    const QImage expected = withLiteralTitle(QStringLiteral("Norvane"));
    const QRect title = textBox(image, 24, 48);
    QCOMPARE(title, textBox(expected, 24, 48));
    QVERIFY2(title.left() >= 71 && title.left() <= 73, qPrintable(QString::number(title.left())));
    QVERIFY2(title.top() >= 24 && title.top() <= 28, qPrintable(QString::number(title.top())));
    QVERIFY(containsColour(image, title, qRgb(255, 255, 255)));
    // Covers everything outside the title too, since the reference is the same banner rendered
    // with an empty title.
    QCOMPARE(image, expected);
}

void TestPlixHeader::partialRepaintMatchesFullRepaint_data()
{
    QTest::addColumn<QRect>("strip");

    QTest::newRow("across the gradients' meeting row") << QRect(100, 15, 200, 8);
    QTest::newRow("through the icon and dots") << QRect(20, 0, 40, 49);
    QTest::newRow("through both texts") << QRect(90, 10, 37, 25);
    QTest::newRow("one pixel") << QRect(53, 11, 1, 1);
    QTest::newRow("right edge with bottom line") << QRect(470, 40, 9, 9);
}

void TestPlixHeader::partialRepaintMatchesFullRepaint()
{
    QFETCH(QRect, strip);

    const QImage full = renderBanner(QStringLiteral("Norvane"));
    const QImage part = renderBanner(QStringLiteral("Norvane"), QRegion(strip));

    for (int y = 0; y < bannerSize.height(); ++y)
        for (int x = 0; x < bannerSize.width(); ++x)
            QCOMPARE(part.pixel(x, y), strip.contains(x, y) ? full.pixel(x, y) : untouched);
}

void TestPlixHeader::nothingToUpdateOpensNoPainter()
{
    PlixHeader banner;
    banner.resize(bannerSize);
    // A painter opened on a widget outside Qt's own paint makes Qt warn.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // Braces are needed: with parentheses this would declare a function. The null region leaves
    // the handler nothing to paint.
    QPaintEvent event{QRegion()};
    QCoreApplication::sendEvent(&banner, &event);
}

void TestPlixHeader::emptyTitleLeavesTitleAreaBare()
{
    const QImage image = renderBanner(QString());
    for (int y = 24; y < 48; ++y)
        for (int x = 71; x < bannerSize.width(); ++x)
            QCOMPARE(image.pixel(x, y), image.pixel(bannerSize.width() - 1, y));
    // The maker line must still be there, so a banner that painted nothing does not pass.
    QVERIFY(!textBox(image, 0, 24).isEmpty());
}

void TestPlixHeader::titleIsOneLiteralLine_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "Norvane" << "Norvane";
    QTest::newRow("two ampersands show one") << "R&&D" << "R&D";
    QTest::newRow("two pairs") << "Rock && Roll && Bass" << "Rock & Roll & Bass";
    const QString longTitle = QStringLiteral("Keeps the external drive spinning while the music plays ").repeated(3);
    QTest::newRow("too long for the banner") << longTitle << longTitle;
}

void TestPlixHeader::titleIsOneLiteralLine()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);

    const QImage image = renderBanner(title);
    QCOMPARE(image, withLiteralTitle(shown));

    // No second line: rows from the next line's top down stay bare.
    const QRect box = textBox(image, 24, 48);
    // bottom() is the last row used, so it must be less than the next line's first row, 24 plus
    // the font height.
    QVERIFY(box.bottom() < 24 + QFontMetrics(titleFont()).height());
    // A title wider than the space is cut at the banner's right edge.
    if (QFontMetrics(titleFont()).horizontalAdvance(shown) > bannerSize.width() - 71)
        QVERIFY(box.right() >= bannerSize.width() - 8);
}

void TestPlixHeader::singleAmpersandUnderlinesNextLetter()
{
    const QImage plain = withLiteralTitle(QStringLiteral("Norvane"));
    const QImage marked = renderBanner(QStringLiteral("&Norvane"));
    const QRect glyphs = textBox(plain, 24, 48);

    // The two differ only in a line under the N.
    const int nWidth = QFontMetrics(titleFont()).horizontalAdvance(QLatin1Char('N'));
    QRect underline;
    for (int y = 0; y < bannerSize.height(); ++y)
        for (int x = 0; x < bannerSize.width(); ++x)
            if (marked.pixel(x, y) != plain.pixel(x, y))
                underline |= QRect(x, y, 1, 1);
    QVERIFY(!underline.isEmpty());
    // None of the letters descends, so the glyph box ends at the baseline and the mark must start
    // under it.
    QVERIFY(underline.top() > glyphs.bottom());
    QVERIFY(underline.height() <= 2);
    QVERIFY(underline.left() >= 71);
    QVERIFY(underline.right() <= 71 + nWidth);
}

void TestPlixHeader::setTitleAsksForNoRepaint()
{
    PlixHeader banner;
    banner.resize(bannerSize);
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    // Installed only after the window is exposed, so that the first paint is not counted.
    PaintCounter paints(&banner);

    banner.SetTitle(QStringLiteral("Norvane"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(paints.count, 0);

    // The same delivery does bring an update that was asked for.
    banner.update();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(paints.count, 1);
}

QTEST_MAIN(TestPlixHeader)
#include "tst_plixheader.moc"
