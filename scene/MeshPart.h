// MeshPart: one textured mesh of a 3D object and the frames it is drawn at, so one mesh (a
// wing) can be drawn for many frames: the draw data the layer reads of the 3D text and other
// 3D objects (DrawParts, DrawTwoSided).
#pragma once

#include <list>

#include "platform/d3d9/d3d9.h"
#include "player/VX_SimpleMesh.h"
#include "scene/ComHolder.h"
#include "scene/VX_Frame.h"

// Position, normal and texture coordinates: 32 bytes, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1.
struct MeshPartVertex {
    static constexpr DWORD Fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshPartVertex) == 32);

struct MeshPart {
    // The mesh's frame node has one child frame per instance of a 3D-in-2D array.
    VX_IndexedMesh<MeshPartVertex> mesh;
    ComHolder<IDirect3DTexture9> texture;
    // Non-zero: the back faces are drawn too, with alpha blending.
    int twoSided = 0;
    // The frames whose world matrices the part is drawn with (not owned); each frame's
    // cull-side flag (VX_Frame::visible) selects counter-clockwise culling.
    std::list<VX_Frame*> frames;
};
