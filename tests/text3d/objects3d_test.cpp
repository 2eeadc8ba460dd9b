// The 3D objects in 2D without a device: the record, the stream animators' motion and wrap,
// the leaf fall's spin and sway, and the copies kept in step with the count.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/KVI_DocResManager.h"
#include "player/VX_DocResManager.h"
#include "scene/DocumentContext.h"
#include "tests/text3d/text_support.h"
#include "text3d/VX_3D_in_2D_array.h"

using namespace text_test;
using tools::ArchiveWriter;
namespace tx = tools::text3d;

namespace {

// A current document with a 400 x 300 view.
class Objects3D : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentDocument(&document);
        GetCurrentDocView().sceneWidth = 400;
        GetCurrentDocView().sceneHeight = 300;
        platform::SeedRand(1);
        StreamClock() = 0.0f;
    }
    void TearDown() override { SetCurrentDocument(nullptr); }

    // Runs the animator to time t in steps of 0.05 s.
    static void RunTo(VX_SreamAnim& a, VX_Frame& frame, float from, float to) {
        for (float t = from; t < to - 1e-5f;) {
            t = std::min(to, t + 0.05f);
            StreamClock() = t;
            a.Animate(frame);
        }
    }

    VX_DocResManager document;
};

TEST_F(Objects3D, RecordReadsEveryField) {
    ArchiveWriter w;
    w.Header("VX_3D_in_2D_array_Constructor", 1).WString(u"leaves").UInt(12);
    w.EmbeddedFile(68, u"common_res.dll", {}, u"");
    w.EmbeddedFile(71, u"common_res.dll", {}, u"");
    w.UInt(40).UInt(60).UInt(20).UInt(5).UInt(150).UInt(90);
    tx::SceneObject o;
    o.name = u"scene name";
    tx::WriteSceneObject(w, o);
    auto made = ReadAs<VX_3D_in_2D_array_Constructor>(w.Data());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, u"scene name");  // the scene-object section comes last
    EXPECT_EQ(made->count.value, 12u);
    EXPECT_EQ(made->meshFile.GetResourceId(), 68);
    EXPECT_EQ(made->textureFile.GetResourceId(), 71);
    EXPECT_EQ(made->animation.size.value, 40u);
    EXPECT_EQ(made->animation.speed.value, 60u);
    EXPECT_EQ(made->animation.spread.value, 20u);
    EXPECT_EQ(made->animation.changeRate.value, 5u);
    EXPECT_EQ(made->animation.spin.value, 150u);
    EXPECT_EQ(made->animation.direction.angle, 90u);
    EXPECT_NEAR(made->animation.direction.direction.y, -1.0f, 1e-6f);  // up the screen
    EXPECT_NEAR(made->animation.direction.perpendicular.x, -1.0f, 1e-6f);
}

TEST_F(Objects3D, CopiesMoveAlongTheStreamAndWrapAtTheFarEdge) {
    struct Case {
        unsigned angle;
        float dx, dy;  // unit motion
    };
    const Case cases[] = {{0, 1, 0}, {90, 0, -1}, {180, -1, 0}, {270, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        StreamAnimParams params;
        params.size.value = 20;
        params.speed.value = 50;
        params.direction.SetAngle(c.angle);
        VX_SreamAnim a(&params);
        VX_Frame frame;
        a.x = 200, a.y = 150;
        a.lastTime = 0.0f;
        RunTo(a, frame, 0.0f, 0.5f);
        const float m = 50 * a.speedFactor * 0.5f * 50;  // speed x k x time x 50
        EXPECT_NEAR(a.x, 200 + m * c.dx, 1e-2f);
        EXPECT_NEAR(a.y, 150 + m * c.dy, 1e-2f);
        // Past the far edge by more than the margin (r = 10) it comes back in on the other side.
        a.x = c.dx > 0 ? 411.0f : (c.dx < 0 ? -11.0f : 200.0f);
        a.y = c.dy > 0 ? 311.0f : (c.dy < 0 ? -11.0f : 150.0f);
        RunTo(a, frame, 0.5f, 0.55f);
        if (c.dx != 0) {
            EXPECT_FLOAT_EQ(a.x, c.dx > 0 ? -10.0f : 410.0f);
        }
        if (c.dy != 0) {
            EXPECT_FLOAT_EQ(a.y, c.dy > 0 ? -10.0f : 310.0f);
        }
        // Outside on the side it moves away from, it keeps moving.
        a.x = c.dx > 0 ? -50.0f : (c.dx < 0 ? 450.0f : 200.0f);
        a.y = c.dy > 0 ? -50.0f : (c.dy < 0 ? 350.0f : 150.0f);
        const float x0 = a.x, y0 = a.y;
        RunTo(a, frame, 0.55f, 0.6f);
        EXPECT_NEAR(a.x, x0 + c.dx * 50 * a.speedFactor * 0.05f * 50, 1e-2f);
        EXPECT_NEAR(a.y, y0 + c.dy * 50 * a.speedFactor * 0.05f * 50, 1e-2f);
    }
}

TEST_F(Objects3D, ATimeJumpMovesAtMostAFifthOfASecond) {
    StreamAnimParams params;
    params.speed.value = 50;
    VX_SreamAnim a(&params);
    VX_Frame frame;
    a.x = 0, a.y = 100;
    StreamClock() = 10.0f;
    a.Animate(frame);
    EXPECT_NEAR(a.x, 50 * a.speedFactor * 0.2f * 50, 1e-3f);
    // The drift is drawn within -1..1 and the speed factor within 0.07..0.13.
    EXPECT_GE(a.drift, -1.0f);
    EXPECT_LE(a.drift, 1.0f);
    EXPECT_GE(a.speedFactor, 0.07f);
    EXPECT_LE(a.speedFactor, 0.13f);
}

TEST_F(Objects3D, LeavesTumbleBySpinAndSwayBySpread) {
    for (unsigned spin : {0u, 100u}) {
        SCOPED_TRACE(spin);
        StreamAnimParams params;
        params.size.value = 20;
        params.spin.value = spin;
        params.spread.value = 50;
        platform::SeedRand(7);
        VX_LeafFallAnim leaf(&params);
        const float spin0[3] = {leaf.spinAngle[0], leaf.spinAngle[1], leaf.spinAngle[2]};
        const float sway0[2] = {leaf.swayAngle[0], leaf.swayAngle[1]};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(std::fabs(leaf.spinRate[i]), 7.0f);
            EXPECT_LE(std::fabs(leaf.spinRate[i]), 10.0f);
        }
        VX_Frame frame;
        frame.nodeData[0] = 2.0f;  // bounding radius
        RunTo(leaf, frame, 0.0f, 0.1f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(leaf.spinAngle[i], spin0[i] + leaf.spinRate[i] * 0.1f * spin * 0.4f, 1e-3f);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(leaf.swayAngle[i], sway0[i] + leaf.swayAmplitude[i] * 0.1f * 50 * 0.4f,
                        1e-3f);
        // The world matrix scales the bounding radius to half the size and puts the centre at
        // the copy's place.
        D3DXVECTOR3 centre(0, 0, 0), out;
        D3DXVec3TransformCoord(&out, &centre, &frame.world);
        EXPECT_NEAR(out.x, leaf.x, 0.5f + 50 * 0.2f);  // the sway arm (z 50) may swing it
        D3DXVECTOR3 edge(2, 0, 0), e;
        D3DXVec3TransformCoord(&e, &edge, &frame.world);
        const float dx = e.x - out.x, dy = e.y - out.y, dz = e.z - out.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0f, 1e-3f);
    }
    // A mesh without a radius gives a copy of no size, not an infinite one.
    StreamAnimParams params;
    params.size.value = 20;
    VX_LeafFallAnim leaf(&params);
    VX_Frame frame;
    RunTo(leaf, frame, 0.0f, 0.05f);
    EXPECT_TRUE(std::isfinite(frame.world._11));
}

TEST_F(Objects3D, CopiesFollowTheCountOldestRemovedFirst) {
    VX_3D_in_2D_array_Constructor made;
    made.count.value = 10;
    std::unique_ptr<KVI_RenderObj> object(made.CreateRenderObject());
    auto& array = static_cast<VX_3D_in_2D_array&>(*object);
    EXPECT_TRUE(array.part.mesh.children.empty()) << "copies are made by the updates";
    array.SyncCopies();
    ASSERT_EQ(array.part.mesh.children.size(), 10u);
    std::vector<VX_Frame*> before(array.part.mesh.children.begin(), array.part.mesh.children.end());
    array.object->count.value = 4;
    array.SyncCopies();
    std::vector<VX_Frame*> after(array.part.mesh.children.begin(), array.part.mesh.children.end());
    EXPECT_EQ(after, std::vector<VX_Frame*>(before.begin() + 6, before.end()));
    // An archived count past the cap makes no more copies than the cap.
    array.object->count.value = 0xFFFFFFFFu;
    array.SyncCopies();
    EXPECT_EQ(array.part.mesh.children.size(), VX_3D_in_2D_array_Constructor::MaxCopies);
    // Without a mesh or copies nothing is drawn (and nothing breaks).
    array.object->count.value = 0;
    array.SyncCopies();
    array.Update(0.5f);
    array.Draw(nullptr);
    EXPECT_TRUE(array.part.mesh.children.empty());
}

}  // namespace
