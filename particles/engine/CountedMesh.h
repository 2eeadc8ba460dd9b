// CountedMesh: the quad mesh a picture node or a tree leaf fills every frame, an indexed mesh of
// position-colour-texture vertices that carries the number of triangles to draw this frame.
#pragma once

#include <cstddef>

#include "platform/d3dx9/d3dx9effect.h"
#include "player/VX_SimpleMesh.h"

struct CountedMesh : VX_IndexedMesh<DX_V::PCT> {
    // n quads of buffers (at most MaxQuads, the most 16-bit indices address) and 2n triangles
    // to draw; the buffers only grow.
    void SetCountedQuads(UINT n);
    // SetCountedQuads for n quads (held to MaxQuads), then their vertices locked for writing:
    // null when there are none to draw or the lock fails.
    DX_V::PCT* LockQuads(std::size_t n);
    // Room for a caller-filled triangle list: vertices (at most MaxVertices, the most 16-bit
    // indices address) and 16-bit indices for primitiveCapacity triangles. Each buffer is made
    // again only when it lacks room; the counts are recorded either way.
    void ReserveBuffers(UINT vertexCount, UINT primitiveCapacity);
    // Every pass of the effect's technique over the counted triangles, with the view and
    // projection of the current view state and the mesh's frame as world transform. Nothing
    // without a device, a view state, an effect or buffers.
    void DrawWithEffect(ID3DXEffect* effect, const char* technique) const;

    static constexpr UINT MaxVertices = 65536;
    // Bytes of index buffer ReserveBuffers makes per triangle.
    static constexpr UINT IndexBytesPerPrimitive = 16;

    // Triangles to draw from the buffers (2 per filled quad); the buffers may hold more.
    int primitives = 0;

private:
    // The index buffer holds the caller's indices, not the quad pattern.
    bool customIndices = false;
};
