// Static objects, flowers and discharges: the placement, the turned quad and its bounds, the
// sway about the foot, the random sheet frames, and their sections.
#include <gtest/gtest.h>

#include <cmath>

#include "sprites/VX_StatObjConstructor.h"
#include "tests/sprites/sprite_support.h"

namespace sprite_test {
namespace {

using tools::sprites::StaticFields;

// The tests use the fixture's 800 x 600 scene, whose middle is (400, 300). None of them makes a
// device: they check sprite records and fields, not pixels.
class StaticTest : public SpriteTest {};

// The writer must produce the class named by T, because ReadAs returns null for an object of
// another type as well as for an unreadable one.
template <class T>
std::unique_ptr<T> ReadStatic(const StaticFields& f,
                              void (*write)(ArchiveWriter&, const StaticFields&)) {
    ArchiveWriter w;
    write(w, f);
    return ReadAs<T>(w);
}

TEST_F(StaticTest, TheQuadIsTurnedAndBoundedByItsRectangle) {
    // With y pointing down, axisA is (cos, -sin) and axisB is (sin, cos) of the angle. The half
    // sizes are 20 and 10, so at 90 degrees they change places and the rectangle reaches 10
    // sideways and 20 up and down from (400, 300).
    const struct {
        unsigned int angle;
        float ax, ay, bx, by;
        int left, right, top, bottom;
    } cases[] = {
        {0, 1, 0, 0, 1, 380, 420, 290, 310},
        {90, 0, -1, 1, 0, 390, 410, 280, 320},
        {180, -1, 0, 0, -1, 380, 420, 290, 310},
    };
    for (const auto& c : cases) {
        StaticFields f;
        f.angle = c.angle;
        f.sprite.count = 1;
        f.sprite.size = 40;
        auto stat = ReadStatic<VX_StatObjConstructor>(f, tools::sprites::WriteStatic);
        ASSERT_TRUE(stat);
        auto obj = Render(*stat);
        ASSERT_TRUE(obj);
        // The image is 2 : 1 (the frames' aspect 0.5 from a 40 x 20 picture).
        SpriteRecord& s = obj->Array().sprites[0];
        // No image is loaded here, so the aspect is set by hand and InitSprite is run again to
        // work out the bounds from it: 40 wide, 40 * 0.5 = 20 high.
        s.aspect = 0.5f;
        obj->Control().InitSprite(s);
        EXPECT_NEAR(s.axisA.x, c.ax, 1e-6f) << c.angle;
        EXPECT_NEAR(s.axisA.y, c.ay, 1e-6f) << c.angle;
        EXPECT_NEAR(s.axisB.x, c.bx, 1e-6f) << c.angle;
        EXPECT_NEAR(s.axisB.y, c.by, 1e-6f) << c.angle;
        EXPECT_EQ(s.position, D3DXVECTOR3(400, 300, 0));
        auto& control = static_cast<VX_StatObjConstructor&>(obj->Control());
        EXPECT_EQ(control.object.left.value, c.left) << c.angle;
        EXPECT_EQ(control.object.right.value, c.right) << c.angle;
        EXPECT_EQ(control.object.top.value, c.top) << c.angle;
        EXPECT_EQ(control.object.bottom.value, c.bottom) << c.angle;
        // The view quad is the upright bounding rectangle, not the turned sprite. Corner 0 is its
        // lower left and corner 3 its upper right, at 90 degrees (390, 320) and (410, 280).
        const QuadGeometry q = control.GetViewQuad();
        EXPECT_EQ(q.corners[0].x, float(c.left));
        EXPECT_EQ(q.corners[0].y, float(c.bottom));
        EXPECT_EQ(q.corners[3].x, float(c.right));
        EXPECT_EQ(q.corners[3].y, float(c.top));
        // It never moves.
        obj->Update(0.0f);
        obj->Update(0.5f);
        EXPECT_EQ(s.position, D3DXVECTOR3(400, 300, 0));
    }
}

TEST_F(StaticTest, PlacedOnceAtTheMiddleUnlessItKeepsItsCentre) {
    VX_StatObjConstructor fresh;
    // With the flag off, making the render object puts the centre in the middle of the scene,
    // overwriting the 10 below, and turns the flag on so that the placing happens once.
    fresh.keepGuid = false;
    fresh.object.extra1.value = 10;
    fresh.spriteCount.value = 1;
    auto obj = Render(fresh);
    EXPECT_TRUE(fresh.keepGuid);
    EXPECT_EQ(fresh.object.extra1.value, 400);
    EXPECT_EQ(fresh.object.extra2.value, 300);
    EXPECT_EQ(obj->Array().sprites[0].position, D3DXVECTOR3(400, 300, 0));
    StaticFields f;
    f.centreX = 120;
    f.centreY = 80;
    auto loaded = ReadStatic<VX_StatObjConstructor>(f, tools::sprites::WriteStatic);
    auto loadedObj = Render(*loaded);
    EXPECT_EQ(loadedObj->Array().sprites[0].position, D3DXVECTOR3(120, 80, 0));
}

TEST_F(StaticTest, VersionOneCarriesTheMirrorsBeforeTheSpriteSection) {
    StaticFields f;
    // ReadAs also expects no bytes left over, so a mirror field read at the wrong place can show
    // up there as well as in the values.
    f.version = 1;
    f.verticalMirror = 1;
    f.horizontalMirror = 1;
    f.sprite.version = 4;
    auto stat = ReadStatic<VX_StatObjConstructor>(f, tools::sprites::WriteStatic);
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->verticalMirror.value, 1);
    EXPECT_EQ(stat->horizontalMirror.value, 1);
    f.version = 2;
    auto two = ReadStatic<VX_StatObjConstructor>(f, tools::sprites::WriteStatic);
    ASSERT_TRUE(two);
    // The fields still ask for both mirrors, so a zero here shows that the value does not come
    // through in version 2.
    EXPECT_EQ(two->verticalMirror.value, 0);
}

TEST_F(StaticTest, FlowersSwayAboutTheirFoot) {
    for (float sway : {0.0f, 1.5f, 8.0f}) {
        StaticFields f;
        f.angle = 30;
        f.sprite.count = 1;
        f.sprite.size = 60;
        ArchiveWriter w;
        tools::sprites::WriteFlower(w, f, sway);
        auto flower = ReadAs<VX_FlowerConstructor>(w);
        ASSERT_TRUE(flower);
        EXPECT_EQ(flower->swayAngle, sway);
        auto obj = Render(*flower);
        SpriteRecord& s = obj->Array().sprites[0];
        // This is a copy taken before the first Update, because s refers to the live record whose
        // axis changes with the sway.
        const D3DXVECTOR3 upright = s.axisB;
        // The foot: the centre of the upright quad's lower edge, which the lean keeps in place.
        const D3DXVECTOR3 foot = s.position + upright * s.halfHeight;
        float largest = 0.0f;
        // About 80 samples over four seconds, close enough together for the largest lean found to
        // come within the tolerance of the true peak.
        for (float t = 0.0f; t < 4.0f; t += 0.05f) {
            obj->Update(t);
            const D3DXVECTOR3 lean = s.axisB - upright;
            largest = std::fmax(largest, D3DXVec3Length(&lean));
            // Leaning the axis alone would swing the lower edge, so the position has to shift by
            // the opposite amount to keep this sum constant.
            const D3DXVECTOR3 bottom = s.position + s.axisB * s.halfHeight;
            EXPECT_NEAR(bottom.x, foot.x, 1e-3f) << sway;
            EXPECT_NEAR(bottom.y, foot.y, 1e-3f) << sway;
        }
        // The tip of the axis moves by the tangent of the sway angle: about 0.026 at 1.5 degrees,
        // 0.141 at 8, and nothing at 0.
        EXPECT_NEAR(largest, std::tan(sway * 3.1415927f / 180.0f), 2e-3f) << sway;
    }
}

TEST_F(StaticTest, DischargeFramesJumpAndNeverRepeat) {
    VX_DischargeConstructor spark;
    spark.sheetColumns = 3;
    // The choice is random, so it is drawn many times. From frame 1 of three, only 0 and 2 are
    // allowed.
    for (int i = 0; i < 50; ++i) {
        const unsigned int next = spark.NextFrame(1);
        EXPECT_TRUE(next == 0 || next == 2) << next;
    }
    // With fewer than two columns there is no different frame to jump to, so the answer stays 0.
    for (unsigned int columns : {0u, 1u}) {
        spark.sheetColumns = columns;
        EXPECT_EQ(spark.NextFrame(0), 0u) << columns;  // returns at once
    }
    StaticFields f;
    f.sprite.sheet = true;
    f.sprite.sheetColumns = 4;
    f.sprite.sheetRate = 20.0f;
    ArchiveWriter w;
    tools::sprites::WriteDischarge(w, f);
    auto read = ReadAs<VX_DischargeConstructor>(w);
    ASSERT_TRUE(read);
    // The column count from the sprite section must land in the same field that NextFrame chooses
    // from.
    EXPECT_EQ(read->sheetColumns, 4u);
}

}  // namespace
}  // namespace sprite_test
