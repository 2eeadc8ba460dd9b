/*
 * Computes moving offsets from the effect time and hands them to shaders that displace the
 * picture. VX_MoveFX uses one offset for the whole frame; VX_WaterfallFX adds a drifting noise
 * pass and a set of colour layers that run through the same cycle at staggered phases. In both,
 * AdvanceTime stores the offsets and Draw only passes them on. The waterfall also needs Prepare
 * first, since that sizes the layer list, picks the noise frame and builds the grid its passes are
 * drawn on.
 */
#include "layers/VX_MoveFX.h"

#include <algorithm>
#include <cmath>

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

VX_MoveFX::VX_MoveFX() {
    amplitude.Configure(0.0002f, 0.0f, 50);
    speed.Configure(0.02f, 0.0f, 50);
    effectFile = VX_HLSLEffectFile(91, Module);
    timing.flags |= 1;
    reserved = 1;
}

bool VX_MoveFX::Load(VX_IOF_Archive& archive, int version) {
    moveMode.value = archive.ReadLong();
    if (version >= 2) backAmplitude.SetValue(archive.ReadUInt());
    if (!LoadBaseSection(archive)) return false;
    // Records before version 2 have one amplitude for both directions. It arrives with the base
    // section, so it can be copied only after that has loaded.
    if (version < 2) backAmplitude = amplitude;
    // Old modes move up by three.
    if (version < 3) moveMode.AssignValue(RaisedMode(moveMode.value, 3));
    return true;
}

void VX_MoveFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 3);
    WriteLongs(archive, {moveMode.value});
    WriteUInts(archive, {backAmplitude.value});
    SaveSection(archive);
}

void VX_MoveFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float a1 = amplitude.Derived(), a2 = backAmplitude.Derived();
    const int m = moveMode.value;
    // Mode 0 holds a constant offset and mode 1 the same one reversed; from 2 on Swing varies it
    // between the two amplitudes. Negative modes act like mode 1.
    const float s = m < 2 ? (m == 0 ? a1 : -a1) : Swing(m, a1, a2);
    const float f = Fade();
    // With full fade, direction (1, 0) and s = 0.01 the x shift is -0.01; the fade scales the
    // offset down to none.
    shift[0] = -(f * direction.x * s);
    shift[1] = -(f * direction.y * s);
}

void VX_MoveFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    fx->SetFloatArray("Direction", shift, 2);
    DrawScreenQuad(renderer);
}

// ---- VX_WaterfallFX -----------------------------------------------------------------------

VX_WaterfallFX::VX_WaterfallFX() {
    amplitude.Configure(0.004f, 0.0f, 0);
    speed.Configure(0.02f, 0.0f, 1);
}

bool VX_WaterfallFX::Load(VX_IOF_Archive& archive, int) {
    translucency.SetValue(archive.ReadUInt());
    layerCount.value = archive.ReadUInt();
    // These three are read in the order in which Store lists them after the layer count.
    ReadRaws(archive, noiseAmplitude, reserve, threshold);
    archive.ReadImageFileLink(noiseMap);
    baseColour.value = COLORREF(archive.ReadInt());
    off.value = archive.ReadLong();
    return LoadBaseSection(archive);
}

void VX_WaterfallFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {translucency.value, layerCount.value, noiseAmplitude.value, reserve.value,
                         threshold.value});
    WriteImageLink(archive, noiseMap);
    WriteInts(archive, {std::int32_t(baseColour.value)});
    WriteLongs(archive, {off.value});
    SaveSection(archive);
}

void VX_WaterfallFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    // The stored count comes from the record and may be any number, so it is capped here.
    // AdvanceTime and Draw go by the size of this list, not by the stored count.
    layers.resize(std::min(layerCount.value, MaxLayers));
    if (VX_DocResManager* document = GetCurrentResManager()) {
        DocImageFrames& frames = document->GetAnimatedTexture(noiseMap);
        ComHolder<IDirect3DTexture9> none;
        // The modulo keeps the index inside the list: frame 7 of 3 textures picks number 1. An
        // image without frames yields an empty holder, which clears the noise texture.
        ComHolder<IDirect3DTexture9>& current =
            frames.textures.empty() ? none
                                    : frames.textures[frames.frameIndex % frames.textures.size()];
        if (current.Get() != noiseTexture.Get()) noiseTexture = current;
    }
    VX_FX_Constructor::Prepare(mask);
    MakeQuadGrid();
}

void VX_WaterfallFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float t = effectTime, a = amplitude.Derived(), peak = translucency.Derived();
    // Spreads the layers evenly over one cycle: four layers lie 0.25 apart.
    const float stepBetween = layers.empty() ? 0.0f : 1.0f / float(layers.size());
    float x = t;
    for (Layer& layer : layers) {
        const float frac = x - std::trunc(x);
        layer.shiftX = -(direction.x * frac * a);
        layer.shiftY = -(direction.y * frac * a);
        // A triangle that is 0 at both ends of the cycle and peaks in the middle, so a layer has
        // no strength when its shift jumps back to the start. At time 2.3 four layers have
        // fractions 0.3, 0.55, 0.8 and 0.05 and get 0.6, 0.9, 0.4 and 0.1 of the peak.
        layer.translucency = (1.0f - std::fabs(2.0f * frac - 1.0f)) * peak;
        x += stepBetween;
    }
    const float s = SafeScale();
    // Unlike the layers, the noise drifts on without wrapping. It is divided by the same scale as
    // bump_scale in Draw, so drift and pattern size change together.
    noiseShift[0] = -(direction.x * 0.1f * t / s);
    noiseShift[1] = -(direction.y * 0.1f * t / s);
}

bool VX_WaterfallFX::CanDraw() const {
    // Either pass alone is reason enough to draw: noise with some amplitude, or at least one
    // layer.
    return effect.Get() && off.value == 0 && (noiseAmplitude.value > 0 || !layers.empty());
}

void VX_WaterfallFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    fx->SetTexture("Mask", maskTexture.Get());
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
    if (!CanDraw()) return;
    // The passes cover the placement quad only. When the frame was handed over to be read
    // (or this effect writes a spare target), the frame is drawn back first, so nothing
    // outside the quad is lost.
    if (drawMode.value > 0) {
        fx->SetTechnique("Copy");
        renderer->DrawFx(renderer->GetScreenQuad(), &effect);
    }
    const float s = SafeScale();
    if (noiseAmplitude.value > 0) {
        fx->SetTexture("NoiseMap", noiseTexture.Get());
        fx->SetTechnique("Noise");
        fx->SetFloatArray("noise_shift", noiseShift, 2);
        const unsigned int w = renderer->GetWidth(), h = renderer->GetHeight();
        const float aspect = h ? float(w) / float(h) : 1.0f;
        // The aspect factor evens out the pattern on wide frames: 1920 x 1080 at scale 2 gives
        // about (0.889, 0.5). A height of 0 counts as aspect 1.
        const float bump[2] = {aspect / s, 1.0f / s};
        fx->SetFloatArray("bump_scale", bump, 2);
        fx->SetFloat("noise_amplitude", noiseAmplitude.Derived());
        renderer->DrawIndexedFx(grid, &effect);
    }
    if (layers.empty()) return;
    fx->SetTechnique("ColorWaves");
    const COLORREF c = baseColour.value;
    const float colour[3] = {float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                             float(GetBValue(c)) / 255.0f};
    fx->SetFloatArray("base_color", colour, 3);
    // Parameters are found by name, so the strings here and in the loop must match the effect
    // file's spelling letter by letter.
    fx->SetFloat("treshold", threshold.Derived());
    // Each layer is a draw of its own, because shift and strength are constants for a whole draw
    // and have to be set before it.
    for (const Layer& layer : layers) {
        const float sh[2] = {layer.shiftX, layer.shiftY};
        fx->SetFloatArray("shift", sh, 2);
        fx->SetFloat("transluency", layer.translucency);
        renderer->DrawIndexedFx(grid, &effect);
    }
}
