// Small helpers the particle engine's sources share: a draw of the scene's generator as a
// fraction, the raw archive writes of the Store functions, and a few vector and colour steps.
// Included by the engine's and the particle controls' .cpp files only.
#pragma once

#include <cstdint>

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/crt_random.h"
#include "scene/VX_IOF_Archive.h"

namespace ptcl {

// One draw of the scene's generator as a fraction 0 ... 1.
inline float Uniform() { return float(platform::Rand()) / 32767.0f; }

inline void WriteU(VX_IOF_Archive& archive, unsigned int v) {
    const std::uint32_t raw = v;
    archive.Stream()->WriteUInt(&raw);
}
inline void WriteI(VX_IOF_Archive& archive, int v) {
    const std::int32_t value = v;
    archive.Stream()->WriteInt(&value);
}
inline void WriteF(VX_IOF_Archive& archive, float v) { archive.Stream()->WriteFloat(&v); }

// Three floats, x, y, z.
inline D3DXVECTOR3 ReadVector(VX_IOF_Archive& archive) {
    D3DXVECTOR3 v;
    v.x = archive.ReadFloat();
    v.y = archive.ReadFloat();
    v.z = archive.ReadFloat();
    return v;
}
inline void WriteVector(VX_IOF_Archive& archive, const D3DXVECTOR3& v) {
    WriteF(archive, v.x);
    WriteF(archive, v.y);
    WriteF(archive, v.z);
}

// v scaled to length 1; the zero vector for a vector of no length.
inline D3DXVECTOR3 UnitOrZero(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    return length > 0.0f ? v / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// v as a point through m.
inline D3DXVECTOR3 Transformed(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

// A colour channel held to 0 ... 255 (truncated): values above 255 saturate instead of wrapping
// round to a dark value.
inline std::uint32_t Channel(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : std::uint32_t(value);
}

}  // namespace ptcl
