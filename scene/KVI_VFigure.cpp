/*
 * Produces birth points and directions for particles from a rectangle, a ring sector or a spline
 * path, and keeps the chosen figure in a shared parameter. EmitPoint and RandomPoint add to the
 * caller's position, which must therefore be initialised, while GridPoint overwrites its output.
 * The rectangle's EmitPoint builds on its RandomPoint; the other two figures do the reverse and
 * discard the direction. In the archive a figure's own fields come before the base section, so
 * Load and Store must keep the same order.
 */
#include "scene/KVI_VFigure.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_VFigure_Rect, KVI_VFigure> rectReader(u"KVI_VFigure_Rect");
IOF_Virtual_ReaderT_II<KVI_VFigure_Sector, KVI_VFigure> sectorReader(u"KVI_VFigure_Sector");
IOF_Virtual_ReaderT_II<KVI_VFigure_BSpline, KVI_VFigure> bsplineReader(u"KVI_VFigure_BSpline");

constexpr float Pi = 3.1415927f;
constexpr float DegreesToRadiansFactor = 0.017453292f;

// A Rand result from 0 to 32767 maps to 0 to 1, both ends included.
float UniformDraw() { return static_cast<float>(platform::Rand()) / 32767.0f; }

D3DXVECTOR3 TurnedAboutY(const D3DXVECTOR3& v, float radians) {
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, radians);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &turn);
    return out;
}

}  // namespace

void KVI_VFigure::LoadBaseSection(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    offset.value.x = archive.ReadFloat();
    offset.value.y = archive.ReadFloat();
    offset.value.z = archive.ReadFloat();
}

void KVI_VFigure::StoreBaseSection(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VFigure");
    archive.Stream()->WriteFloat(&offset.value.x);
    archive.Stream()->WriteFloat(&offset.value.y);
    archive.Stream()->WriteFloat(&offset.value.z);
}

bool KVI_VFigure_Rect::Load(VX_IOF_Archive& archive, int) {
    width.value = archive.ReadUInt();
    height.value = archive.ReadUInt();
    LoadBaseSection(archive);
    return true;
}

void KVI_VFigure_Rect::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VFigure_Rect");
    archive.WriteUInt(width.value);
    archive.WriteUInt(height.value);
    StoreBaseSection(archive);
}

void KVI_VFigure_Rect::RandomPoint(D3DXVECTOR3* p) {
    const float w = static_cast<float>(width.value);
    const float h = static_cast<float>(height.value);
    *p += offset.value;
    const float r1 = UniformDraw();
    // Centres the draw on the offset: with width 200, r1 = 0.75 adds 50 and r1 = 0 adds -100.
    p->x += r1 * w - w / 2.0f;
    const float r2 = UniformDraw();
    p->y += r2 * h - h / 2.0f;
}

void KVI_VFigure_Rect::EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) {
    // Starting from zero keeps the caller's position out of the direction; the figure's offset
    // does count towards it.
    D3DXVECTOR3 q(0.0f, 0.0f, 0.0f);
    RandomPoint(&q);
    const float length = D3DXVec3Length(&q);
    if (length > 0.0f) {
        *direction = q / length;
    } else {
        // Reached when the point falls on the origin, as with an empty rectangle without offset.
        // There is no direction to normalise, so the x axis is turned by a random angle: r = 0.25
        // gives -90 degrees, which is (0, -1, 0).
        const float r = UniformDraw();
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, -(r * 360.0f) * Pi / 180.0f);
        const D3DXVECTOR3 x(1.0f, 0.0f, 0.0f);
        D3DXVec3TransformCoord(direction, &x, &turn);
    }
    if (randomSpin) {
        // One full turn at most, shared by point and direction so that they stay aligned. The
        // offset is already part of q and turns with it.
        const float spin = UniformDraw() * 6.2831855f;
        q = TurnedAboutY(q, spin);
        *direction = TurnedAboutY(*direction, spin);
    }
    *position += q;
}

void KVI_VFigure_Rect::GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const {
    *out = offset.value;
    if (rows <= 0 || columns <= 0) return;
    const float w = static_cast<float>(width.value);
    const float h = static_cast<float>(height.value);
    const float cw = w / static_cast<float>(columns);
    const float ch = h / static_cast<float>(rows);
    // Subtracting (w - cw) / 2 centres the grid: width 100 in 4 columns has cells of 25 and
    // centres at -37.5, -12.5, 12.5 and 37.5. The index is not checked against rows * columns.
    out->x = offset.value.x + static_cast<float>(index % columns) * cw - (w - cw) / 2.0f;
    out->y = offset.value.y + static_cast<float>(index / columns) * ch - (h - ch) / 2.0f;
}

bool KVI_VFigure_Sector::Load(VX_IOF_Archive& archive, int) {
    innerRadius.value = archive.ReadUInt();
    outerRadius.value = archive.ReadUInt();
    sector.value = archive.ReadUInt();
    // Setting the value directly announces nothing, so what depends on the direction is brought up
    // to date here.
    sector.Update();
    sector.halfWidth.value = archive.ReadUInt();
    LoadBaseSection(archive);
    return true;
}

void KVI_VFigure_Sector::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VFigure_Sector");
    archive.WriteUInt(innerRadius.value);
    archive.WriteUInt(outerRadius.value);
    archive.WriteUInt(sector.value);
    archive.WriteUInt(sector.halfWidth.value);
    StoreBaseSection(archive);
}

void KVI_VFigure_Sector::EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool randomSpin) {
    const float ri = static_cast<float>(innerRadius.value);
    const float ro = static_cast<float>(outerRadius.value);
    const float d = static_cast<float>(sector.value);
    const float w = static_cast<float>(sector.halfWidth.value);
    float distance = 0.0f;
    if (outerRadius.value != 0) {
        // The square root spreads points evenly over the area instead of crowding them at the
        // inner edge. For radii 50 and 100, k is 0.25; r1 = 0 gives 50, 0.5 about 79 and 1 gives
        // 100.
        const float k = (ri / ro) * (ri / ro);
        const float r1 = UniformDraw();
        distance = ro * std::sqrt(r1 * (1.0f - k) + k);
    }
    const float r2 = UniformDraw();
    // Despite its name halfWidth is the full spread: direction 90 and width 40 give angles from
    // 250 to 290 degrees.
    const float a = ((360.0f - d) - (r2 * 2.0f * w - w) * 0.5f) * DegreesToRadiansFactor;
    *direction = D3DXVECTOR3(std::cos(a), std::sin(a), 0.0f);
    if (randomSpin) {
        const float r3 = UniformDraw();
        // Drawn from the same range as the angle, not from a full turn. The direction turns before
        // the distance is applied, so the point follows it while the offset stays unturned.
        const float spin = ((360.0f - d) - (r3 * 2.0f * w - w) * 0.5f) * DegreesToRadiansFactor;
        *direction = TurnedAboutY(*direction, spin);
    }
    *position += offset.value + *direction * distance;
}

void KVI_VFigure_Sector::RandomPoint(D3DXVECTOR3* position) {
    D3DXVECTOR3 scratch;
    EmitPoint(position, &scratch, false);
}

void KVI_VFigure_Sector::GridPoint(D3DXVECTOR3* out, int index, int rows, int columns) const {
    *out = offset.value;
    if (rows <= 0 || columns <= 0) return;
    const float ri = static_cast<float>(innerRadius.value);
    const float ro = static_cast<float>(outerRadius.value);
    const float d = static_cast<float>(sector.value);
    const float w = static_cast<float>(sector.halfWidth.value);
    const int q = index % columns;
    const int k = index / columns;
    // Columns divide the spread: direction 0 and width 90 in 3 columns give -30, 0 and 30 degrees.
    // Subtracting the sine below matches the 360 - direction used in EmitPoint.
    const float angle =
        (w / static_cast<float>(columns) * (static_cast<float>(q) + 0.5f) + (d - w / 2.0f)) *
        DegreesToRadiansFactor;
    // Row 0 is the outermost: radii 50 and 100 in 2 rows give 87.5, then 62.5.
    const float u =
        ri + (ro - ri) / static_cast<float>(rows) * (static_cast<float>(rows - k) - 0.5f);
    *out = D3DXVECTOR3(offset.value.x + std::cos(angle) * u, offset.value.y - std::sin(angle) * u,
                       offset.value.z);
}

KVI_VFigure_BSpline::KVI_VFigure_BSpline(const KVI_VFigure_BSpline& other)
    : KVI_VFigure(other), path(other.path), lateralSpread(other.lateralSpread) {
    // Assigned explicitly, so the copy has both values whatever the copy of path carries over.
    path.totalLength = other.path.totalLength;
    path.stepsPerSegment = other.path.stepsPerSegment;
}

bool KVI_VFigure_BSpline::Load(VX_IOF_Archive& archive, int) {
    ReadBSplinePointList(archive, path.points);
    // Must follow the points, because EmitPoint draws on the path's length and samples.
    path.Rebuild();
    LoadBaseSection(archive);
    return true;
}

void KVI_VFigure_BSpline::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"KVI_VFigure_BSpline");
    WriteBSplinePointList(archive, path.points);
    StoreBaseSection(archive);
}

void KVI_VFigure_BSpline::EmitPoint(D3DXVECTOR3* position, D3DXVECTOR3* direction, bool) {
    const float s = static_cast<float>(lateralSpread.value);
    const float r1 = UniformDraw();
    const float distance = r1 * path.GetLength();
    const float r2 = UniformDraw();
    // Spread evenly to both sides: s = 20 and r2 = 0.25 give -10.
    const float lateral = r2 * 2.0f * s - s;
    KVI_PathCursor cursor(&path.samples);
    D3DXVECTOR3 q;
    cursor.Seek(distance, lateral, &q, direction);
    D3DXVec3Normalize(direction, direction);
    *position += offset.value + q;
}

void KVI_VFigure_BSpline::RandomPoint(D3DXVECTOR3* position) {
    D3DXVECTOR3 scratch;
    EmitPoint(position, &scratch, false);
}

void KVI_VFigure_BSpline::GridPoint(D3DXVECTOR3* out, int, int, int) const { *out = offset.value; }

KVI_CustomFigure::KVI_CustomFigure()
    : MediaParamT<VX_SafePtr<KVI_VFigure>>(VX_SafePtr<KVI_VFigure>(nullptr)) {
    SetFigure(VX_SafePtr<KVI_VFigure>(CreateVFigure("KVI_VFigure_Rect")), nullptr);
}

KVI_CustomFigure::KVI_CustomFigure(const KVI_CustomFigure& other)
    : MediaParamT<VX_SafePtr<KVI_VFigure>>(other) {}

void KVI_CustomFigure::SetFigure(const VX_SafePtr<KVI_VFigure>& figure, MediaControl* source) {
    // Compares object identity, not contents: a different figure with equal values is still
    // announced.
    if (value.Get() != figure.Get()) SetValue(figure, source);
    controls.DeleteAll();
}

void KVI_CustomFigure::SetRect(unsigned int width, unsigned int height) {
    auto* rect = new KVI_VFigure_Rect();
    rect->width.AssignValue(width);
    rect->height.AssignValue(height);
    // The new object differs from the one held, so each call announces a change even when the
    // sizes are the same.
    SetFigure(VX_SafePtr<KVI_VFigure>(rect), nullptr);
}

void KVI_CustomFigure::SetSector(unsigned int direction, unsigned int width,
                                 unsigned int outerRadius) {
    auto* sector = new KVI_VFigure_Sector();
    sector->innerRadius.AssignValue(0u);
    sector->outerRadius.AssignValue(outerRadius);
    sector->sector.halfWidth.AssignValue(width);
    // Set last, so that whatever the announcement runs finds the width and radii in place.
    sector->sector.SetValue(direction);
    SetFigure(VX_SafePtr<KVI_VFigure>(sector), nullptr);
}
