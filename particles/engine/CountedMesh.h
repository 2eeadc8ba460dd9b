// CountedMesh: the quad mesh a picture node or a tree leaf fills every frame, an indexed mesh of
// position-colour-texture vertices that carries the number of triangles to draw this frame.
#pragma once

#include "player/VX_SimpleMesh.h"

struct CountedMesh : VX_IndexedMesh<DX_V::PCT> {
    // Triangles to draw from the buffers (2 per filled quad); the buffers may hold more.
    int primitives = 0;
};
