// VX_FogConstructor: patches of mist that drift inside the view, bounce at its edges by their
// centre, pulse and turn a little on every update. VX_LightingConstructor: flashes that light
// up at a random place and tilt, fade within a sixth of a second, may flicker, and stay dark
// for a random pause. VX_GrassConstructor: blades rooted on the view's bottom edge that lean
// from side to side in a travelling wave.
#pragma once

#include "scene/UINTSclaleTo.h"
#include "sprites/VX_BaseSpriteProp.h"

class VX_FogConstructor : public VX_ParticleSystemCtrl {
public:
    VX_FogConstructor();

    // The two maximum drifts, then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_FogConstructor(*this); }

    float maxDriftX = 40.0f;  // pixels per second of the view clock
    float maxDriftY = 40.0f;
};

class VX_LightingConstructor : public VX_ParticleSystemCtrl {
public:
    VX_LightingConstructor();

    // The dark times (v > 1), then the sprite section; the timing becomes random.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    // Flashes ignore the time line's fade.
    D3DCOLOR ApplyAlpha(D3DCOLOR colour) override { return colour; }
    VX_ParticleSystemCtrl* Clone() const override { return new VX_LightingConstructor(*this); }

    // Pauses between two flashes of a sprite, hundredths of a second.
    UINTSclaleTo<float> minDark{1.0f, 0.0f, 100u};
    UINTSclaleTo<float> maxDark{1.0f, 0.0f, 500u};
};

class VX_GrassConstructor : public VX_ParticleSystemCtrl {
public:
    // A flow-family timing of kind 6 whose fade scales the local time, as its reader makes it.
    VX_GrassConstructor();

    // The sway angle, then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    // The alpha byte times the fade only while the fade scales transparency.
    D3DCOLOR ApplyAlpha(D3DCOLOR colour) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_GrassConstructor(*this); }

    float swayAngle = 3.0f;  // degrees: the largest lean from upright
};
