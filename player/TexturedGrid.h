// TexturedGrid: a grid of positioned, textured vertices with its index buffer, filled
// bilinearly from a quad; the shader effects and the 2D texts deform it. GridIndexBuffer
// builds the indices of a vertex grid, two triangles per cell.
#pragma once

#include <cstdint>

#include "player/VX_SimpleMesh.h"

class MediaQuad;

// x, y, z, u, v: 20 bytes, D3DFVF_XYZ | D3DFVF_TEX1.
struct GridVertex {
    static constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_TEX1;
    float x, y, z, u, v;
};
static_assert(sizeof(GridVertex) == 20);

struct GridIndexBuffer {
    // For nx by ny vertices: 2 (nx - 1)(ny - 1) triangles; cell (r, c) with k = r nx + c and
    // k' = k + nx gets k, k + 1, k', k', k + 1, k' + 1. The buffer is kept when it already has
    // room on the current device. Fewer than 2 vertices on a side give no triangles.
    void Build(int nx, int ny);

    ComHolder<IDirect3DIndexBuffer9> indexBuffer;
    int triangleCount = 0;
    void* locked = nullptr;
    UINT capacity = 0;  // bytes
};

class TexturedGrid : public VX_IndexedMesh<GridVertex> {
public:
    // 16-bit indices reach 65536 vertices.
    static constexpr long MaxVertices = 65536;

    // a columns and b rows of cells: (a + 1)(b + 1) vertices and their indices. A size below 0
    // or beyond MaxVertices leaves an empty grid (no buffers, size 0 x 0). Buffers with room
    // are kept and refilled.
    void SetGridSize(int a, int b);
    // The quad's corners 1, 0, 3, 2 with the texture coordinates (0, v), (0, 0), (u, v), (u, 0).
    void FillFromQuad(float u, float v, const MediaQuad& quad);
    // As FillFromQuad with the texture window from (us, vs) of size (du, dv).
    void FillFromQuadUvRect(const MediaQuad& quad, float us, float vs, float du, float dv);
    // Vertex i (a + 1) + j, for i in 0..b and j in 0..a, is P + (Q - P) t with s = i / b,
    // t = j / a, P = c0 + (c2 - c0) s and Q = c1 + (c3 - c1) s, per component. A side of 0
    // cells takes s (t) = 0.
    void FillBilinear(const GridVertex& c0, const GridVertex& c1, const GridVertex& c2,
                      const GridVertex& c3);

    int columns = 0;
    int rows = 0;

private:
    GridIndexBuffer indices;
};
