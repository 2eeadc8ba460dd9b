// VX_SpriteArrayObj: the render object of a sprite array, as far as the layer's
// DrawMeshObject reads it.
#pragma once

#include "player/VX_SimpleMesh.h"
#include "scene/ComHolder.h"
#include "scene/KVI_RenderObj.h"

// What the layer draws of a sprite array.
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

class VX_SpriteArrayObj : public VX_ABObj {
public:
    using VX_ABObj::VX_ABObj;
    virtual SpriteArrayDraw GetDrawData() = 0;
};
