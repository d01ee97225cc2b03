#pragma once

#include <array>
#include <string_view>

namespace common {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Left, top, right, bottom in pixels; right and bottom are excluded.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
};

// Where the banner puts each of its parts, for a client area of a given size.
// Both windows paint from it, so their pictures agree pixel for pixel.
struct BannerLayout {
    static constexpr std::string_view makerLine = "Halvorix Audio Software";
    static constexpr int makerTenths = 120; // bold
    static constexpr int titleTenths = 100;
    static constexpr int iconSize = 32;
    static constexpr Rgb upperTop{128, 134, 148}, upperBottom{66, 71, 90};
    static constexpr Rgb lowerTop{48, 51, 66}, lowerBottom{25, 25, 37};
    static constexpr Rgb makerColour{255, 255, 0}, titleColour{255, 255, 255};
    static constexpr Rgb outline{0, 0, 0}, dotFill{255, 255, 255};

    explicit BannerLayout(int width, int height);

    Box upper, lower;  // the two gradients
    Box bottomLine;    // one row, black
    int iconX, iconY;  // top-left of the 32 x 32 icon
    std::array<Box, 4> dots;
    Box makerText, titleText; // single lines, clipped, left and top aligned

    // The colour of row y of a gradient of the given height, with the
    // remainder dropped, as GradientFill gives it.
    static Rgb gradientRow(Rgb top, Rgb bottom, int y, int height);

    // Character height in pixels of a point font, tenths of a point at dpiY.
    static int fontPixels(int dpiY, int tenths) { return dpiY * tenths / 720; }
};

} // namespace common
