/*
 * Checks the figures that supply points and directions: rectangle, ring sector and path, together
 * with the parameter that holds one of them. EmitPoint gives a random point and a unit direction,
 * so the tests draw many times and check bounds, while GridPoint is exact for an index, rows and
 * columns. Figures are read from an archive by class name and must be written back byte for byte.
 * Reading stores values directly, without touching the undo state, whereas the setters of the
 * holder replace the figure, update the undo state and announce the change.
 */
#include "scene/KVI_VFigure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "RecordingStream.h"
#include "platform/win32/crt_random.h"
#include "tests/support/vector_near.h"

using scene_test::Counter;
using scene_test::Reading;
using scene_test::Recording;
using test_support::ExpectNear;
using tools::ArchiveWriter;

TEST(KVI_VFigure_Rect, GridPointsAreCellCentres) {
    KVI_VFigure_Rect rect;
    rect.width.value = 100;
    rect.height.value = 50;
    rect.offset.value = D3DXVECTOR3(10, 0, 0);
    D3DXVECTOR3 p;
    // Cells are 50 by 25 and the rectangle is centred on the offset. Cell 0 has its centre at -50
    // + 25 + 10 = -15 and -25 + 12.5 = -12.5; cell 3 is the opposite corner, 25 + 10 = 35 and
    // 12.5.
    rect.GridPoint(&p, 0, 2, 2);
    EXPECT_EQ(p, D3DXVECTOR3(-15, -12.5f, 0));
    rect.GridPoint(&p, 3, 2, 2);
    EXPECT_EQ(p, D3DXVECTOR3(35, 12.5f, 0));
    // A grid without rows or columns has no cells: the offset, no division by zero.
    for (auto [rows, columns] : {std::pair{0, 2}, {2, 0}, {0, 0}, {-1, 3}}) {
        rect.GridPoint(&p, 5, rows, columns);
        EXPECT_EQ(p, D3DXVECTOR3(10, 0, 0));
    }
}

TEST(KVI_VFigure_Rect, EmitPointsInsideWithOutwardDirections) {
    KVI_VFigure_Rect empty;
    D3DXVECTOR3 position(1, 2, 3), direction;
    empty.EmitPoint(&position, &direction, false);
    // With no size and no offset the position passed in comes back unchanged. The later loops set
    // their points to zero before each call so that no earlier value can play a part.
    EXPECT_EQ(position, D3DXVECTOR3(1, 2, 3));
    EXPECT_NEAR(D3DXVec3Length(&direction), 1.0f, 1e-5f);
    EXPECT_EQ(direction.z, 0.0f);

    KVI_VFigure_Rect rect;
    rect.width.value = 200;
    rect.height.value = 100;
    rect.offset.value = D3DXVECTOR3(0, 0, 7);
    for (int i = 0; i < 100; ++i) {
        D3DXVECTOR3 p(0, 0, 0), d;
        rect.EmitPoint(&p, &d, false);
        // The rectangle reaches half its size to each side of the centre: 100 in x and 50 in y.
        EXPECT_LE(std::fabs(p.x), 100.0f);
        EXPECT_LE(std::fabs(p.y), 50.0f);
        EXPECT_EQ(p.z, 7.0f);
        // The direction points from the origin to the point.
        ExpectNear(d * D3DXVec3Length(&p), p, 1e-3f);
        D3DXVECTOR3 q(0, 0, 0);
        rect.RandomPoint(&q);
        EXPECT_LE(std::fabs(q.x), 100.0f);
        // Spin turns point and direction about Y together.
        D3DXVECTOR3 s(0, 0, 0), sd;
        rect.EmitPoint(&s, &sd, true);
        // The spin makes the result hard to predict, so only the length of the direction is
        // checked: a rotation has to keep it at 1.
        EXPECT_NEAR(D3DXVec3Length(&sd), 1.0f, 1e-5f);
    }
}

TEST(KVI_VFigure_Sector, EmitAndGridPoints) {
    KVI_VFigure_Sector sector;
    sector.offset.value = D3DXVECTOR3(5, 6, 7);
    D3DXVECTOR3 p(0, 0, 0), d;
    for (int i = 0; i < 20; ++i) {
        p = D3DXVECTOR3(0, 0, 0);
        sector.EmitPoint(&p, &d, false);
        EXPECT_EQ(p, D3DXVECTOR3(5, 6, 7));   // outer radius 0: always the offset
        ExpectNear(d, D3DXVECTOR3(1, 0, 0));  // direction 0, width 0: 360 degrees
    }
    sector.innerRadius.value = 50;
    sector.outerRadius.value = 100;
    sector.sector.value = 90;
    // A value of 20 spans 20 degrees in total here, 10 on each side of the direction.
    sector.sector.halfWidth.value = 20;
    for (int i = 0; i < 100; ++i) {
        p = D3DXVECTOR3(0, 0, 0);
        sector.EmitPoint(&p, &d, false);
        // The offset is taken off first because the radii are measured from the centre of the
        // sector.
        const D3DXVECTOR3 r = p - D3DXVECTOR3(5, 6, 7);
        const float distance = D3DXVec3Length(&r);
        EXPECT_GE(distance, 50.0f - 1e-3f);
        EXPECT_LE(distance, 100.0f + 1e-3f);
        // Angles within 10 degrees either side of 270.
        const float angle = std::atan2(d.y, d.x) * 180.0f / 3.1415927f + 360.0f;
        // Emitted angles run as 360 minus the direction, so 90 becomes 270. std::atan2 returns
        // about -90 for it, and adding 360 brings that to 270 without a jump inside the tested
        // range.
        EXPECT_NEAR(angle, 270.0f, 10.0f + 1e-3f);
    }
    // Grid: one cell is the middle of the ring at the direction.
    sector.GridPoint(&p, 0, 1, 1);
    // The middle between the radii 50 and 100 is 75, and the angle 270 points to negative y,
    // giving 6 - 75.
    ExpectNear(p, D3DXVECTOR3(5, 6 - 75, 7), 1e-3f);
    sector.GridPoint(&p, 0, 0, 1);
    EXPECT_EQ(p, D3DXVECTOR3(5, 6, 7));
}

TEST(KVI_VFigure_BSpline, EmitsAlongThePath) {
    KVI_VFigure_BSpline figure;
    figure.offset.value = D3DXVECTOR3(1, 1, 0);
    D3DXVECTOR3 p(0, 0, 0), d;
    figure.EmitPoint(&p, &d, true);
    EXPECT_EQ(p, D3DXVECTOR3(1, 1, 0));  // empty path: the offset
    EXPECT_EQ(d, D3DXVECTOR3(1, 0, 0));
    DX_SmartPnt a, b;
    b.AssignValue(D3DXVECTOR3(100, 0, 0));
    figure.path.InsertPoint(a, nullptr);
    figure.path.InsertPoint(b, nullptr);
    // The samples have to be rebuilt after inserting points and before EmitPoint is used on the
    // path.
    figure.path.Rebuild();
    figure.lateralSpread.value = 10;
    for (int i = 0; i < 50; ++i) {
        p = D3DXVECTOR3(0, 0, 0);
        figure.EmitPoint(&p, &d, false);
        // The path runs from 0 to 100 in x and the offset adds 1. The lateral spread moves points
        // by up to 10 to either side, which on this straight path changes only y.
        EXPECT_GE(p.x, 1.0f - 1e-3f);
        EXPECT_LE(p.x, 101.0f + 1e-3f);
        EXPECT_LE(std::fabs(p.y - 1.0f), 10.0f + 1e-3f);
        EXPECT_NEAR(D3DXVec3Length(&d), 1.0f, 1e-5f);
    }
    // A path has no grid, so even a valid index with rows and columns gives just the offset.
    figure.GridPoint(&p, 3, 2, 2);
    EXPECT_EQ(p, D3DXVECTOR3(1, 1, 0));
}

TEST(KVI_VFigure, FiguresAreReadByClassNameWithoutAnnouncing) {
    ArchiveWriter w;
    // A figure writes its own fields first and then a nested base record with the offset.
    w.Header("KVI_VFigure_Rect", 1).UInt(100).UInt(50).Header("KVI_VFigure", 1).Vector3(10, 0, 0);
    w.Header("KVI_VFigure_Sector", 1)
        .UInt(10)
        .UInt(20)
        .UInt(90)
        .UInt(30)
        .Header("KVI_VFigure", 1)
        .Vector3(0, 1, 0);
    w.Header("KVI_VFigure_BSpline", 1).Int(2);
    // The two vectors after a position are relative to it: 10 forward from the first point and 10
    // back from the second. With x at 0, 10, 20 and 30 the segment is straight and its length is
    // 30.
    w.Long(1).Vector3(0, 0, 0).Vector3(10, 0, 0).Vector3(0, 0, 0);
    w.Long(1).Vector3(30, 0, 0).Vector3(0, 0, 0).Vector3(-10, 0, 0);
    w.Header("KVI_VFigure", 1).Vector3(0, 0, 2);
    Reading r(w);
    // The declarations are carried out from left to right, which has to match the order of the
    // records in the archive. The caller owns the returned figures.
    std::unique_ptr<KVI_VFigure> rect(r->ReadVFigure()), sector(r->ReadVFigure()),
        bspline(r->ReadVFigure());
    ASSERT_TRUE(rect && sector && bspline);
    EXPECT_FALSE(r->Failed());
    // Nothing may be left over; a figure that read too little or too much would shift the records
    // after it.
    EXPECT_EQ(r->Remaining(), 0u);
    auto* re = dynamic_cast<KVI_VFigure_Rect*>(rect.get());
    ASSERT_NE(re, nullptr);
    EXPECT_EQ(re->width.value, 100u);
    EXPECT_EQ(re->offset.value, D3DXVECTOR3(10, 0, 0));
    EXPECT_EQ(re->width.UndoControl().Current(), 0u);  // stored directly
    auto* se = dynamic_cast<KVI_VFigure_Sector*>(sector.get());
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->innerRadius.value, 10u);
    EXPECT_EQ(se->outerRadius.value, 20u);
    EXPECT_EQ(se->sector.halfWidth.value, 30u);
    EXPECT_NEAR(se->sector.Direction().y, 1.0f,
                1e-6f);  // vectors recomputed after the direct store
    auto* bs = dynamic_cast<KVI_VFigure_BSpline*>(bspline.get());
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->path.GetPointCount(), 2);
    // The samples are there without a call to Rebuild in the test, so reading a path also rebuilds
    // it.
    EXPECT_EQ(bs->path.samples.size(), 21u);
    EXPECT_NEAR(bs->path.GetLength(), 30.0f, 1e-3f);
    EXPECT_EQ(bs->offset.value, D3DXVECTOR3(0, 0, 2));

    Recording rec;
    rect->Store(rec.archive);
    sector->Store(rec.archive);
    bspline->Store(rec.archive);
    EXPECT_EQ(rec.Bytes(), w.Data());

    ArchiveWriter unknown;
    unknown.Header("KVI_VFigure_Star", 1).UInt(1);
    Reading u(unknown);
    // An unknown class name gives no figure and marks the archive as failed, since the length of
    // its record can't be known.
    EXPECT_EQ(u->ReadVFigure(), nullptr);
    EXPECT_TRUE(u->Failed());
}

TEST(KVI_CustomFigure, HoldsARectangleAndReplacesFigures) {
    KVI_CustomFigure figure;
    auto* rect = dynamic_cast<KVI_VFigure_Rect*>(figure.Get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->width.value, 0u);
    Counter changes(figure);
    figure.SetRect(40, 30);
    // The figure has to be fetched again after each setter, because the setter may put a new
    // object in place of the one the old pointer refers to.
    rect = dynamic_cast<KVI_VFigure_Rect*>(figure.Get());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->width.value, 40u);
    EXPECT_EQ(rect->height.value, 30u);
    // Unlike a figure read from an archive, this one has its undo state set to the new size as
    // well.
    EXPECT_EQ(rect->width.UndoControl().Current(), 40u);
    EXPECT_EQ(changes.changes, 1);
    // The arguments are direction, width and outer radius; the inner radius stays 0, so the sector
    // reaches its centre.
    figure.SetSector(90, 45, 200);
    auto* sector = dynamic_cast<KVI_VFigure_Sector*>(figure.Get());
    ASSERT_NE(sector, nullptr);
    EXPECT_EQ(sector->innerRadius.value, 0u);
    EXPECT_EQ(sector->outerRadius.value, 200u);
    EXPECT_EQ(sector->sector.halfWidth.value, 45u);
    EXPECT_EQ(sector->sector.value, 90u);
    EXPECT_NEAR(sector->sector.Direction().y, 1.0f, 1e-6f);
    EXPECT_EQ(changes.changes, 2);
    // The same figure again announces nothing; the control set is emptied either way.
    figure.SetFigure(figure.value, nullptr);
    EXPECT_EQ(changes.changes, 2);
    // A copy shares the figure.
    VX_SafePtr<KVI_VFigure> held = figure.value;
    KVI_CustomFigure copy(figure);
    EXPECT_EQ(copy.Get(), figure.Get());
    // Without held there are four references: figure and copy each have one in the value and one
    // in the undo state.
    EXPECT_EQ(held.UseCount(), 5);  // held, both values and both undo copies
}
