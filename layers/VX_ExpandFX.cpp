/*
 * Drives four shader effects that distort the picture about a centre point. For the zoom, the
 * rotation and the bend, an update first runs the base clock and then turns its effect time into a
 * signed amount or angle, which the next draw hands to the shader; the rings use the effect time
 * directly in their draw. AdvanceTime must therefore run before Draw for the drawn value to be
 * current. Each Load mirrors the field order of its Store and ends with the base section.
 */
#include "layers/VX_ExpandFX.h"

#include <cmath>

#include "player/KVI_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

// ---- VX_ExpandFX --------------------------------------------------------------------------

VX_ExpandFX::VX_ExpandFX() {
    effectFile = VX_HLSLEffectFile(102, Module);
    speed.Configure(0.02f, 0.0f, 50);
    timing.flags |= 1;
    reserved = 1;
}

bool VX_ExpandFX::Load(VX_IOF_Archive& archive, int version) {
    ReadRaws(archive, amplitude, backAmplitude);
    expandMode.value = archive.ReadLong();
    // The constant modes 0 and 1 came with version 2, so an old 0 becomes 2, the triangle wave,
    // and an old 1 becomes 3, the sine.
    if (version < 2) expandMode.AssignValue(RaisedMode(expandMode.value, 2));
    return LoadBaseSection(archive);
}

void VX_ExpandFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 2);
    WriteUInts(archive, {amplitude.value, backAmplitude.value});
    WriteLongs(archive, {expandMode.value});
    SaveSection(archive);
}

void VX_ExpandFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float a1 = amplitude.Derived(), a2 = backAmplitude.Derived();
    const int m = expandMode.value;
    // Positive zooms outwards, negative inwards. With a1 = 0.25 and a2 = 0.05, mode 0 holds 0.25,
    // mode 1 holds -0.05, and the triangle wave swings between those two values.
    const float x = m < 2 ? (m == 0 ? a1 : -a2) : Swing(m, a1, a2);
    currentAmplitude = x * Fade();
}

void VX_ExpandFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCentreParameters(renderer);
    if (!fx) return;
    const float x = currentAmplitude;
    const float outwards[2] = {x, 0.0f}, inwards[2] = {0.0f, std::fabs(x)};
    // The shader gets the two directions in separate slots, neither negative: 0.25 becomes (0.25,
    // 0) and -0.05 becomes (0, 0.05).
    fx->SetFloatArray("amplitude", x > 0 ? outwards : inwards, 2);
    DrawScreenQuad(renderer);
}

// ---- VX_RadialWaveFX ----------------------------------------------------------------------

VX_RadialWaveFX::VX_RadialWaveFX() {
    effectFile = VX_HLSLEffectFile(103, Module);
    speed.SetValue(50u);
    timing.flags |= 1;
    reserved = 1;
}

bool VX_RadialWaveFX::Load(VX_IOF_Archive& archive, int version) {
    // Versions 2 and 3 are read alike; for version 1 the four fields keep the values they already
    // have.
    if (version >= 2) {
        ReadRaws(archive, amplitude, waveLength, ringScale);
        waveDirection.value = archive.ReadLong();
    }
    return LoadBaseSection(archive);
}

void VX_RadialWaveFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 3);
    WriteUInts(archive, {amplitude.value, waveLength.value, ringScale.value});
    WriteLongs(archive, {waveDirection.value});
    SaveSection(archive);
}

void VX_RadialWaveFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const unsigned int wr = renderer->GetWidth(), hr = renderer->GetHeight();
    // The ring scale's offset keeps it at 25 or more; the wave length's at 0.001 or more.
    const float r = ringScale.Derived();
    // The horizontal factor corrects for the target's aspect so that rings are not stretched with
    // its width. The default ring scale derives to 75, so a 1920 x 1080 target gives 0.5625; a
    // larger scale lowers it. A zero width falls back to 1.
    const float factor[2] = {1.0f, wr ? float(hr) * (75.0f / r) / float(wr) : 1.0f};
    fx->SetFloatArray("bg_scale_factor", factor, 2);
    float ws, hs;
    PictureSize(ws, hs);
    const float c[2] = {centre.value.x / ws, centre.value.y / hs};
    fx->SetFloatArray("center", c, 2);
    // The wave length's offset bounds this at 1000; the default raw value of 50 derives to 0.006,
    // a frequency of about 167.
    fx->SetFloat("frequency", 1.0f / waveLength.Derived());
    fx->SetFloat("amplitude", Fade() * amplitude.Derived());
    // The effect time already contains the speed, so the direction changes only the sign here, not
    // the pace.
    fx->SetFloat("time", effectTime * (waveDirection.value ? 0.08f : -0.08f));
    DrawScreenQuad(renderer);
}

// ---- VX_RotationFX ------------------------------------------------------------------------

VX_RotationFX::VX_RotationFX() {
    speed.Configure(0.005f, 0.0f, 1);
    timing.flags |= 1;
    timing.clockMode.value = 2;
    reserved = 6;
}

bool VX_RotationFX::Load(VX_IOF_Archive& archive, int) {
    ellipseRatio.SetValue(archive.ReadUInt());
    tiltAngle.value = archive.ReadUInt();
    reverse.value = archive.ReadLong();
    return LoadBaseSection(archive);
}

void VX_RotationFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {ellipseRatio.value, tiltAngle.value});
    WriteLongs(archive, {reverse.value});
    SaveSection(archive);
}

float VX_RotationFX::EllipseRatio() const {
    return ellipseRatio.value == 0 ? 1.0f : ellipseRatio.Derived();
}

void VX_RotationFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    rotation = reverse.value ? -effectTime : effectTime;
}

void VX_RotationFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const float k = EllipseRatio();
    D3DXMATRIX r, a, back, m;
    D3DXMatrixRotationZ(&r, rotation);
    // Scaling one off-diagonal term by k and dividing the other by it makes points travel along an
    // ellipse instead of a circle. A quarter turn with k = 0.5 gives _12 = 0.5 and _21 = -2; the
    // determinant stays 1, so areas are kept. This is why k must not be 0.
    r._12 *= k;
    r._21 /= k;
    const float tilt = float(tiltAngle.value);
    D3DXMatrixRotationZ(&a, tilt * 3.1415927f / 180.0f);
    D3DXMatrixRotationZ(&back, tilt * -3.1415927f / 180.0f);
    // The order matters: undo the tilt, turn on the upright ellipse, then put the tilt back. With
    // k = 1 the two tilts cancel out and a plain rotation is left.
    D3DXMatrixMultiply(&m, &back, &r);
    D3DXMatrixMultiply(&m, &m, &a);
    // The matrices only turn about z, so these four terms hold the whole transform; the centre
    // travels separately in "offset".
    const float transform[4] = {m._11, m._12, m._21, m._22};
    fx->SetFloatArray("coord_transf", transform, 4);
    float c[2];
    NormalisedCentre(c);
    const float offset[2] = {-c[0], -c[1]};
    fx->SetFloatArray("offset", offset, 2);
    // The fade reaches the alpha only in clock mode 1. The constructor sets mode 2, where alpha
    // stays 1.
    const float mix[4] = {1, 1, 1, timing.clockMode.value == 1 ? Fade() : 1.0f};
    fx->SetFloatArray("mix_color", mix, 4);
    DrawScreenQuad(renderer);
}

// ---- VX_BendFX ----------------------------------------------------------------------------

VX_BendFX::VX_BendFX() { speed.Configure(0.02f, 0.0f, 1); }

bool VX_BendFX::Load(VX_IOF_Archive& archive, int version) {
    ReadRaws(archive, bendAngle, backBendAngle, bendStrength);
    bendMode.value = archive.ReadLong();
    if (version < 2) bendMode.AssignValue(RaisedMode(bendMode.value, 3));
    return LoadBaseSection(archive);
}

void VX_BendFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 2);
    WriteUInts(archive, {bendAngle.value, backBendAngle.value, bendStrength.value});
    WriteLongs(archive, {bendMode.value});
    SaveSection(archive);
}

void VX_BendFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float a1 = bendAngle.Derived(), a2 = backBendAngle.Derived();
    const int m = bendMode.value;
    // The back angle matters only to the swinging modes. The fade is left out here because Draw
    // applies it, unlike the zoom, which stores its amplitude already faded.
    currentAngle = m < 2 ? (m == 0 ? -a1 : a1) : Swing(m, a1, a2);
}

void VX_BendFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCentreParameters(renderer);
    if (!fx) return;
    fx->SetFloat("Angle", Fade() * currentAngle);
    fx->SetFloat("Bend", bendStrength.Derived());
    DrawGridOrScreen(renderer);
}
