// MeshBuffers: an .X mesh copied into vertex and index buffers of its own, with its
// bounding sphere. An entry whose vertex count is 0 is not loaded.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "scene/ComHolder.h"

struct MeshBuffers {
    // Members go in reverse: the index buffer is released before the vertex buffer.
    ComHolder<IDirect3DVertexBuffer9> vertexBuffer;
    ComHolder<IDirect3DIndexBuffer9> indexBuffer;  // 16-bit indices, three per face
    unsigned int vertexCount = 0;
    unsigned int faceCount = 0;
    float radius = 0.0f;
    D3DXVECTOR3 center{0.0f, 0.0f, 0.0f};

    bool Loaded() const { return vertexCount != 0; }
};
