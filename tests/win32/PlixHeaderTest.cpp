/*
 * Paints the banner into memory bitmaps prefilled with a marker colour, then reads pixels back to
 * check fixed sample points, text placement and partial repaints. A pixel that keeps the marker
 * colour shows that painting left it alone. The last test drives the offscreen surface directly,
 * checking its coordinates, its clipping and the moment its drawing reaches the target.
 */
#include "BannerPixels.h"
#include "OffscreenDC.h"
#include "PlixHeader.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF untouched = RGB(255, 0, 255);

// A 32-bit memory canvas the banner paints on as it would on its window.
class Canvas {
public:
    Canvas(int width, int height)
        : m_width(width)
    {
        BITMAPINFO info{};
        static_assert(sizeof(BITMAPINFOHEADER) == 40); // the same for both targets
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(untouched);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas()
    {
        // A bitmap can't be deleted while selected into a DC, so the old one goes back first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    HDC dc() const { return m_dc; }
    COLORREF pixel(int x, int y) const
    {
        // GDI may batch drawing calls; without the flush the bits could be read before the drawing
        // lands.
        GdiFlush();
        // Rows of 32-bit pixels need no padding, so the width is the stride: (25, 15) on a canvas
        // 100 wide is index 1525.
        const DWORD bgrx = m_bits[y * m_width + x];
        // The DIB keeps red in the high colour byte, COLORREF in the low one: 0x00FF8000 here
        // becomes RGB(255, 128, 0).
        return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF);
    }

private:
    int m_width;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_old;
    DWORD* m_bits = nullptr;
};

void paintBanner(Canvas& canvas, const RECT& update, const char* title = "Norvane")
{
    PlixHeader banner;
    banner.SetTitle(title);
    banner.paint(canvas.dc(), update, {kBannerWidth, kBannerHeight});
}

const RECT whole{0, 0, kBannerWidth, kBannerHeight};

TEST(PlixHeader, PixelsFollowTheBannerRules)
{
    Canvas canvas(kBannerWidth, kBannerHeight);
    paintBanner(canvas, whole);
    for (const BannerPixel& row : bannerPixels())
        EXPECT_EQ(canvas.pixel(row.x, row.y), RGB(row.r, row.g, row.b)) << row.name;
}

TEST(PlixHeader, TextsAreYellowAndWhiteInTheirPlaces)
{
    Canvas canvas(kBannerWidth, kBannerHeight);
    paintBanner(canvas, whole);
    int yellow = 0, white = 0;
    for (int y = 0; y < kBannerHeight; ++y)
        for (int x = 60; x < kBannerWidth; ++x) {
            // Only exact colours count, so blended edge pixels are ignored.
            const COLORREF c = canvas.pixel(x, y);
            if (c == RGB(255, 255, 0)) {
                ++yellow;
                EXPECT_GE(x, 70);
                EXPECT_GE(y, 8);
            } else if (c == RGB(255, 255, 255)) {
                ++white;
                EXPECT_GE(x, 71);
                EXPECT_GE(y, 24);
            }
        }
    // The position checks run only on matching pixels, so these minimums fail the test when no
    // text is drawn.
    EXPECT_GT(yellow, 50);
    EXPECT_GT(white, 20);
}

TEST(PlixHeader, PartialRepaintTouchesOnlyItsRectangleWithTheFullPicture)
{
    Canvas full(kBannerWidth, kBannerHeight);
    paintBanner(full, whole);
    const RECT strip{40, 5, 200, 30};
    Canvas part(kBannerWidth, kBannerHeight);
    paintBanner(part, strip);
    for (int y = 0; y < kBannerHeight; ++y)
        for (int x = 0; x < kBannerWidth; ++x) {
            // Right and bottom are exclusive: the strip covers x 40 to 199 and y 5 to 29.
            const bool inside = x >= strip.left && x < strip.right && y >= strip.top && y < strip.bottom;
            ASSERT_EQ(part.pixel(x, y), inside ? full.pixel(x, y) : untouched) << x << "," << y;
        }
}

TEST(OffscreenDC, DrawsInTargetCoordinatesAndClipsToItsRectangle)
{
    Canvas canvas(100, 50);
    {
        // The inner scope ends the surface's life before the final checks, since its drawing
        // reaches the canvas only then.
        const RECT rect{20, 10, 60, 40};
        OffscreenDC surface(canvas.dc(), &rect, true, false);
        SetPixel(surface.dc(), 25, 15, RGB(1, 2, 3));
        SetPixel(surface.dc(), 70, 15, RGB(1, 2, 3)); // outside: lost
        EXPECT_EQ(canvas.pixel(25, 15), untouched);    // nothing reaches the target before the end
    }
    EXPECT_EQ(canvas.pixel(25, 15), RGB(1, 2, 3));
    EXPECT_EQ(canvas.pixel(70, 15), untouched);
    EXPECT_EQ(canvas.pixel(21, 11), untouched); // copied first, so the rest is as it was
}

} // namespace
