#pragma once

#include <string>
#include <vector>

// Pixels of a 479 x 49 banner, as both windows must paint them: written out
// by hand from the banner's rules, not computed by the code under test.
struct BannerPixel {
    std::string name;
    int x, y;
    int r, g, b;
};

inline constexpr int kBannerWidth = 479;
inline constexpr int kBannerHeight = 49;

inline std::vector<BannerPixel> bannerPixels()
{
    std::vector<BannerPixel> rows = {
        // Upper gradient, rows 0-18: (128,134,148) running to (66,71,90), remainders dropped.
        {"upper, row 0", 300, 0, 128, 134, 148},
        {"upper, row 0, left", 0, 0, 128, 134, 148},
        {"upper, row 1", 300, 1, 124, 130, 144},
        {"upper, row 9", 300, 9, 98, 104, 120},
        {"upper, row 18", 300, 18, 69, 74, 93},
        // Lower gradient, rows 19-48: (48,51,66) running to (25,25,37).
        {"lower, row 19", 300, 19, 48, 51, 66},
        {"lower, row 19, right", 478, 19, 48, 51, 66},
        {"lower, row 20", 300, 20, 47, 50, 65},
        {"lower, row 33", 300, 33, 37, 38, 52},
        {"lower, row 47", 478, 47, 26, 26, 38},
        // Bottom line.
        {"bottom line, first column", 0, 48, 0, 0, 0},
        {"bottom line, middle", 240, 48, 0, 0, 0},
        {"bottom line, last column", 478, 48, 0, 0, 0},
        // Icon: the spindle in the middle of the platter is red.
        {"icon spindle", 26, 24, 212, 32, 32},
        // A 4 x 4 ellipse leaves the corners of its box to the background.
        {"first dot, top-left corner", 52, 10, 95, 100, 117},
        {"last dot, bottom-right corner", 55, 37, 34, 35, 48},
        {"right of the dots", 56, 11, 92, 97, 114},
    };
    // Dots: within the 4 x 4 boxes at column 52; outline black, inside white.
    for (const int top : {10, 18, 26, 34}) {
        const std::string dot = "dot at row " + std::to_string(top);
        rows.push_back({dot + ", outline top", 53, top, 0, 0, 0});
        rows.push_back({dot + ", outline left", 52, top + 1, 0, 0, 0});
        rows.push_back({dot + ", outline right", 55, top + 2, 0, 0, 0});
        rows.push_back({dot + ", outline bottom", 54, top + 3, 0, 0, 0});
        rows.push_back({dot + ", fill", 53, top + 1, 255, 255, 255});
        rows.push_back({dot + ", fill lower right", 54, top + 2, 255, 255, 255});
    }
    return rows;
}
