#include "sprites/VX_TexParticleGenerator.h"

#include <algorithm>

#include "player/CurrentDevice.h"
#include "player/LayerQuad.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_ABRender.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_ParticlesObj.h"

VX_TexParticleGenerator::VX_TexParticleGenerator(const VX_TexParticleGenerator& other)
    : VX_ParticleGenerator(other),
      textureLinks(other.textureLinks),
      effectLink(other.effectLink),
      firstColour(other.firstColour),
      secondColour(other.secondColour),
      blendMode(other.blendMode),
      verticalMirror(other.verticalMirror),
      horizontalMirror(other.horizontalMirror),
      imageSource(other.imageSource),
      frames(other.frames),
      effect(other.effect),
      maskKey(other.maskKey) {}

const GuidKey& VX_TexParticleGenerator::SharedMaskKey() {
    static const GuidKey key;
    return key;
}

PreviewImage VX_TexParticleGenerator::GetPreviewImage(int) {
    PreviewImage preview;
    if (textureLinks.empty()) return preview;
    preview.image = &textureLinks.front();
    preview.scale = 1.0f;
    return preview;
}

void VX_TexParticleGenerator::CollectImages(std::vector<VX_ImageFileLink>& images) {
    images.insert(images.end(), textureLinks.begin(), textureLinks.end());
}

void VX_TexParticleGenerator::BindRenderObject(VX_ParticlesObj* object) {
    renderObject = object;
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    frames = imageSource == 0 ? document->GetAnimatedTextures(textureLinks)
                              : document->GetModuleImageSequences(textureLinks);
    const VX_HLSLEffectFile fallback(FallbackEffectId(), Module);
    ComHolder<ID3DXEffect> made;
    document->GetEffect(made, effectLink, &fallback);
    effect = made;
}

bool VX_TexParticleGenerator::NeedsScreenCopy() {
    return blendMode.value == Screen || blendMode.value == ColorDodge;
}

void VX_TexParticleGenerator::EnsureMaskTarget() {
    VX_DocResManager* document = GetCurrentResManager();
    if (!document) return;
    maskTarget = &document->GetRenderTargetSet(maskKey);
    const D3DSURFACE_DESC desc = GetBackBufferDesc();
    if (maskTarget->width != desc.Width || maskTarget->height != desc.Height || !maskTarget->current)
        maskTarget->Create(desc.Width, desc.Height);
}

IDirect3DTexture9* VX_TexParticleGenerator::FrameTexture(int i) const {
    if (frames.empty()) return nullptr;
    const int last = int(frames.size()) - 1;
    return frames[std::size_t(std::clamp(i, 0, last))].CurrentTexture();
}

bool VX_TexParticleGenerator::BeginMask(VX_ABRender* renderer, D3DCOLOR clear) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !maskTarget || !maskTarget->current) return false;
    maskTarget->BeginRenderTo(maskTarget->current.Get());
    renderer->PushView(maskTarget->width, maskTarget->height, 3);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    return true;
}

void VX_TexParticleGenerator::EndMask(VX_ABRender* renderer) {
    maskTarget->EndRenderTo();
    renderer->PopView();
}

void VX_TexParticleGenerator::DrawMasked(VX_ABRender* renderer, VX_ParticlesObj* object,
                                         IDirect3DTexture9* texture) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    if (!effect) {
        if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetTexture(0, texture);
        renderer->DrawSpriteRangeFx(object->Batch(0), nullptr, 0, object->QuadCount(0));
        return;
    }
    effect->SetTechnique("BlendMask");
    effect->SetFloat("MaskBase", 0.0f);
    if (!BeginMask(renderer, 0x00000000)) return;
    effect->SetTexture("Texture1", texture);
    renderer->DrawSpriteRangeFx(object->Batch(0), &effect, 0, object->QuadCount(0));
    EndMask(renderer);
    ComposeMask(renderer);
}

void VX_TexParticleGenerator::DrawJoinedMask(std::size_t last, VX_ABRender* renderer,
                                             VX_ParticlesObj* object) {
    if (!effect || !renderer || !object) return;
    effect->SetTechnique("JoinMask");
    // The mask starts white with alpha 0; the composites take that base off again.
    effect->SetFloat("MaskBase", 1.0f);
    if (!BeginMask(renderer, 0x00FFFFFF)) return;
    for (std::size_t i = 0; i <= last && i < object->BatchCount(); ++i) {
        effect->SetTexture("Texture1", FrameTexture(int(i)));
        renderer->DrawSpriteRangeFx(object->Batch(i), &effect, 0, object->QuadCount(i));
    }
    EndMask(renderer);
}

void VX_TexParticleGenerator::ComposeMask(VX_ABRender* renderer) {
    if (!effect || !renderer || !maskTarget) return;
    IDirect3DTexture9* mask = maskTarget->current.Get();
    switch (blendMode.value) {
        case Common:
            effect->SetTechnique("CommonTex");
            effect->SetTexture("Texture1", mask);
            break;
        case Screen:
            effect->SetTechnique("Blend_ScreenTex");
            effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
            effect->SetTexture("Texture2", mask);
            break;
        case ColorDodge:
            effect->SetTechnique("Blend_ColorDodgeTex");
            effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
            effect->SetTexture("Texture2", mask);
            break;
        case Sum:
            effect->SetTechnique("Blend_SumTex");
            effect->SetTexture("Texture1", mask);
            break;
        default:
            // No composite of that name: drawing the screen quad now would lay the mask
            // pass's technique over the whole scene.
            return;
    }
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

void VX_TexParticleGenerator::DrawOnStageZero(VX_ABRender* renderer, VX_ParticlesObj* object) {
    if (!renderer || !object || object->BatchCount() == 0) return;
    if (IDirect3DDevice9* device = CurrentD3DDevice()) device->SetTexture(0, FrameTexture(0));
    renderer->DrawSpriteRangeFx(object->Batch(0), effect ? &effect : nullptr, 0, object->QuadCount(0));
}

void VX_TexParticleGenerator::DrawGlowing(VX_ABRender* renderer, VX_ParticlesObj* object,
                                          std::initializer_list<MaskBatch> cores,
                                          std::initializer_list<MaskBatch> glows) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!effect || !maskTarget || !maskTarget->current || !renderer || !object || !device) return;
    const auto clear = [device] { device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0); };
    const auto draw = [&](const MaskBatch& m) {
        if (m.batch >= object->BatchCount()) return;
        effect->SetTexture("Texture1", FrameTexture(m.texture));
        renderer->DrawSpriteRangeFx(object->Batch(m.batch), &effect, 0, object->QuadCount(m.batch));
    };
    effect->SetTechnique("BlendMask_Max");
    maskTarget->BeginRenderTo(maskTarget->current.Get());
    renderer->PushView(maskTarget->width, maskTarget->height, 3);
    clear();
    for (const MaskBatch& m : cores) draw(m);
    maskTarget->Select((maskTarget->index + 1) % 2);
    clear();
    clear();
    for (const MaskBatch& m : glows) draw(m);
    maskTarget->EndRenderTo();
    renderer->PopView();
    effect->SetTechnique("Main");
    effect->SetTexture("Texture1", renderer->GetTargetTexture().Get());
    effect->SetTexture("Texture2", maskTarget->current.Get());
    effect->SetTexture("Texture3", maskTarget->textures[std::size_t((maskTarget->index + 1) % 2)].Get());
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

bool VX_TexParticleGenerator::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadImageLinkVector(textureLinks);
    archive.ReadFileLink(effectLink);
    firstColour.value = COLORREF(archive.ReadInt());
    ReadNotified(archive, firstColour.transparency);
    secondColour.value = COLORREF(archive.ReadInt());
    ReadNotified(archive, secondColour.transparency);
    blendMode.value = archive.ReadLong();
    if (version >= 2) {
        verticalMirror.value = archive.ReadLong();
        horizontalMirror.value = archive.ReadLong();
    } else {
        verticalMirror.value = 0;
        horizontalMirror.value = 0;
    }
    if (version >= 3) imageSource = archive.ReadLong();
    if (archive.Failed()) return false;
    return VX_ParticleGenerator::Load(archive, archive.ReadSectionHeader());
}
