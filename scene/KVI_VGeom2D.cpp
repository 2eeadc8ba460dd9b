/*
 * Archives the 2D shapes as nested sections and turns fractions u and v into points on them. A
 * shape's Load takes its own fields first and then the sections of its bases, in the order Store
 * wrote them. Figures compute points from a centre and sizes, while curves pass the request to an
 * inner curve through the base's curve pointer, which has to point into the same object. Node
 * lists are read straight into that inner curve, so each curve Load follows them with Rebuild
 * before reading the base section.
 */
#include "scene/KVI_VGeom2D.h"

#include <cmath>
#include <memory>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_GeomVisitor.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// Constructed during static initialisation, each tying a class name to its type. The name is the
// same text that the class's Store writes as its first section header, so the two have to change
// together.
IOF_Virtual_ReaderT_II<KVI_VGeom2D_Sector, KVI_VGeom2D> sectorReader(u"KVI_VGeom2D_Sector");
IOF_Virtual_ReaderT_II<KVI_VGeom2D_Rect, KVI_VGeom2D> rectReader(u"KVI_VGeom2D_Rect");
IOF_Virtual_ReaderT_II<KVI_VGeom2D_CubicSpline, KVI_VGeom2D> cubicReader(
    u"KVI_VGeom2D_CubicSpline");
IOF_Virtual_ReaderT_II<KVI_VGeom2D_Polyline, KVI_VGeom2D> polylineReader(u"KVI_VGeom2D_Polyline");
IOF_Virtual_ReaderT_II<KVI_VGeom2D_BSpline, KVI_VGeom2D> bsplineReader(u"KVI_VGeom2D_BSpline");

}  // namespace

bool KVI_VGeom2D::SetLine(float, float, float, float, float, float) { return false; }

bool KVI_VGeom2D::Accept(KVI_GeomVisitor&) { return false; }

// Maps a draw of 0 to 32767 onto 0 to 2 pi, so both extreme draws give practically the same
// direction, (1, 0, 0). The sine is negated as in KVI_VGeom2D_Sector::PointAt, which keeps angles
// turning the same way in both.
D3DXVECTOR3 KVI_VGeom2D_Figure::RandomDirection() const {
    const float alpha = static_cast<float>(platform::Rand()) / 32767.0f * 6.2831855f;
    return D3DXVECTOR3(std::cos(alpha), -std::sin(alpha), 0.0f);
}

// Reads back what StoreFigureSection wrote: a header, the three floats of the centre, and the
// header of the root class, which has no fields after it. Skipping that last header would leave
// the archive misplaced for whatever follows the shape.
void KVI_VGeom2D_Figure::LoadFigureSection(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    position.value.x = archive.ReadFloat();
    position.value.y = archive.ReadFloat();
    position.value.z = archive.ReadFloat();
    archive.ReadSectionHeader();
}

void KVI_VGeom2D_Figure::StoreFigureSection(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_Figure");
    archive.WriteFloat(position.value.x);
    archive.WriteFloat(position.value.y);
    archive.WriteFloat(position.value.z);
    archive.WriteSectionHeader(u"KVI_VGeom2D");
}

// Starts at the width, not at a header: the first header written by Store is not read here, only
// those of the base sections.
bool KVI_VGeom2D_Rect::Load(VX_IOF_Archive& archive, int) {
    width.value = archive.ReadUInt();
    height.value = archive.ReadUInt();
    LoadFigureSection(archive);
    return true;
}

void KVI_VGeom2D_Rect::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_Rect");
    archive.WriteUInt(width.value);
    archive.WriteUInt(height.value);
    StoreFigureSection(archive);
}

bool KVI_VGeom2D_Rect::PointAt(float u, float v, D3DXVECTOR3* out, D3DXVECTOR3*) const {
    *out = position.value + D3DXVECTOR3((u - 0.5f) * static_cast<float>(width.value),
                                        (v - 0.5f) * static_cast<float>(height.value), 0.0f);
    return true;
}

// Double dispatch: the virtual call finds the concrete shape and the visitor method named after it
// receives it fully typed, so visitors need no casts.
bool KVI_VGeom2D_Rect::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitRect(*this); }

// Compares the doubled offset with the full size instead of halving the size. With width 600 and
// the centre at x = 0, x = 300 gives 600 >= 600 and counts as inside.
bool KVI_VGeom2D_Rect::Contains(const D3DXVECTOR3& p) const {
    return static_cast<float>(width.value) >= std::fabs(2.0f * (p.x - position.value.x)) &&
           static_cast<float>(height.value) >= std::fabs(2.0f * (p.y - position.value.y));
}

// Tries the vertical edge the ray heads for, then the horizontal one, and keeps a hit only if it
// lies within the other dimension. For a 600 by 400 rectangle centred on the origin, p = (0, 0)
// and d = (1, 1), local start (300, 200) meets x = 600 at y = 500, which is rejected, then y = 400
// at x = 500, so the exit is (200, 200).
bool KVI_VGeom2D_Rect::BorderExit(const D3DXVECTOR3& p, const D3DXVECTOR3& d,
                                  D3DXVECTOR3* exit) const {
    if (!Contains(p)) return false;
    const float w = static_cast<float>(width.value);
    const float h = static_cast<float>(height.value);
    const D3DXVECTOR3& c = position.value;
    // Local coordinates from the lower-left corner.
    const float a = p.x - c.x + w / 2.0f;
    const float b = p.y - c.y + h / 2.0f;
    // Starting value for a zero direction: neither edge is tried and the exit is p itself, with
    // its own z. A hit on an edge takes the centre's z instead.
    D3DXVECTOR3 out(a, b, p.z - c.z);
    // Guards the division below; a ray with no x component can leave only through a horizontal
    // edge.
    if (d.x != 0.0f) {
        const float edge = d.x > 0.0f ? w : 0.0f;
        const float y = (edge - a) * d.y / d.x + b;
        if (y >= 0.0f && y <= h) out = D3DXVECTOR3(edge, y, 0.0f);
    }
    if (d.y != 0.0f) {
        const float edge = d.y > 0.0f ? h : 0.0f;
        const float x = (edge - b) * d.x / d.y + a;
        if (x >= 0.0f && x <= w) out = D3DXVECTOR3(x, edge, 0.0f);
    }
    *exit = out + D3DXVECTOR3(c.x - w / 2.0f, c.y - h / 2.0f, c.z);
    return true;
}

bool KVI_VGeom2D_Sector::Load(VX_IOF_Archive& archive, int) {
    radius.value = archive.ReadUInt();
    innerRadius.value = archive.ReadUInt();
    // The angles go through SetValue, while the radii are written directly to value.
    direction.SetValue(archive.ReadUInt());
    span.SetValue(archive.ReadUInt());
    LoadFigureSection(archive);
    return true;
}

void KVI_VGeom2D_Sector::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_Sector");
    archive.WriteUInt(radius.value);
    archive.WriteUInt(innerRadius.value);
    archive.WriteUInt(direction.value);
    archive.WriteUInt(span.value);
    StoreFigureSection(archive);
}

// The span is centred on the direction, so v = 0.5 gives the direction itself. The radius runs
// linearly from the outer edge inwards: with radius 400, inner radius 0 and u = 0.25, r = 400 -
// 400 * 0.25 = 300.
bool KVI_VGeom2D_Sector::PointAt(float u, float v, D3DXVECTOR3* out, D3DXVECTOR3*) const {
    const float theta = direction.Radians();
    const float sigma = span.Derived();
    const float angle = (theta + sigma / 2.0f) - sigma * v;
    const float outer = static_cast<float>(radius.value);
    const float r = outer + (static_cast<float>(innerRadius.value) - outer) * u;
    *out = position.value + D3DXVECTOR3(std::cos(angle) * r, -std::sin(angle) * r, 0.0f);
    return true;
}

bool KVI_VGeom2D_Sector::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitSector(*this); }

bool KVI_VGeom2D_Curve::PointAt(float u, float lateral, D3DXVECTOR3* position,
                                D3DXVECTOR3* direction) const {
    return GetPosition(GetLength() * u, lateral, position, direction);
}

// The unique_ptr owns the new shape until the cast proves it a curve, so a figure's name such as
// KVI_VGeom2D_Rect creates a shape that is destroyed on return.
VX_SafePtr<KVI_VGeom2D_Curve> KVI_VGeom2D_Curve::CreateByName(const char* name) const {
    std::unique_ptr<KVI_VGeom2D> shape(CreateVGeom2D(name));
    auto* curveShape = dynamic_cast<KVI_VGeom2D_Curve*>(shape.get());
    if (!curveShape) return VX_SafePtr<KVI_VGeom2D_Curve>(nullptr);
    // Gives up ownership before the holder takes the pointer; otherwise both would own the same
    // shape.
    shape.release();
    return VX_SafePtr<KVI_VGeom2D_Curve>(curveShape);
}

void KVI_VGeom2D_Curve::LoadCurveSection(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    curveParameter.value = archive.ReadUInt();
    archive.ReadSectionHeader();
}

void KVI_VGeom2D_Curve::StoreCurveSection(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_Curve");
    archive.WriteUInt(curveParameter.value);
    archive.WriteSectionHeader(u"KVI_VGeom2D");
}

VX_SafePtr<KVI_VGeom2D_Curve> KVI_VGeom2D_NodeDefined::CreateByName(const char* name) const {
    VX_SafePtr<KVI_VGeom2D_Curve> created = KVI_VGeom2D_Curve::CreateByName(name);
    // The cast yields null for an empty holder too, so an unsuitable name passes through without
    // copying.
    if (auto* nodes = dynamic_cast<KVI_VGeom2D_NodeDefined*>(created.Get())) {
        // Ends on the null that GetNodePoint returns past the last node. AddNodePoint is virtual
        // on the new shape, so the target class decides the type of the copied nodes.
        for (int i = 0; const DX_BSplinePnt* point = GetNodePoint(i); ++i)
            nodes->AddNodePoint(point);
    }
    return created;
}

namespace {

template <class Point>
DX_BSplinePnt* NodeAt(const KVI_SmartCurve<Point>& inner, int index) {
    if (index < 0 || index >= inner.GetPointCount()) return nullptr;
    return inner.GetPoint(index);
}

}  // namespace

KVI_VGeom2D_BSpline::KVI_VGeom2D_BSpline(const KVI_VGeom2D_BSpline& other)
    : KVI_VGeom2D_NodeDefined(other), inner(other.inner) {
    // The base copy has just taken the other shape's curve pointer. Without this line the copy
    // would measure and sample the original's inner curve, and dangle once the original is gone.
    curve = &inner;
}

bool KVI_VGeom2D_BSpline::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, inner.points.value);
    inner.Rebuild();
    LoadCurveSection(archive);
    return true;
}

void KVI_VGeom2D_BSpline::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_BSpline");
    WriteBSplinePointList(archive, inner.points.value);
    StoreCurveSection(archive);
}

// Nodes already present stay, and the line is added after them. From (0, 0, 0) to (100, 0, 0) the
// out handle is (30, 0, 0) and the in handle (-30, 0, 0), both stored as offsets from their nodes.
bool KVI_VGeom2D_BSpline::SetLine(float x0, float y0, float z0, float x1, float y1, float z1) {
    const D3DXVECTOR3 difference(x1 - x0, y1 - y0, z1 - z0);
    VX_SafePtr<DX_BSplinePnt> a(new DX_BSplinePnt());
    a->AssignValue(D3DXVECTOR3(x0, y0, 0.0f));
    a->outHandle.AssignValue(difference * 0.3f);
    VX_SafePtr<DX_BSplinePnt> b(new DX_BSplinePnt());
    b->AssignValue(D3DXVECTOR3(x1, y1, 0.0f));
    b->inHandle.AssignValue(difference * -0.3f);
    inner.AppendPoint(a);
    inner.AppendPoint(b);
    // Runs once, after both ends are in.
    inner.Rebuild();
    return true;
}

bool KVI_VGeom2D_BSpline::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitBSpline(*this); }

DX_BSplinePnt* KVI_VGeom2D_BSpline::GetNodePoint(int index) const { return NodeAt(inner, index); }

void KVI_VGeom2D_BSpline::AddNodePoint(const DX_BSplinePnt* point) {
    if (!point) return;
    // Appends a fresh copy, so the source shape and this one never share a node.
    inner.AppendPoint(VX_SafePtr<DX_BSplinePnt>(new DX_BSplinePnt(*point)));
}

KVI_VGeom2D_Polyline::KVI_VGeom2D_Polyline(const KVI_VGeom2D_Polyline& other)
    : KVI_VGeom2D_NodeDefined(other), inner(other.inner) {
    curve = &inner;
}

bool KVI_VGeom2D_Polyline::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, inner.points.value);
    inner.Rebuild();
    LoadCurveSection(archive);
    return true;
}

void KVI_VGeom2D_Polyline::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_Polyline");
    WriteBSplinePointList(archive, inner.points.value);
    StoreCurveSection(archive);
}

bool KVI_VGeom2D_Polyline::Accept(KVI_GeomVisitor& visitor) { return visitor.VisitPolyline(*this); }

DX_BSplinePnt* KVI_VGeom2D_Polyline::GetNodePoint(int index) const { return NodeAt(inner, index); }

// Builds a KVI_CornerBSplinePnt from the given point, so nodes taken from a B-spline change type
// on entering a polyline.
void KVI_VGeom2D_Polyline::AddNodePoint(const DX_BSplinePnt* point) {
    if (!point) return;
    inner.AppendPoint(VX_SafePtr<KVI_CornerBSplinePnt>(new KVI_CornerBSplinePnt(*point)));
}

KVI_VGeom2D_CubicSpline::KVI_VGeom2D_CubicSpline(const KVI_VGeom2D_CubicSpline& other)
    : KVI_VGeom2D_NodeDefined(other), inner(other.inner) {
    // Repointed for the same reason as in the B-spline copy: the copied base pointer still refers
    // to the other object.
    curve = &inner;
}

bool KVI_VGeom2D_CubicSpline::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, inner.points.value);
    inner.Rebuild();
    LoadCurveSection(archive);
    return true;
}

void KVI_VGeom2D_CubicSpline::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VGeom2D_CubicSpline");
    WriteBSplinePointList(archive, inner.points.value);
    StoreCurveSection(archive);
}

bool KVI_VGeom2D_CubicSpline::Accept(KVI_GeomVisitor& visitor) {
    return visitor.VisitCubicSpline(*this);
}

DX_BSplinePnt* KVI_VGeom2D_CubicSpline::GetNodePoint(int index) const {
    return NodeAt(inner, index);
}

void KVI_VGeom2D_CubicSpline::AddNodePoint(const DX_BSplinePnt* point) {
    if (!point) return;
    inner.AppendPoint(VX_SafePtr<KVI_CornerBSplinePnt>(new KVI_CornerBSplinePnt(*point)));
}
