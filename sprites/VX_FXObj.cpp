#include "sprites/VX_FXObj.h"

#include "player/CurrentDevice.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_ABRender.h"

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
    if (VX_DocResManager* document = GetCurrentResManager()) {
        glowTarget = &document->GetRenderTargetSet(glowKey);
        glowTarget->Create(512, 512);
    }
}

VX_GlowingObj::~VX_GlowingObj() = default;

void VX_GlowingObj::Draw(VX_ABRender* renderer) {
    ComHolder<ID3DXEffect>& effect = control->effect;
    // The glow family draws only through its effect, into its own target.
    if (!effect || !glowTarget || !glowTarget->current) return;
    const D3DXVECTOR4 glow = control->GlowVector();

    effect->SetTexture("Texture1", control->glowTexture.Get());
    effect->SetTechnique("Blend_Max");
    glowTarget->BeginRenderTo(glowTarget->current.Get());
    renderer->PushView(glowTarget->width, glowTarget->height, 3);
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

    effect->SetTechnique("Common");
    effect->SetTexture("Texture1", control->spriteTexture.Get());
    renderer->DrawColoredIndexedFx(array, &effect);
}

void VX_GlowingObj::Update(float t) {
    array.FillUp();  // sprites the show's allowance held back, once it has room
    control->PreUpdate();
    control->StepClock(t);
    for (SpriteRecord& s : array.sprites) control->UpdateSprite(s);
    array.FillVertices();
}
