/*
 * Lights the picture with a bump image, a light direction and an animated strength. Prepare
 * gathers what changes rarely, namely the grid, the image's frames and the mapping from picture to
 * bump coordinates. Draw then derives the light and the animation values and sets all its
 * parameters each time, since the effect is shared with other objects.
 */
#include "layers/VX_BumpFX.h"

#include <cmath>
#include <cstdint>

#include "player/DocView.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

VX_BumpFX::VX_BumpFX() {
    elevation.SetValue(45u);
    animationSpeed.Configure(0.02f, 0.0f, 50);
}

void VX_BumpFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    VX_FX_Constructor::Prepare(mask);
    // The grid comes before BuildBumpQuad, which fills it only when its vertex buffer exists.
    MakeQuadGrid();
    if (VX_DocResManager* document = GetCurrentResManager())
        bumpFrames = document->GetImageTextures(bumpLink, D3DX_FILTER_TRIANGLE);
    BuildBumpQuad();
}

void VX_BumpFX::BuildBumpQuad() {
    GridVertex c[4];
    PlacementCorners(c);
    if (grid.vertices.buffer) grid.FillBilinear(c[0], c[1], c[2], c[3]);
    // Subtracting the corner and multiplying by these factors maps the quad to 0 to 1: a quad from
    // u = 0.25 to 0.75 has du = 0.5 and so a factor of 2.
    const float du = c[2].u - c[0].u, dv = c[3].v - c[0].v;
    bumpTexScale[0] = c[0].u;
    bumpTexScale[1] = c[0].v;
    bumpTexScale[2] = du != 0.0f ? 1.0f / du : 0.0f;
    bumpTexScale[3] = dv != 0.0f ? 1.0f / dv : 0.0f;
}

void VX_BumpFX::AdvanceTime(float objectTime) {
    StepClock(animationSpeed, objectTime);
    VX_FX_Constructor::AdvanceTime(objectTime);
}

void VX_BumpFX::BumpStep(float out[2]) const {
    out[0] = bumpFrames.imageWidth ? 1.0f / float(bumpFrames.imageWidth) : 0.0f;
    out[1] = bumpFrames.imageHeight ? 1.0f / float(bumpFrames.imageHeight) : 0.0f;
}

float VX_BumpFX::Appearance() const {
    const float f = Fade();
    if (waveKind.value <= 0) return f;
    // The wave is moved from -1 to 1 into 0 to 1 first: a wave of 0 at a fade of 0.8 gives 0.4.
    return (TimeWaveAfter(waveKind.value) + 1.0f) * 0.5f * f;
}

void VX_BumpFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
    float step[2];
    BumpStep(step);
    fx->SetFloatArray("BumpStep", step, 2);
    fx->SetFloatArray("BumpTexScale", bumpTexScale, 4);
    // The light vector has length 1 for any pair of angles. At elevation 45 degrees and azimuth 0
    // it is about (-0.71, 0, 0.71), with an ambient part of 0.29; a light from straight above
    // leaves no ambient part.
    const double e = elevation.Radians(), z = azimuth.Radians();
    const float light[3] = {float(-std::cos(z) * std::cos(e)), float(-std::sin(z) * std::cos(e)),
                            float(std::sin(e))};
    fx->SetFloatArray("LightDir", light, 3);
    fx->SetFloat("AmbientLight", float(1.0 - std::sin(e)));
    const float a = Appearance(), s = strength.Derived();
    // Mode 0 scales the strength itself by the appearance, mode 1 keeps the strength and passes
    // the missing part beside it. With an appearance of 0.25 that is (s / 4, 0) or (s, 0.75);
    // other modes give a constant (s, 0).
    float animator[2] = {s, 0.0f};
    if (animatorMode.value == 0) animator[0] = s * a;
    if (animatorMode.value == 1) animator[1] = 1.0f - a;
    fx->SetFloatArray("Animator", animator, 2);
    // Without a relief of its own the effect binds none, so it never lights with the relief
    // another object left on the shared effect.
    IDirect3DTexture9* relief = nullptr;
    if (!bumpFrames.textures.empty() && bumpFrames.frameIndex < bumpFrames.textures.size())
        relief = bumpFrames.textures[bumpFrames.frameIndex].Get();
    fx->SetTexture("Bumpmap1", relief);
    DrawGridOrScreen(renderer);
}

bool VX_BumpFX::Load(VX_IOF_Archive& archive, int) {
    ReadLongValues(archive, animatorMode, waveKind);
    strength.SetValue(archive.ReadUInt());
    archive.ReadImageFileLink(bumpLink);
    ReadRaws(archive, elevation, azimuth, animationSpeed);
    return LoadBaseSection(archive);
}

void VX_BumpFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteLongs(archive, {animatorMode.value, waveKind.value});
    WriteUInts(archive, {strength.value});
    WriteImageLink(archive, bumpLink);
    WriteUInts(archive, {elevation.value, azimuth.value, animationSpeed.value});
    Save(archive);
}
