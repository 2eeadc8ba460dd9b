/*
 * Tracks which 32-texel tiles of a mask the quads touch, and supplies the maps between drawing
 * space, pixels and texels. Reset comes first, as it sizes the grid; MarkQuad then adds tiles,
 * KeepWithin drops those outside a rectangle, and Runs and Bounds read out what is left. All of
 * them share `marks`, stored row by row.
 */
#include "sprites/VX_MaskTiles.h"

#include <algorithm>
#include <cmath>

void MaskTiles::Reset(UINT w, UINT h) {
    width = w;
    height = h;
    // Rounds up, so a partly filled last tile counts: 100 texels need 4 columns. A size of 0 gives
    // an empty grid, on which MarkQuad returns at once.
    columns = int((w + Side - 1) / Side);
    rows = int((h + Side - 1) / Side);
    marks.assign(std::size_t(columns) * std::size_t(rows), 0);
}

void MaskTiles::MarkQuad(const Point (&corners)[4], float margin) {
    if (columns == 0 || rows == 0) return;
    for (const Point& p : corners) {
        // Converting NaN or infinity to int is undefined, so such a quad is taken to reach
        // everywhere.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
            std::fill(marks.begin(), marks.end(), std::uint8_t(1));
            return;
        }
    }
    float top = corners[0].y, bottom = corners[0].y;
    for (const Point& p : corners) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const float side = float(Side);
    const int firstRow = std::max(0, int(std::floor((top - margin) / side)));
    const int lastRow = std::min(rows - 1, int(std::floor((bottom + margin) / side)));
    for (int r = firstRow; r <= lastRow; ++r) {
        // The band of texel rows this tile row reaches, grown by the margin.
        const float y0 = float(r) * side - margin, y1 = float(r + 1) * side + margin;
        float left = INFINITY, right = -INFINITY;
        const auto take = [&](float x) {
            left = std::min(left, x);
            right = std::max(right, x);
        };
        // The x extent of the quad within the band: its corners inside the band and the
        // crossings of its edges with the band's two sides.
        for (int i = 0; i < 4; ++i) {
            const Point& a = corners[i];
            if (a.y >= y0 && a.y <= y1) take(a.x);
            for (int j = i + 1; j < 4; ++j) {
                const Point& b = corners[j];
                for (float y : {y0, y1}) {
                    // Skips an edge wholly on one side of the line, and a level edge, which would
                    // divide by zero and whose ends the corner test covers. In row 0 with margin
                    // 2, an edge from (0, 0) to (100, 50) meets y = 34 at x = 68; with the margin,
                    // tiles 0 to 2 get marked.
                    if ((a.y - y) * (b.y - y) > 0.0f || a.y == b.y) continue;
                    take(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
                }
            }
        }
        // Still infinite when nothing fell in the band, and not fit for the casts below.
        if (!(left <= right)) continue;
        const int first = std::max(0, int(std::floor((left - margin) / side)));
        const int last = std::min(columns - 1, int(std::floor((right + margin) / side)));
        for (int c = first; c <= last; ++c) marks[std::size_t(r) * std::size_t(columns) + std::size_t(c)] = 1;
    }
}

void MaskTiles::KeepWithin(float x0, float y0, float x1, float y1) {
    const float side = float(Side);
    shown = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const float tx0 = float(c) * side, ty0 = float(r) * side;
            // A tile that only touches the border is out: for x from 40 to 64, tile 1 stays while
            // tiles 0 and 2 are cleared. `shown` counts unmarked tiles too.
            const bool inside = tx0 + side > x0 && tx0 < x1 && ty0 + side > y0 && ty0 < y1;
            if (inside)
                ++shown;
            else
                marks[std::size_t(r) * std::size_t(columns) + std::size_t(c)] = 0;
        }
    }
}

bool MaskTiles::Any() const {
    return std::any_of(marks.begin(), marks.end(), [](std::uint8_t m) { return m != 0; });
}

int MaskTiles::Marked() const { return int(std::count(marks.begin(), marks.end(), std::uint8_t(1))); }

std::vector<MaskTiles::Run> MaskTiles::Runs() const {
    std::vector<Run> runs;
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = marks.data() + std::size_t(r) * std::size_t(columns);
        for (int c = 0; c < columns;) {
            if (!row[c]) {
                ++c;
                continue;
            }
            int last = c;
            while (last + 1 < columns && row[last + 1]) ++last;
            // Marks 0 1 1 0 1 give the runs 1 to 2 and 4 to 4.
            runs.push_back({r, c, last});
            c = last + 1;
        }
    }
    return runs;
}

D3DRECT MaskTiles::Bounds(int grow) const {
    int left = columns, right = -1, top = rows, bottom = -1;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!marks[std::size_t(r) * std::size_t(columns) + std::size_t(c)]) continue;
            left = std::min(left, c);
            right = std::max(right, c);
            top = std::min(top, r);
            bottom = std::max(bottom, r);
        }
    }
    // `right` is still -1 when no tile was marked.
    if (right < 0) return D3DRECT{0, 0, 0, 0};
    D3DRECT b;
    b.x1 = std::max(LONG(0), LONG(left * Side - grow));
    b.y1 = std::max(LONG(0), LONG(top * Side - grow));
    // The far sides are exclusive. In a mask 100 wide, tile 3 grown by 4 spans 92 to 100, not 132.
    b.x2 = std::min(LONG(width), LONG((right + 1) * Side + grow));
    b.y2 = std::min(LONG(height), LONG((bottom + 1) * Side + grow));
    return b;
}

bool TargetMapping::ToPixels(float x, float y, float z, MaskTiles::Point& out) const {
    const D3DXMATRIX& m = transform;
    const float cx = x * m._11 + y * m._21 + z * m._31 + m._41;
    const float cy = x * m._12 + y * m._22 + z * m._32 + m._42;
    const float w = x * m._14 + y * m._24 + z * m._34 + m._44;
    // Written as a negation so that a NaN is refused as well.
    if (!(w > 0.0f)) return false;
    out.x = float(viewport.X) + (cx / w + 1.0f) * 0.5f * float(viewport.Width);
    // Clip space points up and pixel rows run down, hence the flipped sign.
    out.y = float(viewport.Y) + (1.0f - cy / w) * 0.5f * float(viewport.Height);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

bool TargetMapping::Affine() const {
    // With these terms zero, w equals _44 for every point, so the division is one constant scale.
    return transform._14 == 0.0f && transform._24 == 0.0f && transform._34 == 0.0f &&
           transform._44 > 0.0f;
}

bool Affine2D::Through(const MaskTiles::Point (&from)[3], const MaskTiles::Point (&to)[3]) {
    const float du1 = from[1].x - from[0].x, dv1 = from[1].y - from[0].y;
    const float du2 = from[2].x - from[0].x, dv2 = from[2].y - from[0].y;
    // Zero when the three points lie on one line. In that case the map keeps its old values.
    const float det = du1 * dv2 - du2 * dv1;
    if (!(std::fabs(det) > 1e-12f)) return false;
    const auto solve = [&](float t0, float t1, float t2, float& ku, float& kv, float& k) {
        // Cramer's rule on the two edges from from[0]. Taking (0, 0), (1, 0), (0, 1) to (10, 20),
        // (30, 20), (10, 60) gives a = 20, e = 40, c = 10, f = 20 and b = d = 0.
        ku = ((t1 - t0) * dv2 - (t2 - t0) * dv1) / det;
        kv = (du1 * (t2 - t0) - du2 * (t1 - t0)) / det;
        k = t0 - ku * from[0].x - kv * from[0].y;
    };
    solve(to[0].x, to[1].x, to[2].x, a, b, c);
    solve(to[0].y, to[1].y, to[2].y, d, e, f);
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
}

bool Affine2D::Invert(Affine2D& out) const {
    const float det = a * e - b * d;
    if (!(std::fabs(det) > 1e-12f)) return false;
    // `out` must be another object than this one, since its fields are written while a to f are
    // still read. For x' = 2x + 10 the inverse has a = 0.5 and c = -5.
    out.a = e / det;
    out.b = -b / det;
    out.d = -d / det;
    out.e = a / det;
    out.c = -(out.a * c + out.b * f);
    out.f = -(out.d * c + out.e * f);
    return std::isfinite(out.a) && std::isfinite(out.e) && std::isfinite(out.c) && std::isfinite(out.f);
}
