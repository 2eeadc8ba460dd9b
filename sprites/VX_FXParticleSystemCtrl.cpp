/*
 * Loads the common parts of the effect-drawn sprite systems and creates their render objects.
 * Loading runs from the derived class to its base: each level reads its own fields, then passes
 * the version from the next section header upward. CreateRenderObject hands a clone to the render
 * object, whose constructor calls ReloadResources on it, so updates change the clone and not the
 * source control.
 */
#include "sprites/VX_FXParticleSystemCtrl.h"

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_FXObj.h"

VX_FXParticleSystemCtrl::VX_FXParticleSystemCtrl(const VX_FXParticleSystemCtrl& o)
    : VX_ParticleSystemCtrl(o), effectLink(o.effectLink), effect(o.effect) {}

bool VX_FXParticleSystemCtrl::Load(VX_IOF_Archive& archive, int version) {
    archive.ReadFileLink(effectLink);
    if (archive.Failed()) return false;
    return VX_BaseSpriteProp::Load(archive, archive.ReadSectionHeader());
}

void VX_FXParticleSystemCtrl::ReloadResources() {
    // Released first, so that without a current document the effect ends up null instead of
    // staying the old one.
    effect.Release();
    if (VX_DocResManager* document = GetCurrentResManager()) document->GetEffect(effect, effectLink);
}

bool VX_BaseFXCtrl::ReadSection(VX_IOF_Archive& archive) {
    // The header must be consumed even though its version is unused; otherwise the next read would
    // take this header for that of the effect section.
    archive.ReadSectionHeader();  // this class's own section holds no fields
    if (archive.Failed()) return false;
    return VX_FXParticleSystemCtrl::Load(archive, archive.ReadSectionHeader());
}

KVI_RenderObj* VX_BaseFXCtrl::CreateRenderObject() {
    // Conversion comes before Clone so that the copy is taken from the converted state.
    ConvertLegacyImages();
    auto* copy = dynamic_cast<VX_BaseFXCtrl*>(Clone());
    return copy ? new VX_FXObj(copy) : nullptr;
}

VX_StatBaseFXCtrl::VX_StatBaseFXCtrl() {
    const SceneSize size = CurrentSceneSize();
    centre.value = D3DXVECTOR3(float(size.w) / 2.0f, float(size.h) / 2.0f, 0.0f);
}

bool VX_StatBaseFXCtrl::Load(VX_IOF_Archive& archive, int version) {
    centre.value.x = archive.ReadFloat();
    centre.value.y = archive.ReadFloat();
    centre.value.z = archive.ReadFloat();
    // A version 1 section has neither field, so height and width keep their values.
    if (version >= 2) {
        height.value = archive.ReadUInt();
        width.value = archive.ReadUInt();
    }
    if (archive.Failed()) return false;
    return ReadSection(archive);
}

void VX_StatBaseFXCtrl::ReloadResources() {
    VX_FXParticleSystemCtrl::ReloadResources();
    // The flag makes the centring happen once; without it each reload would throw away a centre
    // set later. While it is clear, even the x and y read by Load are replaced; z is kept.
    if (keepGuid) return;
    const SceneSize size = CurrentSceneSize();
    centre.value.x = float(size.w) * 0.5f;
    centre.value.y = float(size.h) * 0.5f;
    keepGuid = true;
}

// Members must be listed by hand; one left out would be at its default in the render object's
// copy.
VX_GlowEffectCtrl::VX_GlowEffectCtrl(const VX_GlowEffectCtrl& o)
    : VX_FXParticleSystemCtrl(o),
      glowColour(o.glowColour),
      glowAmount(o.glowAmount),
      glowTexture(o.glowTexture),
      spriteTexture(o.spriteTexture) {}

bool VX_GlowEffectCtrl::Load(VX_IOF_Archive& archive, int version) {
    glowColour.value = COLORREF(archive.ReadInt());
    glowAmount.SetValue(archive.ReadUInt());
    if (archive.Failed()) return false;
    return VX_FXParticleSystemCtrl::Load(archive, archive.ReadSectionHeader());
}

KVI_RenderObj* VX_GlowEffectCtrl::CreateRenderObject() {
    ConvertLegacyImages();
    auto* copy = dynamic_cast<VX_GlowEffectCtrl*>(Clone());
    return copy ? new VX_GlowingObj(copy) : nullptr;
}

namespace {

// The first frame of an image link, or null for an empty link or a missing image.
ComHolder<IDirect3DTexture9> FirstFrame(VX_DocResManager* document,
                                        const VX_ImageFileLink& link) {
    if (!document || link.GetPath().empty()) return {};
    return document->GetAnimatedTexture(link).GetFirstFrame().texture;
}

}  // namespace

void VX_GlowEffectCtrl::ReloadResources() {
    VX_FXParticleSystemCtrl::ReloadResources();
    VX_DocResManager* document = GetCurrentResManager();
    glowTexture = FirstFrame(document, secondImage);
    spriteTexture = FirstFrame(document, image);
}

// Draw asks for this anew each time, so the glow follows the time line. Colour (255, 128, 0) with
// a derived amount of 1 and a fade of 0.5 gives about (1, 0.502, 0, 0.5).
D3DXVECTOR4 VX_GlowEffectCtrl::GlowVector() const {
    const COLORREF c = glowColour.value;
    return D3DXVECTOR4(float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                       float(GetBValue(c)) / 255.0f, glowAmount.Derived() * Fade());
}
