// ScreenQuad: four pre-transformed coloured vertices in a vertex buffer (fade overlays);
// TexturedScreenQuad adds a texture and texture coordinates (the splash, target quads).
// Callers draw them: the quad's FVF, stream 0 with its stride, two strip primitives.
#pragma once

#include "player/QuadGeometry.h"
#include "player/VertexBufferHolder.h"
#include "scene/VX_Frame.h"

class ScreenQuad : public VX_Frame {
public:
    static constexpr DWORD Fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    static constexpr UINT Stride = sizeof(RhwColorVertex);

    // A buffer of 4 vertices (write-only, managed) on the current device, kept when it
    // already exists there.
    void CreateBuffer();
    // Positions and rhw of the corners into the locked buffer; colours untouched.
    void WriteCorners(const QuadGeometry& geometry);
    void SetGeometryColor(const QuadGeometry& geometry, D3DCOLOR color);
    // Each vertex's alpha byte from its own value, RGB kept.
    void SetCornerAlpha(float a0, float a1, float a2, float a3);

    VertexBufferHolder vertices;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    UINT primitiveCount = 2;
    // Bytes per vertex of the buffer: 20, or 28 for the textured quad.
    UINT stride = Stride;
};

class TexturedScreenQuad : public ScreenQuad {
public:
    static constexpr DWORD Fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr UINT Stride = sizeof(RhwTexturedVertex);

    void CreateBuffer();
    // Positions, rhw and texture coordinates of the corners; colours untouched.
    void WriteCorners(const QuadGeometry& geometry);
    // Holds the texture (a reference of its own) and the geometry in opaque white.
    void SetTextureAndGeometry(IDirect3DTexture9* texture, const QuadGeometry& geometry);
    void SetAlpha(float alpha);
    // Untextured (the program's resources hold no built-in image 0), then as
    // SetTextureAndGeometry. In module vx_player_quad_images, which loads resources.
    void SetGeometryUntextured(const QuadGeometry& geometry);
    // Built-in image 5 without a mip chain as a centred square two thirds of the back
    // buffer's height, opaque white. In module vx_player_quad_images.
    void SetSplashImage();
    // The texture becomes a square managed copy of side 128 << n (n at most 6) of the source.
    void SetResampledTexture(const ComHolder<IDirect3DTexture9>& source, unsigned int n);

    ComHolder<IDirect3DTexture9> texture;
};
