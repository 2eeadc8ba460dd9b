// The render objects of the effect-drawn sprite systems. VX_FXObj: the quads of a
// VX_BaseFXCtrl drawn with the effect its control prepares. VX_GlowingObj: the quads of a
// VX_GlowEffectCtrl drawn as a glow shape into a 512 x 512 target, the glow composited over
// the scene, then the sprites on top. Every glowing object of a document draws through one
// glow target: each clears it, draws into it and composites it within its own draw.
#pragma once

#include "player/RenderTargetSet.h"
#include "player/TargetAccount.h"
#include "scene/GuidKey.h"
#include "scene/KVI_RenderObj.h"
#include "sprites/ParticleGeomArray.h"
#include "sprites/VX_FXParticleSystemCtrl.h"

class VX_FXObj : public VX_ABObj {
public:
    // Takes the copy of the control: all sprites made, its effect loaded.
    explicit VX_FXObj(VX_BaseFXCtrl* copy);
    VX_FXObj(const VX_FXObj&) = delete;
    VX_FXObj& operator=(const VX_FXObj&) = delete;
    ~VX_FXObj() override;

    // The sprites with the effect's current technique, when the control prepared it.
    void Draw(VX_ABRender* renderer) override;
    // The sprites the allowance held back, the control's clocks, every sprite, the vertices.
    void Update(float localTime) override;
    void NotifyConstructor() override { control->SyncEdges(); }

    VX_BaseFXCtrl& Control() { return *control; }
    ParticleGeomArray& Array() { return array; }

private:
    VX_BaseFXCtrl* control;  // owned by the VX_ABObj part
    ParticleGeomArray array;
};

class VX_GlowingObj : public VX_ABObj {
public:
    // Takes the copy of the control: all sprites made, its effect and textures loaded. The
    // glow target is the document's shared one, made at its first draw.
    explicit VX_GlowingObj(VX_GlowEffectCtrl* copy);
    VX_GlowingObj(const VX_GlowingObj&) = delete;
    VX_GlowingObj& operator=(const VX_GlowingObj&) = delete;
    ~VX_GlowingObj() override;

    // The glow shapes into the target ("Blend_Max"), the target over the scene
    // ("Blend_Screen" for blend 1, else "Blend_Normal"), the sprites on top ("Common"). The
    // copy of the frame below and the composite each cover the view: the object holds their
    // fill of the show's allowance once it draws its glow, and one without room draws its
    // sprites alone until room frees.
    void Draw(VX_ABRender* renderer) override;
    // The glow reads the scene behind it while it shows sprites and has room for its passes.
    bool NeedsScreenCopy() override { return visible && !array.sprites.empty() && HoldsGlowPasses(); }
    bool ReadsFrameBelow() override { return true; }
    // Held-back sprites, PreUpdate, the control's clocks, every sprite, the vertices.
    void Update(float localTime) override;
    void NotifyConstructor() override { control->SyncEdges(); }

    VX_GlowEffectCtrl& Control() { return *control; }
    ParticleGeomArray& Array() { return array; }
    RenderTargetSet* GlowTarget() { return glowTarget; }

    // The key of the glow target every glowing object of a document shares.
    static const GuidKey& SharedGlowKey();
    static constexpr UINT GlowSide = 512;

private:
    // The shared glow target at its size, made when missing; false when the device refuses it.
    bool EnsureGlowTarget();
    bool HoldsGlowPasses();

    VX_GlowEffectCtrl* control;  // owned by the VX_ABObj part
    RenderTargetSet* glowTarget = nullptr;  // the document's
    ParticleGeomArray array;
    TargetAccount glowPasses;
};
