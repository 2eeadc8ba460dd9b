// SpriteArrayDraw: what the layer's DrawMeshObject reads of a sprite array (its quad mesh, the
// current frame's texture, the second texture, the blend mode and the sprite count), and
// SpriteArrayDrawSource, the interface a sprite array's render object gives it through.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "scene/ComHolder.h"

template <class V>
class VX_IndexedMesh;
namespace DX_V {
struct PCT;
}

struct SpriteArrayDraw {
    // The array's quad geometry: world matrix, buffers, vertex count, primitive type.
    VX_IndexedMesh<DX_V::PCT>* mesh = nullptr;
    // The texture of the current animation frame.
    IDirect3DTexture9* frameTexture = nullptr;
    // The second texture with a reference of its own, or empty.
    ComHolder<IDirect3DTexture9> secondTexture;
    // The control's blend mode (0 blended, 1 additive) and sprite count.
    int blendMode = 0;
    unsigned int spriteCount = 0;
};

class SpriteArrayDrawSource {
public:
    virtual SpriteArrayDraw GetDrawData() = 0;

protected:
    ~SpriteArrayDrawSource() = default;
};
