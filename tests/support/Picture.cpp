/*
 * Measures how two pictures differ over a region given in fractions, which is turned into pixel
 * bounds of the first picture. The shift search runs the sampled mean comparison once per
 * candidate offset and keeps the lowest score, while the count of moved pixels visits each pixel
 * of the region unshifted.
 */
#include "tests/support/Picture.h"

#include <cstdlib>

namespace test_support {

Picture Picture::Crop(int x, int y, int w, int h) const {
    Picture out;
    // A rectangle that is not wholly inside gives an empty picture; it is not clipped.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > width || y + h > height) return out;
    out.width = w;
    out.height = h;
    out.pixels.reserve(std::size_t(w) * std::size_t(h));
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) out.pixels.push_back(At(col, row));
    return out;
}

namespace {

struct Bounds {
    int x0, x1, y0, y1;
};
// Truncates towards zero: the middle third of a 64-pixel width is columns 21 to 41, as x1 = 42 is
// exclusive.
Bounds Of(const Picture& p, Region r) {
    return {int(r.x0 * p.width), int(r.x1 * p.width), int(r.y0 * p.height), int(r.y1 * p.height)};
}

}  // namespace

Change Compare(const Picture& a, const Picture& b, Region r, int dx, int dy, int step) {
    Change c;
    if (a.Empty() || b.Empty()) return c;
    const Bounds k = Of(a, r);
    double sum = 0, signedSum = 0;
    long n = 0;
    for (int y = k.y0; y < k.y1; y += step)
        for (int x = k.x0; x < k.x1; x += step) {
            const int sx = x - dx, sy = y - dy;
            if (sx < 0 || sy < 0 || sx >= b.width || sy >= b.height) continue;
            for (int s : {0, 8, 16}) {
                const int d = a.Channel(x, y, s) - b.Channel(sx, sy, s);
                sum += std::abs(d);
                signedSum += d;
                ++n;
            }
        }
    // n counts channels, three per point. With no point compared both means stay 0, as for equal
    // pictures.
    if (n) c = {sum / double(n), signedSum / double(n)};
    return c;
}

int Moved(const Picture& a, const Picture& b, Region r, int tolerance) {
    if (a.Empty() || a.width != b.width || a.height != b.height) return 0;
    const Bounds k = Of(a, r);
    int n = 0;
    for (int y = k.y0; y < k.y1; ++y)
        for (int x = k.x0; x < k.x1; ++x)
            for (int s : {0, 8, 16, 24})
                if (std::abs(a.Channel(x, y, s) - b.Channel(x, y, s)) > tolerance) {
                    // A pixel counts once however many channels differ; alpha is tested too,
                    // unlike in Compare.
                    ++n;
                    break;
                }
    return n;
}

Shift BestShift(const Picture& a, const Picture& b, Region r, int from, int to, bool vertical,
                int stride) {
    // Channel differences are at most 255, so the first candidate always replaces 1e9; on a tie
    // the earlier shift stays.
    Shift best{from, 1e9};
    for (int by = from; by <= to; by += stride) {
        const double d = (vertical ? Compare(a, b, r, 0, by) : Compare(a, b, r, by, 0)).mean;
        if (d < best.least) best = {by, d};
    }
    return best;
}

}  // namespace test_support
