// MaskTiles: the square tiles of a generator's mask that its quads can reach, found on the
// processor from the quads' corners, so that the mask is cleared, and laid over the scene,
// only there. Outside them the mask holds nothing that is drawn, and the composite would add
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"

class MaskTiles {
public:
    // The side of a tile in mask texels.
    static constexpr int Side = 32;

    struct Point {
        float x, y;
    };
    // A run of marked tiles along one row: columns first to last (inclusive).
    struct Run {
        int row, first, last;
    };

    // A grid over a mask of w x h texels, nothing marked.
    void Reset(UINT w, UINT h);
    // Marks every tile within `margin` texels of the quad (its corners in mask texels, in any
    // order: every segment between two corners counts as an edge, so a twisted quad is
    // covered too). A corner that is not finite marks every tile.
    void MarkQuad(const Point (&corners)[4], float margin);
    // Unmarks the tiles wholly outside [x0, x1) x [y0, y1) (texels); `shown` becomes the
    // number of tiles that reach into it.
    void KeepWithin(float x0, float y0, float x1, float y1);

    bool Any() const;
    int Marked() const;
    // The marked tiles, row by row, merged along each row.
    std::vector<Run> Runs() const;
    // The texel rectangle around every marked tile, grown by `grow` texels on every side and
    // kept within the mask (empty when nothing is marked).
    D3DRECT Bounds(int grow) const;

    int columns = 0, rows = 0;
    int shown = 0;
    UINT width = 0, height = 0;
    std::vector<std::uint8_t> marks;  // rows x columns
};

// Where points of a drawing's own space land in its target's pixels: the world, view and
// projection of the draw, then the viewport; and the affine maps of the plane the mask's
// tiles are laid out with.
struct TargetMapping {
    D3DXMATRIX transform;  // world x view x projection
    D3DVIEWPORT9 viewport;
    // False behind the eye or for a point that does not land anywhere.
    bool ToPixels(float x, float y, float z, MaskTiles::Point& out) const;
    // Whether the transform keeps straight lines and proportions in the plane (no
    // perspective), so that a texture coordinate is an affine function of the pixel.
    bool Affine() const;
};

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine2D {
    float a = 1, b = 0, c = 0, d = 0, e = 1, f = 0;
    MaskTiles::Point Apply(MaskTiles::Point p) const {
        return {a * p.x + b * p.y + c, d * p.x + e * p.y + f};
    }
    // The map that takes from[i] to to[i] for three points not on one line; false when they
    // are.
    bool Through(const MaskTiles::Point (&from)[3], const MaskTiles::Point (&to)[3]);
    bool Invert(Affine2D& out) const;
};
