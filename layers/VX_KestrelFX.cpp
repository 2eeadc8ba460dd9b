/*
 * Sets the shader parameters of three cyclic distortions that differ in shape but end alike. Each
 * Draw binds its base's parameters, returns if no effect comes back, adds its own values, and
 * leaves the phase and the drawing to Finish. Fields are read in the order they were stored, with
 * the base section last, so Load and Store must change together.
 */
#include "layers/VX_KestrelFX.h"

#include <cmath>

#include "scene/VX_IOF_Archive.h"

float KestrelShift(float effectTime) {
    const float x = effectTime / 6.2831855f;
    // An effect time of 7 gives x = 1.114 and a shift of 0.114. Floor, unlike truncation, keeps
    // negative times in the same rising cycle: x = -0.25 gives 0.75.
    return float(double(x) - std::floor(double(x)));
}

namespace {

// The "Shift" of the cycle, then the grid (draw mode 0) or the screen quad.
template <class Fx>
void Finish(Fx& fx, ID3DXEffect* effect, VX_ABRender* renderer) {
    effect->SetFloat("Shift", KestrelShift(fx.effectTime));
    fx.DrawGridOrScreen(renderer);
}

}  // namespace

// ---- VX_KestrelLinear ---------------------------------------------------------------------

VX_KestrelLinear::VX_KestrelLinear() {
    amplitude.Configure(0.002f, 0.0f, 0);
    speed.Configure(0.1f, 0.0f, 1);
}

bool VX_KestrelLinear::Load(VX_IOF_Archive& archive, int) {
    // The version argument is ignored; the base loader gets the value read from the section
    // header, which must be consumed before the fields behind it.
    return VX_DirectionBased::Load(archive, archive.ReadSectionHeader());
}

void VX_KestrelLinear::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    SaveSection(archive);
}

void VX_KestrelLinear::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCommonParameters(renderer);
    if (!fx) return;
    const float a = amplitude.Derived();
    const float d[2] = {direction.x * a, direction.y * a};
    fx->SetFloatArray("Direction", d, 2);
    Finish(*this, fx, renderer);
}

// ---- VX_KestrelRadial ---------------------------------------------------------------------

VX_KestrelRadial::VX_KestrelRadial() { speed.Configure(0.1f, 0.0f, 1); }

bool VX_KestrelRadial::Load(VX_IOF_Archive& archive, int version) {
    amplitude.SetValue(archive.ReadUInt());
    // Reading an axis from a version 1 record would swallow the start of the base section.
    if (version >= 2)
        axis.value = archive.ReadLong();
    else
        axis.AssignValue(0);
    return LoadBaseSection(archive);
}

void VX_KestrelRadial::Store(VX_IOF_Archive& archive) const {
    // Version 2 tells Load that an axis follows the amplitude.
    WriteRecordHeader(archive, ClassName(), 2);
    WriteUInts(archive, {amplitude.value});
    WriteLongs(archive, {axis.value});
    SaveSection(archive);
}

void VX_KestrelRadial::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCentreParameters(renderer);
    if (!fx) return;
    const float a = amplitude.Derived();
    const float across[2] = {a, 0.0f}, along[2] = {0.0f, a};
    // Any nonzero axis selects (a, 0), not just 1.
    fx->SetFloatArray("Amplitude", axis.value ? across : along, 2);
    Finish(*this, fx, renderer);
}

// ---- VX_KestrelVortical -------------------------------------------------------------------

VX_KestrelVortical::VX_KestrelVortical() { speed.Configure(0.1f, 0.0f, 1); }

bool VX_KestrelVortical::Load(VX_IOF_Archive& archive, int) {
    deformation.SetValue(archive.ReadUInt());
    ellipseAngle.value = archive.ReadUInt();
    reverse.value = archive.ReadLong();
    amplitude.SetValue(archive.ReadUInt());
    return LoadBaseSection(archive);
}

void VX_KestrelVortical::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    // The signed reverse flag sits between unsigned values, so the fields are written in three
    // calls to keep the order Load expects.
    WriteUInts(archive, {deformation.value, ellipseAngle.value});
    WriteLongs(archive, {reverse.value});
    WriteUInts(archive, {amplitude.value});
    SaveSection(archive);
}

void VX_KestrelVortical::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCentreParameters(renderer);
    if (!fx) return;
    const float angle = float(ellipseAngle.value);
    D3DXMATRIX turn, back;
    // The stored angle is in degrees: 90 becomes 1.5708 here and -1.5708 below, so the second
    // matrix undoes the first.
    D3DXMatrixRotationZ(&turn, angle * 3.1415927f / 180.0f);
    D3DXMatrixRotationZ(&back, angle * -3.1415927f / 180.0f);
    fx->SetMatrix("r_matrix2", &turn);
    fx->SetMatrix("r_matrix3", &back);
    fx->SetFloat("ElipsDeform", deformation.Derived());
    const float a = amplitude.Derived();
    // Only exactly 1 flips the sign; any other value, such as 2, leaves the amplitude as it is.
    fx->SetFloat("Amplitude", reverse.value == 1 ? -a : a);
    Finish(*this, fx, renderer);
}
