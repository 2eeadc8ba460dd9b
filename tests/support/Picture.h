// Picture: a frame read back from a device or taken from a screenshot, as 0xAARRGGBB pixels in
// rows top to bottom, and the comparisons the scene and pixel tests make between two of them
// over a region given in fractions of the picture.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty() || width <= 0; }
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    int Channel(int x, int y, int shift) const { return int((At(x, y) >> shift) & 0xFF); }
    int R(int x, int y) const { return Channel(x, y, 16); }
    int G(int x, int y) const { return Channel(x, y, 8); }
    int B(int x, int y) const { return Channel(x, y, 0); }
    // Nearly black (the splash's surround, an undrawn window).
    bool Black(int x, int y) const { return R(x, y) + G(x, y) + B(x, y) < 12; }
    // The part [x, x + w) x [y, y + h).
    Picture Crop(int x, int y, int w, int h) const;
};

// Fractions of the picture: [x0, x1) across, [y0, y1) down.
struct Region {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};
inline constexpr Region Whole{};
// The middle third across, the middle half down.
inline constexpr Region Middle{1.0 / 3, 2.0 / 3, 0.25, 0.75};
inline constexpr Region Rows(double top, double bottom) { return {0, 1, top, bottom}; }

// How a differs from b: the mean absolute and the mean signed channel difference (red, green,
// blue) of a at (x, y) against b at (x - dx, y - dy), every `step` pixels of the region; points
// whose partner falls outside b are left out.
struct Change {
    double mean = 0, brightness = 0;
};
Change Compare(const Picture& a, const Picture& b, Region r = Middle, int dx = 0, int dy = 0,
               int step = 3);

// Pixels of the region where some channel differs by more than `tolerance`.
int Moved(const Picture& a, const Picture& b, Region r = Whole, int tolerance = 8);

// The shift of b (down when vertical, else right) within [from, to] that makes the region of a
// most like b, and the mean difference there.
struct Shift {
    int by = 0;
    double least = 0;
};
Shift BestShift(const Picture& a, const Picture& b, Region r, int from, int to,
                bool vertical = true, int stride = 1);

}  // namespace test_support
