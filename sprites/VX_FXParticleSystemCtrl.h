// The sprite systems drawn through a shader effect. VX_FXParticleSystemCtrl: a sprite system
// with an effect link and its compiled effect. VX_BaseFXCtrl: one whose subclass prepares the
// effect before each draw (drawn by VX_FXObj). VX_StatBaseFXCtrl: one anchored at a centre
// point with a height and a width (the explosion and the text sprites). VX_GlowEffectCtrl:
// sprites with a coloured glow gathered in an off-screen target (drawn by VX_GlowingObj).
#pragma once

#include "platform/d3dx9/d3dx9effect.h"
#include "scene/ComHolder.h"
#include "sprites/VX_BaseSpriteProp.h"

class VX_ABRender;
class ParticleGeomArray;

class VX_FXParticleSystemCtrl : public VX_ParticleSystemCtrl {
public:
    VX_FXParticleSystemCtrl() = default;
    // Copies the link and shares the effect.
    VX_FXParticleSystemCtrl(const VX_FXParticleSystemCtrl& other);

    // The effect link, then the sprite section.
    bool Load(VX_IOF_Archive& archive, int version);

    // The compiled effect of the link from the current document, replacing the previous one
    // (null when it cannot be made).
    virtual void ReloadResources();

    VX_HLSLEffectFile effectLink;
    ComHolder<ID3DXEffect> effect;
};

class VX_BaseFXCtrl : public VX_FXParticleSystemCtrl {
public:
    // Its own (empty) section, then the effect section under the next header.
    bool ReadSection(VX_IOF_Archive& archive);

    // A VX_FXObj on a copy of the system.
    KVI_RenderObj* CreateRenderObject() override;
    // Sets the effect's values for drawing the array; false draws nothing.
    virtual bool SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) = 0;
};

class VX_StatBaseFXCtrl : public VX_BaseFXCtrl {
public:
    // The centre at the middle of the current document's scene.
    VX_StatBaseFXCtrl();

    // Centre x, y, z; from version 2 height and width; then the FX section.
    bool Load(VX_IOF_Archive& archive, int version);

    // The effect; an object not yet placed (keep-GUID flag clear) moves its centre to the
    // middle of the scene once and becomes placed.
    void ReloadResources() override;

    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<unsigned int> height{0u};
    MediaParamT<unsigned int> width{0u};
};

class VX_GlowEffectCtrl : public VX_FXParticleSystemCtrl {
public:
    VX_GlowEffectCtrl() = default;
    VX_GlowEffectCtrl(const VX_GlowEffectCtrl& other);

    // Glow colour, glow amount, then the effect section.
    bool Load(VX_IOF_Archive& archive, int version);

    // A VX_GlowingObj on a copy of the system.
    KVI_RenderObj* CreateRenderObject() override;
    // The effect, then the first frames of the second image (the glow's shape) and of the
    // image (the sprite drawn on top).
    void ReloadResources() override;
    // Called before each update of the sprites.
    virtual void PreUpdate() {}
    // The glow's tint and strength: red, green, blue over 255 and amount times the fade.
    D3DXVECTOR4 GlowVector() const;

    SmartCOLORREF glowColour{0x000000};
    UINTSclaleTo<float> glowAmount{0.01f, 0.0f, 100u};
    ComHolder<IDirect3DTexture9> glowTexture;
    ComHolder<IDirect3DTexture9> spriteTexture;
};
