// VX_FlowConstructor: sprites that drift across the view in one direction while swaying
// sideways (leaves, snow, bubbles, petals); each side of the view has its own rule. Larger
// sprites pass faster. VX_RainConstructor: the same with rain defaults, drops turned a
// quarter and a pulsing alpha.
#pragma once

#include "scene/MediaFloat.h"
#include "sprites/VX_BaseSpriteProp.h"
#include "sprites/VX_BoundControl.h"

class VX_FlowConstructor : public VX_ParticleSystemCtrl {
public:
    enum Orientation { Upright = 0, Turned = 1, MirrorX = 2, MirrorY = 3 };

    VX_FlowConstructor();
    VX_FlowConstructor(const VX_FlowConstructor& other);

    // The "VX_FlowConstructor" section: direction, sway, speed, orientation (v >= 2), the
    // four side records (v >= 4), then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    KVI_RenderObj* CreateRenderObject() override { return CreateSpriteRenderObject(); }
    bool ExceedsGroupLimit(int* counter) override { return waiting != 0; }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    // With the fade scaling counts, the first trunc(fade x count) sprites.
    unsigned int GetSpriteCount() override;
    // With the fade scaling transparency, the alpha byte times the fade.
    D3DCOLOR ApplyAlpha(D3DCOLOR colour) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_FlowConstructor(*this); }

    // Direction matrix and vectors from the direction in degrees.
    void OnDirectionChanged(unsigned int direction);
    // Half sizes, colour and the axes of the orientation.
    void FinishSprite(SpriteRecord& sprite);

    MediaParamT<unsigned int> direction{0u};
    MediaFloat<unsigned int> swayAmplitude{3.0f, 0.0f};   // scene pixels per second
    MediaFloat<unsigned int> swayFrequency{0.25f, 0.0f};  // decisions per second
    float speed = 0.0f;
    MediaParamT<int> orientation{0};
    VX_BoundControl sides[4];  // top, bottom, left, right
    D3DXVECTOR4 directionVector{0, 0, 0, 0};
    D3DXVECTOR4 sideVector{0, 0, 0, 0};
    D3DXMATRIX directionMatrix;

private:
    void BindSides();
    MediaControlSet callbacks;
};

class VX_RainConstructor : public VX_FlowConstructor {
public:
    VX_RainConstructor();

    // The base section only.
    bool Load(VX_IOF_Archive& archive, int version);

    bool ExceedsGroupLimit(int* counter) override { return *counter > 1; }
    void InitSprite(SpriteRecord& sprite) override;
    void UpdateSprite(SpriteRecord& sprite) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_RainConstructor(*this); }

    D3DXMATRIX dropMatrix;
};
