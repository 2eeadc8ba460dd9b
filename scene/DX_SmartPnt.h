// DX_SmartPnt: a control point of a path, an observable position with an owner link shared by
// its copies; DX_BSplinePnt adds the tangent handles towards the next and the previous point,
// KVI_CornerBSplinePnt marks the points of the corner lists, DX_CamPathPnt adds the travel time
// and scale of the camera path. Beside them their archive forms.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class KVI_GeomVisitor;
class VX_IOF_Archive;

class DX_SmartPnt : public MediaParamT<D3DXVECTOR3> {
public:
    // Position (0, 0, 0) and an empty owner link: a holder without a cell, which reads as an
    // empty one (Get() is null) and costs no block.
    DX_SmartPnt();
    // The position and a share of the other point's owner link.
    DX_SmartPnt(const DX_SmartPnt& other);
    // Takes the other's position (undo copy refreshed, nothing announced) and shares its owner
    // link.
    DX_SmartPnt& operator=(const DX_SmartPnt& other);

    virtual bool Accept(KVI_GeomVisitor& visitor);

    // An object attached to the point by its owner.
    VX_SafePtr<VX_IOF_Item> ownerLink;
};

class DX_BSplinePnt : public DX_SmartPnt {
public:
    DX_BSplinePnt() = default;
    // Position and owner link of the point; handles zero.
    explicit DX_BSplinePnt(const DX_SmartPnt& from);
    // Position, owner link and both handles.
    DX_BSplinePnt(const DX_BSplinePnt& other);
    // Position, owner link and handles, nothing announced.
    DX_BSplinePnt& operator=(const DX_BSplinePnt&) = default;

    bool Accept(KVI_GeomVisitor& visitor) override;

    // Offsets from the position towards the next and the previous point.
    MediaParamT<D3DXVECTOR3> outHandle{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<D3DXVECTOR3> inHandle{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
};

class KVI_CornerBSplinePnt : public DX_BSplinePnt {
public:
    KVI_CornerBSplinePnt() = default;
    // Position and owner link; handles zero.
    explicit KVI_CornerBSplinePnt(const DX_SmartPnt& from) : DX_BSplinePnt(from) {}
    // Position, owner link and both handles.
    explicit KVI_CornerBSplinePnt(const DX_BSplinePnt& from) : DX_BSplinePnt(from) {}
    KVI_CornerBSplinePnt(const KVI_CornerBSplinePnt& other) : DX_BSplinePnt(other) {}
    KVI_CornerBSplinePnt& operator=(const KVI_CornerBSplinePnt&) = default;

    bool Accept(KVI_GeomVisitor& visitor) override;
};

class DX_CamPathPnt : public DX_SmartPnt {
public:
    DX_CamPathPnt() = default;
    // Position and owner link; travel time and scale at their defaults.
    explicit DX_CamPathPnt(const DX_SmartPnt& from) : DX_SmartPnt(from) {}
    DX_CamPathPnt(const DX_CamPathPnt& other);
    DX_CamPathPnt& operator=(const DX_CamPathPnt&) = default;

    // Seconds to reach this point; scale in percent.
    MediaParamT<float> travelTime{5.0f};
    MediaParamT<unsigned int> scalePercent{100u};
};

// The handle rule for appending `added` after `last`: the new point's in handle becomes
// (added - last) * -0.33 (no announcement); the last point's out handle is mirrored from its in
// handle, or set to (added - last) * 0.33 while it is still zero (both announced).
void ApplyInsertHandles(DX_BSplinePnt& last, DX_BSplinePnt& added);

// Archive forms. A plain point is x, y, z: its position is assigned (undo copy refreshed, nothing
// announced) and its owner link is let go (left empty, without a cell). A B-spline or corner
// point is a tag (read and ignored), the position, the out handle and the in handle; the handles
// are stored directly. A camera point is a tag, the position, the travel time and the raw scale,
// stored directly.
void ReadSmartPnt(VX_IOF_Archive& archive, DX_SmartPnt& point);
void WriteSmartPnt(VX_IOF_Archive& archive, const DX_SmartPnt& point);
void ReadBSplinePnt(VX_IOF_Archive& archive, DX_BSplinePnt& point);
void WriteBSplinePnt(VX_IOF_Archive& archive, const DX_BSplinePnt& point);
void ReadCamPathPnt(VX_IOF_Archive& archive, DX_CamPathPnt& point);
void WriteCamPathPnt(VX_IOF_Archive& archive, const DX_CamPathPnt& point);

// Bytes one B-spline point takes in the archive, the bound of a point count.
constexpr std::uint32_t BSplinePntBytes = 4 + 9 * 4;

// A count, then that many B-spline points, each read into a new default point of class T in a
// new holder; the list is emptied first and filled without announcements.
template <class T>
void ReadBSplinePointList(VX_IOF_Archive& archive, std::vector<VX_SafePtr<T>>& points);
template <class T>
void WriteBSplinePointList(VX_IOF_Archive& archive, const std::vector<VX_SafePtr<T>>& points);
