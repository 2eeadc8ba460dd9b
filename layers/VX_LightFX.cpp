/*
 * Turns stored settings and the running effect time into shader constants, then draws the whole
 * screen through the effect. Two helpers supply the pulse shapes, and each class picks among them
 * by its pulse mode. The wave class works out its band in AdvanceTime, so that has to run before
 * Draw for the constants to be current. Each Load reads the fields in exactly the order Store
 * wrote them, with the base section last; the wave class nests a complete VX_LightFX_II record
 * after its own fields.
 */
#include "layers/VX_LightFX.h"

#include <cmath>
#include <cstdint>

#include "player/ViewState.h"
#include "scene/PerlinNoise.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// (sin(0.2 t) + 1) / 2, the slow pulse of both light effects.
float SinePulse(float t) { return float((std::sin(double(t * 0.2f)) + 1.0) * 0.5); }

// The noise is moved from -1..1 to 0..1, so a noise value of 0 gives 0.5. Time runs fifty times
// faster here than in the sine, which makes this a flicker instead of a swell.
float NoisePulse(float t) {
    return float((PerlinNoise1D(2, double(t * 10.0f), 75.0, 0.5) + 1.0) * 0.5);
}

}  // namespace

// ---- VX_LightFX ---------------------------------------------------------------------------

VX_LightFX::VX_LightFX() {
    effectFile = VX_HLSLEffectFile(76, Module);
    speed.SetValue(40u);
    timing.flags |= 1;
    reserved = 1;
}

// Mode numbers differ from VX_LightFX_II::Pulse: here 0 is the sine and 1 the blink, there 1 is
// the sine and 2 the blink. Negative modes end up at the plain sine.
float VX_LightFX::Pulse() const {
    if (pulseMode.value >= 2) return NoisePulse(effectTime);
    const float v = SinePulse(effectTime);
    // v is above 0.5 exactly while the sine is positive, so the light is on for half of each cycle
    // of about 31.4 time units. At time 0 v is 0.5 and the light is off.
    if (pulseMode.value == 1) return v > 0.5f ? 1.0f : 0.0f;
    return v;
}

void VX_LightFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    fx->SetFloat("multiplier", Fade() * (intensity.Derived() * Pulse()));
    DrawScreenQuad(renderer);
}

bool VX_LightFX::Load(VX_IOF_Archive& archive, int) {
    intensity.SetValue(archive.ReadUInt());
    pulseMode.value = archive.ReadLong();
    return LoadBaseSection(archive);
}

void VX_LightFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {intensity.value});
    WriteLongs(archive, {pulseMode.value});
    Save(archive);
}

// ---- VX_LightFX_II ------------------------------------------------------------------------

float VX_LightFX_II::Pulse() const {
    // Stays 1 for mode 0 and for unknown modes, which leaves a steady light that only the fade
    // changes.
    float v = 1.0f;
    switch (pulseMode.value) {
        case 1:
            v = SinePulse(effectTime);
            break;
        case 2:
            v = SinePulse(effectTime) > 0.5f ? 1.0f : 0.0f;
            break;
        case 3:
            v = NoisePulse(effectTime);
            break;
        default:
            break;
    }
    // The fade is already included here, unlike in VX_LightFX::Pulse, so Draw must not multiply by
    // it again.
    return Fade() * v;
}

void VX_LightFX_II::ColourComponents(float rgb[3]) const {
    const std::uint32_t c = std::uint32_t(colour.value);
    // For 0x00336699 this gives 0x99, 0x66 and 0x33 over 255, that is 0.6, 0.4 and 0.2.
    for (int i = 0; i < 3; ++i) rgb[i] = float((c >> (8 * i)) & 0xFFu) / 255.0f;
}

void VX_LightFX_II::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    float blend[4];
    ColourComponents(blend);
    blend[3] = amount.Derived() * Pulse();
    fx->SetFloatArray("BlendColor", blend, 4);
    fx->SetTexture("Mask", maskTexture.Get());
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
    // Another blend mode keeps the technique chosen last.
    if (blendMode.value >= 0 && blendMode.value < 5)
        fx->SetTechnique(BlendTechniques[blendMode.value]);
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

bool VX_LightFX_II::Load(VX_IOF_Archive& archive, int version) {
    amount.SetValue(archive.ReadUInt());
    ReadLongValues(archive, pulseMode, blendMode);
    // Going through 32 unsigned bits keeps a colour with its top bit set from being sign-extended
    // where unsigned long is wider than 32 bits.
    colour.value = static_cast<unsigned long>(static_cast<std::uint32_t>(archive.ReadInt()));
    if (archive.Failed()) return false;
    const bool loaded = VX_FX_Constructor::Load(archive, archive.ReadSectionHeader());
    // These changes wait until the base section is read, so file 190 stands whatever the base load
    // left in effectFile.
    if (version == 1) {
        // The first records named the blend file of their time and had no linear dodge: their
        // mode 3 is today's sum.
        effectFile = VX_HLSLEffectFile(190, Module);
        if (blendMode.value == 3) blendMode.AssignValue(4);
    }
    return loaded && !archive.Failed();
}

// Leaves out the record header so that VX_LightWaveFX::Store can write one itself and share this
// body.
void VX_LightFX_II::SaveFields(VX_IOF_Archive& archive) const {
    WriteUInts(archive, {amount.value});
    WriteLongs(archive, {pulseMode.value, blendMode.value});
    WriteInts(archive, {std::int32_t(std::uint32_t(colour.value))});
    Save(archive);
}

void VX_LightFX_II::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), CurrentVersion);
    SaveFields(archive);
}

// ---- VX_LightWaveFX -----------------------------------------------------------------------

VX_LightWaveFX::VX_LightWaveFX() { speed.Configure(0.02f, 0.0f, 1); }

void VX_LightWaveFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    // With a pulse mode the wave value is moved from -1..1 to 0..1 and carries the band back and
    // forth; with mode 0 the fade itself is the way travelled. For a = 0.25 between x = 0 and x =
    // 100 the band stands at x = 25.
    const float a = pulseMode.value != 0 ? (TimeWaveAfter(pulseMode.value) + 1.0f) * 0.5f : Fade();
    const D3DXVECTOR3& s = start.value;
    const D3DXVECTOR3& e = end.value;
    position = D3DXVECTOR3(s.x + (e.x - s.x) * a, s.y + (e.y - s.y) * a, s.z + (e.z - s.z) * a);
    // Points from the end back to the start: for the points above the direction is (-1, 0, 0).
    const D3DXVECTOR3 back(s.x - e.x, s.y - e.y, s.z - e.z);
    D3DXVec3Normalize(&direction, &back);
}

float VX_LightWaveFX::WaveFrequency() const {
    // A wave length of 100 gives about 0.0314; the replacement of 0 by 1 avoids a division by
    // zero.
    return 3.1415927f / float(waveLength.value ? waveLength.value : 1u);
}

void VX_LightWaveFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const float dir[2] = {direction.x, direction.y};
    fx->SetFloatArray("WaveDir", dir, 2);
    const float pos[2] = {position.x, position.y};
    fx->SetFloatArray("WavePos", pos, 2);
    const ViewState* view = GetCurrentViewState();
    const float size[2] = {view ? view->sceneWidth : float(renderer->GetWidth()),
                           view ? view->sceneHeight : float(renderer->GetHeight())};
    fx->SetFloatArray("BgSize", size, 2);
    fx->SetFloat("WaveFreq", WaveFrequency());
    float blend[4];
    ColourComponents(blend);
    // In mode 0 the fade already moves the band, so it must not weaken the colour as well. In the
    // other modes the wave moves the band and the fade is free to act on the strength.
    blend[3] = pulseMode.value != 0 ? amount.Derived() * Fade() : amount.Derived();
    fx->SetFloatArray("BlendColor", blend, 4);
    fx->SetTexture("Mask", maskTexture.Get());
    fx->SetTexture("Background", renderer->GetTargetTexture().Get());
    fx->SetTechnique("Blend_Normal");
    renderer->DrawFx(renderer->GetScreenQuad(), &effect);
}

bool VX_LightWaveFX::Load(VX_IOF_Archive& archive, int) {
    float p[6];
    for (float& v : p) v = archive.ReadFloat();
    start.value = D3DXVECTOR3(p[0], p[1], p[2]);
    end.value = D3DXVECTOR3(p[3], p[4], p[5]);
    waveLength.value = archive.ReadUInt();
    if (archive.Failed()) return false;
    // The inner record carries its own version, which VX_LightFX_II::Load needs to convert old
    // fields; the version of the outer record says nothing about it.
    const std::int32_t version = archive.ReadSectionHeader();  // of "VX_LightFX_II"
    if (archive.Failed()) return false;
    return VX_LightFX_II::Load(archive, version);
}

void VX_LightWaveFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteFloats(archive, {start.value.x, start.value.y, start.value.z, end.value.x, end.value.y,
                          end.value.z});
    WriteUInts(archive, {waveLength.value});
    // The name is written out because ClassName() belongs to the outer record, and the version is
    // that of the inner layout.
    WriteRecordHeader(archive, u"VX_LightFX_II", CurrentVersion);
    SaveFields(archive);
}
