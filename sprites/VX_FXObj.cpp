/*
 * Carries a control's sprites from update to drawing for the plain and the glowing effect systems.
 * Update refills the array, steps the clocks, updates the sprites and writes the vertices last, so
 * that Draw finds finished quads. The glowing object first draws its shapes off screen and blends
 * them over the scene, and falls back to the sprites alone when it has no room or no target.
 */
#include "sprites/VX_FXObj.h"

#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_ABRender.h"

// The copy must not be null, since it is dereferenced at once; CreateRenderObject checks its cast
// before coming here.
VX_FXObj::VX_FXObj(VX_BaseFXCtrl* copy) : VX_ABObj(copy), control(copy) {
    array.Bind(control, 1.0f);
    control->ReloadResources();
}

VX_FXObj::~VX_FXObj() = default;

void VX_FXObj::Draw(VX_ABRender* renderer) {
    if (control->SetupEffect(renderer, array)) renderer->DrawColoredIndexedFx(array, &control->effect);
}

void VX_FXObj::Update(float t) {
    array.FillUp();  // sprites the show's allowance held back, once it has room
    control->StepClock(t);
    for (SpriteRecord& s : array.sprites) control->UpdateSprite(s);
    array.FillVertices();
}

VX_GlowingObj::VX_GlowingObj(VX_GlowEffectCtrl* copy) : VX_ABObj(copy), control(copy) {
    array.Bind(control, 1.0f);
    control->ReloadResources();
}

VX_GlowingObj::~VX_GlowingObj() = default;

const GuidKey& VX_GlowingObj::SharedGlowKey() {
    static const GuidKey key;
    return key;
}

bool VX_GlowingObj::EnsureGlowTarget() {
    if (!glowTarget) {
        VX_DocResManager* document = GetCurrentResManager();
        if (!document) return false;
        glowTarget = &document->GetRenderTargetSet(SharedGlowKey());
    }
    // The target is shared, so size and surface are checked at each call. A failed Create shows as
    // a missing current surface.
    if (glowTarget->width != GlowSide || glowTarget->height != GlowSide || !glowTarget->current)
        glowTarget->Create(GlowSide, GlowSide);
    return bool(glowTarget->current);
}

bool VX_GlowingObj::HoldsGlowPasses() {
    // The copy of the frame below and the composite over it each fill the stage once.
    return glowPasses.HoldsStageFills(2.0);
}

void VX_GlowingObj::Draw(VX_ABRender* renderer) {
    ComHolder<ID3DXEffect>& effect = control->effect;
    // The glow family draws only through its effect; without sprites the glow is empty.
    if (!effect || array.sprites.empty()) return;
    if (HoldsGlowPasses() && EnsureGlowTarget()) {
        const D3DXVECTOR4 glow = control->GlowVector();
        // Texture1 serves three passes in turn (glow shape, scene copy, sprite image), so each
        // pass must set it again.
        effect->SetTexture("Texture1", control->glowTexture.Get());
        effect->SetTechnique("Blend_Max");
        glowTarget->BeginRenderTo(glowTarget->current.Get());
        renderer->PushView(glowTarget->width, glowTarget->height, 3);
        // Cleared once the target is bound, because it may still hold another object's glow.
        if (IDirect3DDevice9* device = CurrentD3DDevice())
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);
        renderer->DrawColoredIndexedFx(array, &effect);
        glowTarget->EndRenderTo();
        renderer->PopView();

        effect->SetTechnique(control->blend.value == 1 ? "Blend_Screen" : "Blend_Normal");
        effect->SetVector("BlendColor", &glow);
        effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
        effect->SetTexture("Texture2", glowTarget->current.Get());
        renderer->DrawFx(renderer->GetScreenQuad(), &effect);
    }
    effect->SetTechnique("Common");
    effect->SetTexture("Texture1", control->spriteTexture.Get());
    renderer->DrawColoredIndexedFx(array, &effect);
}

void VX_GlowingObj::Update(float t) {
    array.FillUp();  // sprites the show's allowance held back, once it has room
    // Runs before the sprite loop because subclasses may restart per-update counters here, and
    // before StepClock, so it sees the clocks of the previous update.
    control->PreUpdate();
    control->StepClock(t);
    for (SpriteRecord& s : array.sprites) control->UpdateSprite(s);
    array.FillVertices();
}
