// VX_StatObjConstructor: a sprite system whose sprite stays at a fixed centre, turned by a
// fixed angle, with a rectangle around it for hit tests. VX_FlowerConstructor: a static object
// that sways about its foot. VX_DischargeConstructor: a static object whose sprite-sheet frames
// jump at random, like a spark.
#pragma once

#include "sprites/VX_BaseSpriteProp.h"

class VX_StatObjConstructor : public VX_ParticleSystemCtrl {
public:
    VX_StatObjConstructor();
    VX_StatObjConstructor(const VX_StatObjConstructor& other);

    // The object rectangle, the angle, the mirrors (v < 2), then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    // Placed at the middle of the scene once, while the keep-GUID flag is clear.
    KVI_RenderObj* CreateRenderObject() override;
    QuadGeometry GetViewQuad() const override;
    bool HitTest(float x, float y) override { return object.HitTest(x, y); }
    bool ExceedsGroupLimit(int* counter) override { return false; }
    void InitSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_StatObjConstructor(*this); }

    // Edges: the sprite's bounds; the two further values: its centre in scene pixels.
    MediaRectangle object;
    MediaParamT<unsigned int> angle{0u};  // degrees
    D3DXMATRIX rotation;
};

class VX_FlowerConstructor : public VX_StatObjConstructor {
public:
    // A flow-family timing of kind 6 whose fade scales the local time, as its reader makes it.
    VX_FlowerConstructor();

    // The sway angle, then the static section.
    bool Load(VX_IOF_Archive& archive, int version);

    void UpdateSprite(SpriteRecord& sprite) override;
    // The alpha byte times the fade only while the fade scales transparency.
    D3DCOLOR ApplyAlpha(D3DCOLOR colour) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_FlowerConstructor(*this); }

    float swayAngle = 1.5f;  // degrees
};

class VX_DischargeConstructor : public VX_StatObjConstructor {
public:
    // The static section.
    bool Load(VX_IOF_Archive& archive, int version);

    // A random sheet frame other than `index` (with one column, the only one).
    unsigned int NextFrame(unsigned int index) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_DischargeConstructor(*this); }
};
