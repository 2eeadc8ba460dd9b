// VX_SparkleConstructor: twinkling points that drift slowly and pulse, each largest and widest
// when brightest. VX_GodRayConstructor: tall slanted light beams over the whole scene height
// that drift sideways and pulse.
#pragma once

#include "sprites/VX_BaseSpriteProp.h"

class VX_SparkleConstructor : public VX_ParticleSystemCtrl {
public:
    // Marked as a view object, a flow-family timing and kind 1, as its reader makes it.
    VX_SparkleConstructor();

    // The sprite section only.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_SparkleConstructor(*this); }
};

class VX_GodRayConstructor : public VX_ParticleSystemCtrl {
public:
    // The slant, then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_GodRayConstructor(*this); }

    MediaParamT<unsigned int> slant{80u};  // degrees; 90 is upright
};
