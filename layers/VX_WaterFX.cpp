/*
 * Turns the water settings into shader constants and draws them over the screen quad. Three pieces
 * of state are made ahead of Draw: the bump texture in Prepare, the circling bump transform in
 * AdvanceTime and the wave direction in UpdateDirection. Draw computes the rest from the current
 * settings on each call.
 */
#include "layers/VX_WaterFX.h"

#include <algorithm>
#include <cmath>

#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"

VX_WaterFX::VX_WaterFX() {
    effectFile = VX_HLSLEffectFile(90, Module);
    speed.Configure(0.02f, 0.0f, 50);
    scale.SetValue(30u);
    angleControl.Attach(angle, this);
    // Fills the direction for the starting angle: 40 degrees gives about (0.766, 0.643).
    UpdateDirection();
}

VX_WaterFX::VX_WaterFX(const VX_WaterFX& other)
    : VX_FXClass(other),
      refraction(other.refraction),
      bumpMotion(other.bumpMotion),
      secondWave(other.secondWave),
      firstWaveLength(other.firstWaveLength),
      angle(other.angle),
      shadows(other.shadows),
      highlight(other.highlight),
      colour(other.colour),
      bumpMap(other.bumpMap) {
    // The control is left out of the initialisers and attached to this object's own angle. The
    // bump texture and transform are not copied either, so a copy needs its own Prepare and
    // AdvanceTime before it draws.
    angleControl.Attach(angle, this);
    UpdateDirection();
}

void VX_WaterFX::UpdateDirection() {
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, float(int(angle.value)) * 3.1415927f / 180.0f);
    const D3DXVECTOR4 x(1, 0, 0, 0);
    D3DXVec4Transform(&direction, &x, &r);
}

bool VX_WaterFX::Load(VX_IOF_Archive& archive, int) {
    ReadRaws(archive, refraction, bumpMotion, secondWave, firstWaveLength);
    angle.value = archive.ReadUInt();
    ReadRaws(archive, shadows, highlight);
    // Passing through 32 unsigned bits keeps a set top bit from spreading where long is wider.
    colour.value = static_cast<unsigned long>(static_cast<std::uint32_t>(archive.ReadInt()));
    archive.ReadImageFileLink(bumpMap);
    return LoadBaseSection(archive);
}

void VX_WaterFX::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteUInts(archive, {refraction.value, bumpMotion.value, secondWave.value,
                         firstWaveLength.value, angle.value, shadows.value, highlight.value});
    WriteInts(archive, {std::int32_t(std::uint32_t(colour.value))});
    WriteImageLink(archive, bumpMap);
    Save(archive);
}

void VX_WaterFX::Prepare(ComHolder<IDirect3DTexture9>& mask) {
    // Released first, so that without a document or a current frame the holder is empty rather
    // than keeping the previous map.
    bumpTexture.Release();
    if (VX_DocResManager* document = GetCurrentResManager()) {
        DocImageFrames& frames = document->GetAnimatedTexture(bumpMap);
        if (IDirect3DTexture9* t = frames.CurrentTexture()) {
            // This reference belongs to the holder, so its later Release leaves the frames' own
            // reference alone.
            t->AddRef();
            bumpTexture.Attach(t);
        }
    }
    VX_FX_Constructor::Prepare(mask);
}

void VX_WaterFX::AdvanceTime(float objectTime) {
    VX_FX_Constructor::AdvanceTime(objectTime);
    const float d = bumpMotion.Derived();
    const float e = effectTime * 0.5f * 9.0f;
    // The transform is a rotation scaled by d, so a bump motion of 0 makes all four entries 0.
    const float cs = float(std::cos(double(e))) * d;
    const float sn = float(std::sin(double(e))) * d;
    bumpTransform[0] = cs;
    bumpTransform[1] = -sn;
    bumpTransform[2] = sn;
    bumpTransform[3] = cs;
}

void VX_WaterFX::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = effect.Get();
    if (!fx) return;
    const float raw = refraction.Derived();
    // The negated comparison also sends a NaN to the least value.
    const float a = !(raw >= LeastRefraction) ? LeastRefraction : raw < 1.0f ? raw : MostRefraction;
    // Below a = 1, q stays above 1, which keeps the root real and q - 1 positive. For a = 0.5, q
    // is 3, r about 1.732 and the middle of "P2" about 2.366.
    const float q = 2.0f / a - 1.0f;
    const float r = std::sqrt(q);
    fx->SetTexture("BumpMap", bumpTexture.Get());
    fx->SetFloatArray("BampTrans", bumpTransform, 4);
    const float p1[3] = {a - 1.0f, -1.0f, a - 1.0f};
    fx->SetFloatArray("P1", p1, 3);
    const float p2[3] = {1.0f, (r + q) / (q - 1.0f), 1.0f};
    fx->SetFloatArray("P2", p2, 3);
    fx->SetFloat("Time", effectTime * 2.0f);
    const float l = firstWaveLength.Derived(), b = secondWave.Derived();
    // The length divides here, so longer first waves give a smaller vector, whereas the second
    // wave's setting multiplies.
    const float d1[2] = {direction.x * (-0.5f / l), direction.y * (-0.5f / l)};
    fx->SetFloatArray("Direction1", d1, 2);
    const float d2[2] = {direction.x * (-0.5f * b), direction.y * (-0.5f * b)};
    fx->SetFloatArray("Direction2", d2, 2);
    fx->SetFloat("Shadows", shadows.Derived());
    // The highlight only raises the z share before normalising: a highlight of 2 gives (1/3, 2/3,
    // 2/3).
    D3DXVECTOR3 half(1.0f, 2.0f, highlight.Derived()), vhalf;
    D3DXVec3Normalize(&vhalf, &half);
    const float v[3] = {vhalf.x, vhalf.y, vhalf.z};
    fx->SetFloatArray("Vhalf", v, 3);
    const unsigned long c = colour.value;
    // Red sits in the low byte, so 0x0000FF becomes (1, 0, 0).
    const float rgb[3] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                          float((c >> 16) & 0xFF) / 255.0f};
    fx->SetFloatArray("Color", rgb, 3);
    DrawScreenQuad(renderer);
}
