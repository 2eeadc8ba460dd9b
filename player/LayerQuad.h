// LayerQuad: the screen quad of a 2D light layer, four XYZ|TEX1 vertices covering the
// picture in scene units, with the picture it is drawn with. Effects draw over it too.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "player/TextureInfo.h"
#include "scene/ComHolder.h"
#include "scene/VX_Frame.h"

class LayerQuad : public VX_Frame {
public:
    // One vertex as the buffer holds it.
    struct Vertex {
        float x, y, z;
        float u, v;
    };
    static constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_TEX1;
    static constexpr UINT Stride = sizeof(Vertex);

    // A new 80-byte managed buffer on the current device replaces the old one.
    void CreateBuffer();
    // Makes the buffer and writes the texture coordinates and positions.
    void Fill();
    // Holds the picture's texture and takes its size.
    void SetImage(const TextureInfo& info);
    // Lets go of the picture's texture; its size stays.
    void ReleaseTexture() {
        texture.Release();
        picture.texture.Release();
    }
    // Rewrites the four positions for a w x h picture (truncated to whole pixels).
    void SetSize(float width, float height);

    IDirect3DVertexBuffer9* Buffer() const { return buffer.Get(); }
    IDirect3DTexture9* Texture() const { return texture.Get(); }
    const TextureInfo& Picture() const { return picture; }
    TextureInfo& Picture() { return picture; }

    UINT vertexCount = 4;
    D3DPRIMITIVETYPE primitiveType = D3DPT_TRIANGLESTRIP;
    UINT primitiveCount = 0;  // 2 once the buffer exists

private:
    void WriteVertices();

    ComHolder<IDirect3DVertexBuffer9> buffer;
    ComHolder<IDirect3DTexture9> texture;
    unsigned int width = 0;
    unsigned int height = 0;
    TextureInfo picture;
};
