/*
 * Works out the banner's boxes and gradient colours in whole pixels.
 */
#include "BannerLayout.h"

namespace common {

BannerLayout::BannerLayout(int width, int height)
    : upper{0, 0, width, height / 2 - 5}
    , lower{0, height / 2 - 5, width, height}
    , bottomLine{0, height - 1, width, height}
    , iconX(12)
    , iconY(height / 2 - 16)
    , dots{{{52, 10, 56, 14}, {52, 18, 56, 22}, {52, 26, 56, 30}, {52, 34, 56, 38}}}
    , makerText{70, 8, width, height}
    , titleText{71, 24, width, height}
{
}

Rgb BannerLayout::gradientRow(Rgb top, Rgb bottom, int y, int height)
{
    // A weighted mean in whole numbers: from 128 to 66 over 10 rows, row 5 is (640 + 330) / 10 =
    // 97. The height must not be 0.
    const auto mix = [&](int from, int to) { return (from * (height - y) + to * y) / height; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

} // namespace common
