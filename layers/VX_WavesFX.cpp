/*
 * Feeds two full-screen shader effects, one of travelling waves and one of an under-water wobble.
 * For the waves, angle and parallel are turned into two plane vectors by UpdateDirections, and
 * Draw passes these with the wave values to the shader before drawing the screen quad. The
 * under-water effect has no direction and takes the frame's aspect instead. In both, Load must
 * read fields in the order Store writes them, own fields first and the base section last.
 */
#include "layers/VX_WavesFX.h"

#include "scene/VX_IOF_Archive.h"

VX_WavesFX::VX_WavesFX() {
    effectFile = VX_HLSLEffectFile(77, Module);
    speed.SetValue(25u);
    timing.flags |= 1;
    reserved = 1;
    AttachControls();
    UpdateDirections();
}

// The controls are left out of the initialiser list on purpose of ownership: they hold a pointer
// to their object, so the copy attaches its own to its own parameters. The two vectors are
// recomputed from the copied angle.
VX_WavesFX::VX_WavesFX(const VX_WavesFX& other)
    : VX_FXClass(other),
      amplitude(other.amplitude),
      waveLength(other.waveLength),
      angle(other.angle),
      parallel(other.parallel) {
    AttachControls();
    UpdateDirections();
}

void VX_WavesFX::AttachControls() {
    angleControl.Attach(angle, this);
    parallelControl.Attach(parallel, this);
}

void VX_WavesFX::UpdateDirections() {
    D3DXMATRIX r;
    // Turning by 360 - angle reverses the sense of rotation. Angle 90 gives 270 degrees, so (1, 0)
    // becomes (0, -1) and the normal (0, 1) becomes (1, 0), or (0, 1) with parallel set.
    const int degrees = 360 - int(angle.value);
    D3DXMatrixRotationZ(&r, float(degrees) * 3.1415927f / 180.0f);
    const D3DXVECTOR4 x(1, 0, 0, 0), minusX(-1, 0, 0, 0), y(0, 1, 0, 0);
    D3DXVec4Transform(&direction, &x, &r);
    D3DXVec4Transform(&normal, parallel.value ? &minusX : &y, &r);
}

bool VX_WavesFX::Load(VX_IOF_Archive& archive, int) {
    ReadRaws(archive, amplitude, waveLength);
    angle.value = archive.ReadUInt();
    parallel.value = archive.ReadLong();
    return LoadBaseSection(archive);
}

void VX_WavesFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {amplitude.value, waveLength.value, angle.value});
    WriteLongs(archive, {parallel.value});
    Save(archive);
}

void VX_WavesFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    // Only the direction is negated here; the normal goes to the shader as computed.
    const float d[2] = {-direction.x, -direction.y};
    fx->SetFloatArray("direction", d, 2);
    const float n[2] = {normal.x, normal.y};
    fx->SetFloatArray("direction_n", n, 2);
    fx->SetFloat("frequency", 1.0f / waveLength.Derived());
    fx->SetFloat("amplitude", Fade() * amplitude.Derived());
    fx->SetFloat("time", effectTime * 0.08f);
    DrawScreenQuad(renderer);
}

// ---- VX_UnderwaterFX ----------------------------------------------------------------------

VX_UnderwaterFX::VX_UnderwaterFX() {
    effectFile = VX_HLSLEffectFile(88, Module);
    speed.SetValue(25u);
}

// The loaded effect and effectTime are not taken over, so this object keeps its own.
void VX_UnderwaterFX::AssignValues(const VX_UnderwaterFX& other) {
    amplitude.SetValue(other.amplitude.value);
    waveLength.SetValue(other.waveLength.value);
    speed.SetValue(other.speed.value);
    drawMode.SetValue(other.drawMode.value);
    scale.SetValue(other.scale.value);
    phase.SetValue(other.phase.value);
    spare.value = other.spare.value;
    placement = other.placement;
    effectFile = other.effectFile;
    maskKey = other.maskKey;
    name = other.name;
    valueParam.value = other.valueParam.value;
}

bool VX_UnderwaterFX::Load(VX_IOF_Archive& archive, int) {
    ReadRaws(archive, amplitude, waveLength);
    return LoadBaseSection(archive);
}

void VX_UnderwaterFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {amplitude.value, waveLength.value});
    Save(archive);
}

void VX_UnderwaterFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const unsigned int w = renderer->GetWidth(), h = renderer->GetHeight();
    const float f = 1.0f / waveLength.Derived();
    // Scales the horizontal frequency by width over height: at 1600 by 800 with f = 10 the pair is
    // {20, 10}. A zero height uses f twice and avoids the division.
    const float frequency[2] = {h ? f * float(w) / float(h) : f, f};
    fx->SetFloatArray("frequency", frequency, 2);
    fx->SetFloat("amplitude", amplitude.Derived());
    fx->SetFloat("time", effectTime * 0.08f);
    DrawScreenQuad(renderer);
}
