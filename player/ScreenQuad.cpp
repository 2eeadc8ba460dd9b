/*
 * Fills the four-vertex buffers of the coloured and the textured quad. The geometry setters make
 * sure the buffer exists, lock it, write corners and colours, and unlock it; when the lock fails,
 * no vertices are written. The alpha methods create no buffer, so they come after a geometry
 * setter.
 */
#include "player/ScreenQuad.h"

#include "player/CurrentDevice.h"

namespace {

// The positions and rhw of the geometry's corners into the four vertices at v (null: none).
template <class Vertex>
void WritePositions(Vertex* v, const QuadGeometry& geometry) {
    if (!v) return;
    for (int i = 0; i < 4; ++i) {
        const QuadCorner& c = geometry.corners[i];
        v[i].x = c.x;
        v[i].y = c.y;
        v[i].z = 0.0f;
        v[i].rhw = c.rhw;
    }
}

}  // namespace

void ScreenQuad::CreateBuffer() {
    stride = Stride;
    vertices.Create(4, Stride, Fvf, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    // The strip draws vertices 0, 1, 2 and then 1, 2, 3, so the geometry's corners have to come in
    // that zigzag order.
    primitiveType = D3DPT_TRIANGLESTRIP;
    primitiveCount = 2;
}

// Neither locks nor unlocks: the caller must hold the lock while this runs.
void ScreenQuad::WriteCorners(const QuadGeometry& geometry) {
    WritePositions(static_cast<RhwColorVertex*>(vertices.locked), geometry);
}

void ScreenQuad::SetGeometryColor(const QuadGeometry& geometry, D3DCOLOR color) {
    CreateBuffer();
    auto* v = vertices.LockAs<RhwColorVertex>();
    if (!v) return;
    WriteCorners(geometry);
    for (int i = 0; i < 4; ++i) v[i].color = color;
    vertices.Unlock();
}

void ScreenQuad::SetCornerAlpha(float a0, float a1, float a2, float a3) {
    // Both vertex layouts put the colour at byte 16.
    BYTE* bytes = static_cast<BYTE*>(vertices.Lock());
    if (!bytes) return;
    const float alphas[4] = {a0, a1, a2, a3};
    for (int i = 0; i < 4; ++i) {
        // The step is the stride of the actual buffer, so one loop serves both layouts: vertex 2
        // starts at byte 40 in the coloured quad and at byte 56 in the textured one.
        auto* v = reinterpret_cast<RhwColorVertex*>(bytes + i * stride);
        v->color = WithAlpha(v->color, alphas[i]);
    }
    vertices.Unlock();
}

void TexturedScreenQuad::CreateBuffer() {
    stride = Stride;
    vertices.CreateRhwBuffer(4, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED);
    primitiveType = D3DPT_TRIANGLESTRIP;
    primitiveCount = 2;
}

void TexturedScreenQuad::WriteCorners(const QuadGeometry& geometry) {
    auto* v = static_cast<RhwTexturedVertex*>(vertices.locked);
    if (!v) return;
    WritePositions(v, geometry);
    for (int i = 0; i < 4; ++i) {
        v[i].u = geometry.corners[i].u;
        v[i].v = geometry.corners[i].v;
    }
}

void TexturedScreenQuad::SetTextureAndGeometry(IDirect3DTexture9* newTexture,
                                               const QuadGeometry& geometry) {
    if (newTexture != texture.Get()) {
        // Attach takes over a reference without adding one, so it is added first and the caller
        // keeps its own. A texture that is already held needs no second reference.
        if (newTexture) newTexture->AddRef();
        texture.Attach(newTexture);
    }
    CreateBuffer();
    auto* v = vertices.LockAs<RhwTexturedVertex>();
    if (!v) return;
    WriteCorners(geometry);
    for (int i = 0; i < 4; ++i) v[i].color = 0xFFFFFFFFu;
    vertices.Unlock();
}

void TexturedScreenQuad::SetAlpha(float alpha) { SetCornerAlpha(alpha, alpha, alpha, alpha); }

void TexturedScreenQuad::SetResampledTexture(const ComHolder<IDirect3DTexture9>& source,
                                             unsigned int n) {
    // n = 0 gives 128 and n = 3 gives 1024; a larger n than 6 is treated as 6 and gives 8192.
    const UINT side = 128u << (n < 6 ? n : 6);
    texture = CopyTextureResized(source, side, side, D3DFMT_A8R8G8B8);
}
