/*
 * Checks hit testing, archive reading and copying for a rectangle and a four-cornered quad. Hit
 * tests depend on the context set through SetRenderContext, so a test installs one before asking
 * for a hit. The reading tests write bytes with an ArchiveWriter and read them through a Reading,
 * with Counters attached beforehand to show that values are stored without any announcement.
 */
#include "scene/MediaRectangle.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "scene/MediaQuad.h"
#include "scene/RenderContext.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

namespace {

using scene_test::Counter;

// Installs a render context for the test's lifetime.
struct CurrentView {
    CurrentView() { SetRenderContext(&view); }
    // The installed pointer refers to a member of this object, so it has to be cleared before the
    // member goes away; otherwise later tests would find a dangling context.
    ~CurrentView() { SetRenderContext(nullptr); }
    RenderContext view;
};

// The arguments run left, right, top, bottom, so both x limits come before the y limits.
MediaRectangle Rect(int l, int r, int t, int b) {
    MediaRectangle rect;
    rect.left.value = l;
    rect.right.value = r;
    rect.top.value = t;
    rect.bottom.value = b;
    return rect;
}

}  // namespace

TEST(MediaRectangle, HitTestIsInclusiveThroughTheCurrentView) {
    CurrentView current;
    const MediaRectangle rect = Rect(10, 20, 30, 40);
    const struct {
        float x, y;
        bool hit;
    } cases[] = {{10, 30, true},  {20, 40, true},  {15, 35, true},  {9, 35, false},
                 {21, 35, false}, {15, 29, false}, {15, 41, false}, {9.999f, 30, false}};
    for (const auto& c : cases) EXPECT_EQ(rect.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    EXPECT_FALSE(Rect(20, 10, 30, 40).HitTest(15, 35)) << "left greater than right never hits";

    // Window pixels to scene units: the inverse of scaling by 2 and moving by (100, 50), then the
    // second matrix moves by a further (-5, 0).
    D3DXMATRIX s, t, view;
    D3DXMatrixScaling(&s, 2, 2, 1);
    D3DXMatrixTranslation(&t, 100, 50, 0);
    // With row vectors the left factor applies first: scene (15, 30) becomes (15 * 2 + 100, 30 * 2
    // + 50) = (130, 110). Writing t * s would double the offset as well.
    view = s * t;
    D3DXMatrixInverse(&current.view.inverseView, nullptr, &view);
    D3DXMatrixTranslation(&current.view.inverseWorld, -5, 0, 0);
    EXPECT_TRUE(rect.HitTest(130, 110));   // scene (15 - 5, 30)
    EXPECT_TRUE(rect.HitTest(150, 130));   // (20, 40)
    EXPECT_FALSE(rect.HitTest(128, 110));  // (9, 30)
}

TEST(MediaRectangle, NoCurrentViewMeansNoHit) {
    SetRenderContext(nullptr);
    // The point lies well inside the rectangle, so only the absent context can explain the miss.
    EXPECT_FALSE(Rect(0, 100, 0, 100).HitTest(50, 50));
}

TEST(MediaRectangle, ReadingStoresWithoutAnnouncing) {
    MediaRectangle rect;
    Counter onLeft(rect.left);
    Counter onRect(rect);
    tools::ArchiveWriter w;
    w.Long(-5).Long(15).Long(2).Long(12).Long(7).Long(-8);
    Reading r(w);
    ReadMediaRectangle(*r, rect);
    EXPECT_EQ(rect.left.value, -5);
    EXPECT_EQ(rect.bottom.value, 12);
    EXPECT_EQ(rect.extra1.value, 7);
    EXPECT_EQ(rect.extra2.value, -8);
    EXPECT_EQ(onLeft.changes, 0);
    EXPECT_EQ(onRect.changes, 0);
    EXPECT_EQ(rect.left.UndoControl().Current(), 0) << "the undo copy keeps its previous value";

    // By now rect.left has a Counter linked and its undo control made, so the zero count below
    // shows that a copy takes values but no controls.
    MediaRectangle copy(rect);
    EXPECT_EQ(copy.right.value, 15);
    EXPECT_EQ(copy.extra2.value, -8);
    EXPECT_EQ(copy.left.ControlCount(), 0u) << "none: the undo control is made on first use";
}

TEST(MediaQuad, SetRectPlacesTheCornersWithoutAnnouncing) {
    MediaQuad quad;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(quad.Corner(i), D3DXVECTOR3(0, 0, 0));
    Counter onQuad(quad);
    Counter onCorner(quad.corners[2]);
    // Width 200 and height 100 around the centre give x = 400 - 100 and 400 + 100, y = 300 - 50
    // and 300 + 50. Corners 0 and 1 share the smaller x, and within each pair the smaller y comes
    // first; z is the centre's.
    quad.SetRect(200, 100, D3DXVECTOR3(400, 300, 0.5f));
    EXPECT_EQ(quad.Corner(0), D3DXVECTOR3(300, 250, 0.5f));
    EXPECT_EQ(quad.Corner(1), D3DXVECTOR3(300, 350, 0.5f));
    EXPECT_EQ(quad.Corner(2), D3DXVECTOR3(500, 250, 0.5f));
    EXPECT_EQ(quad.Corner(3), D3DXVECTOR3(500, 350, 0.5f));
    EXPECT_EQ(onQuad.changes + onCorner.changes, 0);

    tools::ArchiveWriter w;
    // Quarters are exact in a float, so the corners can be compared for equality. Each corner
    // takes three consecutive values, which makes corner 3 start at 9.25.
    for (int i = 0; i < 12; ++i) w.Float(float(i) + 0.25f);
    Reading r(w);
    ReadMediaQuad(*r, quad);
    EXPECT_EQ(quad.Corner(0), D3DXVECTOR3(0.25f, 1.25f, 2.25f));
    EXPECT_EQ(quad.Corner(3), D3DXVECTOR3(9.25f, 10.25f, 11.25f));
    EXPECT_EQ(onQuad.changes + onCorner.changes, 0);

    MediaQuad copy(quad);
    EXPECT_EQ(copy.Corner(2), quad.Corner(2));
    EXPECT_EQ(copy.corners[2].ControlCount(), 0u);
}
