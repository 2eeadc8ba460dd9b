// Small helpers the particle engine's sources share: a draw of the scene's generator as a
// fraction, the raw archive reads and writes of the Load and Store functions, and a few vector
// and colour steps. Included by the engine's and the particle controls' .cpp files only.
#pragma once

#include <concepts>
#include <cstdint>

#include "platform/d3dx9/d3dx9math.h"
#include "platform/win32/crt_random.h"
#include "scene/KVI_SmartAngle.h"
#include "scene/MediaDirection.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Archive.h"
#include "scene/VX_SafePtr.h"

namespace ptcl {

// One draw of the scene's generator as a fraction 0 ... 1.
inline float Uniform() { return float(platform::Rand()) / 32767.0f; }

// Three floats, x, y, z.
inline D3DXVECTOR3 ReadVector(VX_IOF_Archive& archive) {
    D3DXVECTOR3 v;
    v.x = archive.ReadFloat();
    v.y = archive.ReadFloat();
    v.z = archive.ReadFloat();
    return v;
}
inline void WriteVector(VX_IOF_Archive& archive, const D3DXVECTOR3& v) {
    archive.WriteFloat(v.x);
    archive.WriteFloat(v.y);
    archive.WriteFloat(v.z);
}

// The archive forms of the parameter kinds, read and written field by field in the order given:
// ReadFields(archive, a, b, c) in a Load, WriteFields(archive, a, b, c) in the matching Store.
// A plain integer or float is taken as it stands (its undo copy refreshed); a scaled raw value is
// applied with announcement, so its derived value follows; a direction is brought up to date.
// Every kind is named: a parameter of another class does not compile, rather than being read as
// one of its bases.
template <class P>
void ReadField(VX_IOF_Archive& archive, P& field) = delete;
inline void ReadField(VX_IOF_Archive& archive, MediaParamT<int>& field) {
    field.AssignValue(archive.ReadInt());
}
inline void ReadField(VX_IOF_Archive& archive, MediaParamT<unsigned int>& field) {
    field.AssignValue(archive.ReadUInt());
}
inline void ReadField(VX_IOF_Archive& archive, MediaParamTB<float>& field) {
    field.value = archive.ReadFloat();
}
inline void ReadField(VX_IOF_Archive& archive, MediaParamT<D3DXVECTOR3>& field) {
    field.AssignValue(ReadVector(archive));
}
template <class P>
    requires std::derived_from<P, UINTSclaleTo<float>>
void ReadField(VX_IOF_Archive& archive, P& field) {
    field.SetValue(archive.ReadUInt());
}
inline void ReadField(VX_IOF_Archive& archive, KVI_SmartAngle& field) {
    field.SetValue(archive.ReadUInt());
}
inline void ReadField(VX_IOF_Archive& archive, KVI_JitterParam& field) {
    field.SetValue(archive.ReadUInt());
    field.jitter.SetValue(archive.ReadUInt());
}
inline void ReadField(VX_IOF_Archive& archive, ValueSpreadPair& field) {
    field.value.SetValue(archive.ReadUInt());
    field.spread.SetValue(archive.ReadUInt());
}
inline void ReadField(VX_IOF_Archive& archive, MediaDirection& field) {
    field.AssignValue(archive.ReadUInt());
    field.Update();
}
inline void ReadField(VX_IOF_Archive& archive, MediaSector& field) {
    ReadField(archive, static_cast<MediaDirection&>(field));
    field.halfWidth.AssignValue(archive.ReadUInt());
}

template <class P>
void WriteField(VX_IOF_Archive& archive, const P& field) = delete;
template <class P>
    requires std::derived_from<P, MediaParamTB<int>>
void WriteField(VX_IOF_Archive& archive, const P& field) {
    archive.WriteInt(field.value);
}
template <class P>
    requires std::derived_from<P, MediaParamTB<unsigned int>>
void WriteField(VX_IOF_Archive& archive, const P& field) {
    archive.WriteUInt(field.value);
}
template <class P>
    requires std::derived_from<P, MediaParamTB<float>>
void WriteField(VX_IOF_Archive& archive, const P& field) {
    archive.WriteFloat(field.value);
}
template <class P>
    requires std::derived_from<P, MediaParamTB<D3DXVECTOR3>>
void WriteField(VX_IOF_Archive& archive, const P& field) {
    WriteVector(archive, field.value);
}
inline void WriteField(VX_IOF_Archive& archive, const KVI_JitterParam& field) {
    archive.WriteUInt(field.value);
    archive.WriteUInt(field.jitter.value);
}
inline void WriteField(VX_IOF_Archive& archive, const ValueSpreadPair& field) {
    archive.WriteUInt(field.value.value);
    archive.WriteUInt(field.spread.value);
}
inline void WriteField(VX_IOF_Archive& archive, const MediaSector& field) {
    archive.WriteUInt(field.value);
    archive.WriteUInt(field.halfWidth.value);
}

template <class... P>
void ReadFields(VX_IOF_Archive& archive, P&... fields) {
    (ReadField(archive, fields), ...);
}
template <class... P>
void WriteFields(VX_IOF_Archive& archive, const P&... fields) {
    (WriteField(archive, fields), ...);
}

// An object made or read by class name as a T; one of another class is deleted (null).
template <class T, class Base>
T* CastOrDelete(Base* object) {
    auto* kept = dynamic_cast<T*>(object);
    if (!kept) delete object;
    return kept;
}
// The same, in a holder (left empty for another class).
template <class T, class Base>
VX_SafePtr<T> KeepIf(Base* object) {
    return VX_SafePtr<T>(CastOrDelete<T>(object));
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
