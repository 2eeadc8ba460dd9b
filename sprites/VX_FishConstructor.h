// VX_FishConstructor: creatures that swim about the view at random speeds, turn round once
// they have left it sideways (drawn mirrored while swimming left), bounce off its top and
// bottom and change course at random moments. VX_GhostConstructor: the same with the alpha of
// the time line's fade, one sprite placed anew after each hidden phase. VX_BirdConstructor:
// the same with minimum speeds.
#pragma once

#include "sprites/VX_BaseSpriteProp.h"

class VX_FishConstructor : public VX_ParticleSystemCtrl {
public:
    // The two maximum speeds, then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    bool ExceedsGroupLimit(int* counter) override { return waiting != 0; }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_FishConstructor(*this); }

    float maxSpeedX = 80.0f;  // horizontal speeds are drawn from -A to A pixels per second
    float maxSpeedY = 50.0f;
};

class VX_GhostConstructor : public VX_FishConstructor {
public:
    VX_GhostConstructor();

    // The fish section; a version-1 section gets a random time line that fades in and out.
    bool Load(VX_IOF_Archive& archive, int version);

    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_GhostConstructor(*this); }

    bool respawn = false;
};

class VX_BirdConstructor : public VX_FishConstructor {
public:
    // The fish section.
    bool Load(VX_IOF_Archive& archive, int version);

    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_BirdConstructor(*this); }
};
