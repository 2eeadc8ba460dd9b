/*
 * Fills a vertex grid and its 16-bit triangle list from the four corners of a quad. SetGridSize
 * must come first, since it sets columns and rows and makes both buffers; the fill methods then
 * rewrite only the vertices, in the row-major order that the index builder assumes.
 */
#include "player/TexturedGrid.h"

#include "scene/MediaQuad.h"

void GridIndexBuffer::Build(int nx, int ny) {
    triangleCount = nx >= 2 && ny >= 2 ? 2 * (nx - 1) * (ny - 1) : 0;
    bool kept = false;
    // kept is not read: a buffer with room is written again all the same, because another nx
    // changes the indices.
    if (!CreateIndexBuffer16(indexBuffer, capacity, UINT(triangleCount) * 3 * 2, &kept)) return;
    if (FAILED(indexBuffer->Lock(0, 0, &locked, 0))) {
        locked = nullptr;
        return;
    }
    auto* out = static_cast<std::uint16_t*>(locked);
    for (int r = 0; r + 1 < ny; ++r) {
        for (int c = 0; c + 1 < nx; ++c) {
            const auto k = std::uint16_t(r * nx + c);
            const auto k2 = std::uint16_t((r + 1) * nx + c);
            // With 3 by 2 vertices, cell (0, 1) has k = 1 and k2 = 4 and gives 1, 2, 4 and 4, 2,
            // 5; the two triangles share a diagonal and have the same winding.
            const std::uint16_t cell[6] = {k,  std::uint16_t(k + 1), k2,
                                           k2, std::uint16_t(k + 1), std::uint16_t(k2 + 1)};
            std::copy(cell, cell + 6, out);
            out += 6;
        }
    }
    indexBuffer->Unlock();
    locked = nullptr;
}

void TexturedGrid::SetGridSize(int a, int b) {
    const long vertexCount = (long(a) + 1) * (long(b) + 1);
    // Both signs are tested because two negative sizes can multiply to a positive count: a = b =
    // -3 gives 4. 255 by 255 cells make exactly 65536 vertices and pass.
    if (a < 0 || b < 0 || vertexCount > MaxVertices) {
        columns = rows = 0;
        vertices.Release();
        indexBuffer.Release();
        indices = GridIndexBuffer();
        indexedPrimitiveCount = 0;
        primitiveCount = 0;
        return;
    }
    columns = a;
    rows = b;
    CreateVertexBuffer(UINT(vertexCount));
    indices.Build(a + 1, b + 1);
    indexBuffer = indices.indexBuffer;
    indexedPrimitiveCount = indices.triangleCount;
    lockedIndices = nullptr;
}

void TexturedGrid::FillFromQuad(float u, float v, const MediaQuad& quad) {
    FillFromQuadUvRect(quad, 0.0f, 0.0f, u, v);
}

void TexturedGrid::FillFromQuadUvRect(const MediaQuad& quad, float us, float vs, float du,
                                      float dv) {
    auto record = [&](int corner, float u, float v) {
        const D3DXVECTOR3& p = quad.Corner(corner);
        return GridVertex{p.x, p.y, p.z, u, v};
    };
    // The rows run along u and the columns along v, from vs + dv back to vs, because c0 to c2
    // changes only u and c0 to c1 only v.
    FillBilinear(record(1, us, vs + dv), record(0, us, vs), record(3, us + du, vs + dv),
                 record(2, us + du, vs));
}

void TexturedGrid::FillBilinear(const GridVertex& c0, const GridVertex& c1, const GridVertex& c2,
                                const GridVertex& c3) {
    auto* out = vertices.LockAs<GridVertex>();
    if (!out) return;
    const int a = columns;
    const int b = rows;
    auto lerp = [](float from, float to, float f) { return from + (to - from) * f; };
    for (int i = 0; i <= b; ++i) {
        const float s = b > 0 ? float(i) / float(b) : 0.0f;
        const GridVertex p{lerp(c0.x, c2.x, s), lerp(c0.y, c2.y, s), lerp(c0.z, c2.z, s),
                           lerp(c0.u, c2.u, s), lerp(c0.v, c2.v, s)};
        const GridVertex q{lerp(c1.x, c3.x, s), lerp(c1.y, c3.y, s), lerp(c1.z, c3.z, s),
                           lerp(c1.u, c3.u, s), lerp(c1.v, c3.v, s)};
        for (int j = 0; j <= a; ++j) {
            const float t = a > 0 ? float(j) / float(a) : 0.0f;
            out[i * (a + 1) + j] = {lerp(p.x, q.x, t), lerp(p.y, q.y, t), lerp(p.z, q.z, t),
                                    lerp(p.u, q.u, t), lerp(p.v, q.v, t)};
        }
    }
    vertices.Unlock();
}
