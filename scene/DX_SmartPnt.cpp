/*
 * Copies control points, passes them to visitors, sets their handles on insertion and moves them
 * to and from an archive. The readers and writers are built from the same small helpers and must
 * keep the same field order, since the fields carry no names. Reading a position also drops the
 * point's owner link, while copying a point shares it. The list functions add a count in front and
 * use the single-point forms for each element.
 */
#include "scene/DX_SmartPnt.h"

#include "scene/KVI_GeomVisitor.h"
#include "scene/VX_IOF_Archive.h"

namespace {

D3DXVECTOR3 ReadVector(VX_IOF_Archive& archive) {
    // Separate statements fix the order x, y, z; as constructor arguments the three reads could
    // run in any order.
    D3DXVECTOR3 v;
    v.x = archive.ReadFloat();
    v.y = archive.ReadFloat();
    v.z = archive.ReadFloat();
    return v;
}

void WriteVector(VX_IOF_Archive& archive, const D3DXVECTOR3& v) {
    archive.Stream()->WriteFloat(&v.x);
    archive.Stream()->WriteFloat(&v.y);
    archive.Stream()->WriteFloat(&v.z);
}

void WriteTag(VX_IOF_Archive& archive) {
    const std::int32_t tag = 1;
    archive.Stream()->WriteLong(&tag);
}

// The target takes the position (undo copy refreshed, nothing announced) and lets go of its
// owner link.
void ReadPosition(VX_IOF_Archive& archive, DX_SmartPnt& point) {
    const D3DXVECTOR3 position = ReadVector(archive);
    point.AssignValue(position);
    point.ownerLink.Release();
}

}  // namespace

DX_SmartPnt::DX_SmartPnt() : MediaParamT<D3DXVECTOR3>(D3DXVECTOR3(0.0f, 0.0f, 0.0f)) {}

// The base is built from the bare value, not copied from the other point's base.
DX_SmartPnt::DX_SmartPnt(const DX_SmartPnt& other)
    : MediaParamT<D3DXVECTOR3>(other.value), ownerLink(other.ownerLink) {}

DX_SmartPnt& DX_SmartPnt::operator=(const DX_SmartPnt& other) {
    if (this == &other) return *this;
    AssignValue(other.value);
    ownerLink = other.ownerLink;
    return *this;
}

// Each override calls the visitor method for its own class. DX_CamPathPnt has no override, so a
// visitor receives it as a plain point.
bool DX_SmartPnt::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitPoint(*this); }

DX_BSplinePnt::DX_BSplinePnt(const DX_SmartPnt& from) : DX_SmartPnt(from) {}

DX_BSplinePnt::DX_BSplinePnt(const DX_BSplinePnt& other)
    : DX_SmartPnt(other), outHandle(other.outHandle.value), inHandle(other.inHandle.value) {}

bool DX_BSplinePnt::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitBSplinePoint(*this); }

bool KVI_CornerBSplinePnt::Accept(KVI_GeomVisitor& visitor) {
    return visitor.VisitCornerPoint(*this);
}

DX_CamPathPnt::DX_CamPathPnt(const DX_CamPathPnt& other)
    : DX_SmartPnt(other),
      travelTime(other.travelTime.value),
      scalePercent(other.scalePercent.value) {}

void ApplyInsertHandles(DX_BSplinePnt& last, DX_BSplinePnt& added) {
    // Set first because the fallback below negates it. With last at 0 and added at 100 on the x
    // axis it becomes -33.
    added.inHandle.AssignValue((added.value - last.value) * -0.33f);
    const D3DXVECTOR3 mirrored = -last.inHandle.value;
    // Skipping an equal value avoids a needless announcement. An in handle of -10 gives an out
    // handle of 10, replacing whatever out handle was there.
    if (last.outHandle.value != mirrored) last.outHandle.SetValue(mirrored);
    // Reached with zero when the last point has no in handle, as for the first point of a fresh
    // path; the example then gives an out handle of 33.
    if (last.outHandle.value == D3DXVECTOR3(0.0f, 0.0f, 0.0f))
        last.outHandle.SetValue(-added.inHandle.value);
}

void ReadSmartPnt(VX_IOF_Archive& archive, DX_SmartPnt& point) { ReadPosition(archive, point); }

void WriteSmartPnt(VX_IOF_Archive& archive, const DX_SmartPnt& point) {
    WriteVector(archive, point.value);
}

void ReadBSplinePnt(VX_IOF_Archive& archive, DX_BSplinePnt& point) {
    // Steps over the tag; without this read each later field would be taken four bytes too early.
    archive.ReadLong();
    ReadPosition(archive, point);
    // The out handle comes before the in handle, as in WriteBSplinePnt; swapping them on one side
    // only would turn the curve's tangents round.
    point.outHandle.value = ReadVector(archive);
    point.inHandle.value = ReadVector(archive);
}

void WriteBSplinePnt(VX_IOF_Archive& archive, const DX_BSplinePnt& point) {
    WriteTag(archive);
    WriteVector(archive, point.value);
    WriteVector(archive, point.outHandle.value);
    WriteVector(archive, point.inHandle.value);
}

void ReadCamPathPnt(VX_IOF_Archive& archive, DX_CamPathPnt& point) {
    archive.ReadLong();
    ReadPosition(archive, point);
    point.travelTime.value = archive.ReadFloat();
    // Taken as stored, with no range check on the percentage.
    point.scalePercent.value = archive.ReadUInt();
}

void WriteCamPathPnt(VX_IOF_Archive& archive, const DX_CamPathPnt& point) {
    WriteTag(archive);
    WriteVector(archive, point.value);
    archive.Stream()->WriteFloat(&point.travelTime.value);
    archive.Stream()->WriteUInt(&point.scalePercent.value);
}

template <class T>
void ReadBSplinePointList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<T>>& points) {
    ClearSafePtrList(points);
    // The count is read against the 40 bytes a point takes: 4 for the tag and 9 floats of 4.
    const std::int32_t count = archive.ReadCount(BSplinePntBytes);
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // A new point per entry, owned by its holder, which is then moved into the list.
        VX_SafePtr<T> holder(new T());
        ReadBSplinePnt(archive, *holder);
        points.push_back(std::move(holder));
    }
}

template <class T>
void WriteBSplinePointList(VX_IOF_Archive& archive, const std::vector<VX_SafePtr<T>>& points) {
    const std::int32_t count = static_cast<std::int32_t>(points.size());
    archive.Stream()->WriteInt(&count);
    // Each holder is dereferenced unchecked, so the list must hold no empty ones.
    for (const VX_SafePtr<T>& point : points) WriteBSplinePnt(archive, *point);
}

// The template bodies are only in this source file, so the list functions link elsewhere just for
// the point classes named here; another class needs its own pair of lines.
template void ReadBSplinePointList(VX_IOF_Archive&, std::vector<VX_SafePtr<DX_BSplinePnt>>&);
template void ReadBSplinePointList(VX_IOF_Archive&, std::vector<VX_SafePtr<KVI_CornerBSplinePnt>>&);
template void WriteBSplinePointList(VX_IOF_Archive&, const std::vector<VX_SafePtr<DX_BSplinePnt>>&);
template void WriteBSplinePointList(VX_IOF_Archive&,
                                    const std::vector<VX_SafePtr<KVI_CornerBSplinePnt>>&);
