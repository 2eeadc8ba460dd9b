// VX_SpriteArrayObj: the render object of a sprite array; the layer's DrawMeshObject reads it
// through its draw data (scene/SpriteArrayDraw.h).
#pragma once

#include "scene/KVI_RenderObj.h"
#include "scene/SpriteArrayDraw.h"

class VX_SpriteArrayObj : public VX_ABObj, public SpriteArrayDrawSource {
public:
    using VX_ABObj::VX_ABObj;
};
