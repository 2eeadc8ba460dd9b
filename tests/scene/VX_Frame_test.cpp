#include "scene/VX_Frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/crt_random.h"

namespace {

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Writes a scaling into the world matrix, hides the frame, and logs the frames it animated.
class ScalingAnimator : public VX_AnimationBase {
public:
    ScalingAnimator(std::vector<const VX_Frame*>& log, int* destroyed)
        : log(log), destroyed(destroyed) {}
    ~ScalingAnimator() override { ++*destroyed; }
    void Animate(VX_Frame& frame) override {
        log.push_back(&frame);
        D3DXMatrixScaling(&frame.world, 2.0f, 2.0f, 2.0f);
        frame.visible = 0;
    }
    std::vector<const VX_Frame*>& log;
    int* destroyed;
};

// Records the parent world each child update started from.
class RecordingAnimator : public VX_AnimationBase {
public:
    explicit RecordingAnimator(std::vector<const VX_Frame*>& log) : log(log) {}
    void Animate(VX_Frame& frame) override {
        log.push_back(&frame);
        frame.world = frame.local;
    }
    std::vector<const VX_Frame*>& log;
};

}  // namespace

TEST(VX_Frame, StartsAsIdentityVisibleWithoutChildren) {
    VX_Frame frame;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(0, memcmp(&frame.world, &identity, sizeof identity));
    EXPECT_EQ(0, memcmp(&frame.local, &identity, sizeof identity));
    EXPECT_EQ(frame.visible, 1);
    EXPECT_TRUE(frame.children.empty());
    EXPECT_EQ(frame.Animation(), nullptr);
    for (float v : frame.nodeData) EXPECT_EQ(v, 0.0f);
}

TEST(VX_Frame, WorldMatricesThroughAHierarchyWithAnAnimator) {
    std::vector<const VX_Frame*> log;
    int destroyed = 0;
    VX_Frame root;
    root.local = Translation(10, 0, 0);
    VX_Frame animated;
    animated.local = Translation(1000, 1000, 1000);  // ignored: the animator decides
    animated.SetAnimation(std::make_unique<ScalingAnimator>(log, &destroyed));
    VX_Frame leaf;
    leaf.local = Translation(0, 1, 0);
    root.AddChild(&animated);
    animated.AddChild(&leaf);

    root.UpdateWorld(nullptr);
    // Root without parent: world = local.
    ExpectNear(Apply(root.world, D3DXVECTOR3(0, 0, 0)), D3DXVECTOR3(10, 0, 0));
    // Animated: scaling by 2 (own space), then the parent's translation.
    ExpectNear(Apply(animated.world, D3DXVECTOR3(1, 1, 1)), D3DXVECTOR3(12, 2, 2));
    EXPECT_EQ(animated.visible, 0);
    // Hidden frames still update their children: leaf = local * animated world.
    ExpectNear(Apply(leaf.world, D3DXVECTOR3(0, 0, 0)), D3DXVECTOR3(10, 2, 0));
    EXPECT_EQ(log, (std::vector<const VX_Frame*>{&animated}));
}

TEST(VX_Frame, ChildrenUpdateInInsertionOrderFromTheNewParentWorld) {
    std::vector<const VX_Frame*> log;
    VX_Frame parent;
    VX_Frame a, b, c;
    for (VX_Frame* child : {&a, &b, &c}) {
        child->SetAnimation(std::make_unique<RecordingAnimator>(log));
        parent.AddChild(child);
    }
    parent.local = Translation(0, 0, 5);
    parent.UpdateWorld(nullptr);
    EXPECT_EQ(log, (std::vector<const VX_Frame*>{&a, &b, &c}));
    for (VX_Frame* child : {&a, &b, &c})
        ExpectNear(Apply(child->world, D3DXVECTOR3(0, 0, 0)), D3DXVECTOR3(0, 0, 5));

    // A second update with a moved parent is seen by every child.
    parent.local = Translation(0, 0, 7);
    D3DXMATRIX outer = Translation(1, 0, 0);
    parent.UpdateWorld(&outer);
    ExpectNear(Apply(c.world, D3DXVECTOR3(0, 0, 0)), D3DXVECTOR3(1, 0, 7));
}

TEST(VX_Frame, CopiesNeverShareTheAnimator) {
    std::vector<const VX_Frame*> log;
    int destroyed = 0;
    VX_Frame child;
    {
        VX_Frame original;
        original.nodeData[2] = 3.5f;
        original.visible = 0;
        original.local = Translation(1, 2, 3);
        original.AddChild(&child);
        original.SetAnimation(std::make_unique<ScalingAnimator>(log, &destroyed));
        VX_Frame copy(original);
        EXPECT_EQ(copy.Animation(), nullptr);
        EXPECT_EQ(copy.nodeData[2], 3.5f);
        EXPECT_EQ(copy.visible, 0);
        EXPECT_EQ(copy.children, original.children);
        EXPECT_EQ(0, memcmp(&copy.local, &original.local, sizeof copy.local));
        VX_Frame assigned;
        assigned.SetAnimation(std::make_unique<ScalingAnimator>(log, &destroyed));
        assigned = original;
        // Assignment keeps the frame's own animator.
        EXPECT_NE(assigned.Animation(), nullptr);
        EXPECT_NE(assigned.Animation(), original.Animation());
    }
    // Each animator was deleted once, by its one owner; the child frame is untouched.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(child.visible, 1);
}

TEST(FrameHelpers, RotationAboutPointKeepsThePointAndTurnsAroundIt) {
    D3DXMATRIX m;
    const D3DXVECTOR3 p(3, 4, 5);
    MatrixRotationAboutPoint(&m, p, 90.0f, D3DXVECTOR3(0, 0, 1));
    ExpectNear(Apply(m, p), p);
    // (4, 4, 5) is one unit along +x from p; a quarter turn about +z takes it to +y of p.
    ExpectNear(Apply(m, D3DXVECTOR3(4, 4, 5)), D3DXVECTOR3(3, 5, 5));

    MatrixScalingAboutPoint(&m, p, 2, 3, 4);
    ExpectNear(Apply(m, p), p);
    ExpectNear(Apply(m, D3DXVECTOR3(4, 5, 6)), D3DXVECTOR3(5, 7, 9));
}

TEST(FrameHelpers, RandomDirectionsInSectorAndCone) {
    D3DXVECTOR3 v;
    const std::uint32_t before = platform::RandState();
    RandomDirectionInSector(&v, 2.0f, 90.0f, 90.0f);
    ExpectNear(v, D3DXVECTOR3(0, -2, 0));
    EXPECT_NE(platform::RandState(), before);  // one draw, even with an empty range

    // Equal bounds: no spread in either rotation, so the cone gives the sector's direction.
    RandomDirectionInCone(&v, 1.0f, 30.0f, 30.0f);
    ExpectNear(v, D3DXVECTOR3(std::cos(0.5235988f), -std::sin(0.5235988f), 0.0f));

    // With a range every result keeps its length and stays within the bounds.
    for (int i = 0; i < 200; ++i) {
        RandomDirectionInSector(&v, 3.0f, 0.0f, 90.0f);
        EXPECT_NEAR(D3DXVec3Length(&v), 3.0f, 1e-5f);
        EXPECT_GE(v.x, -1e-5f);
        EXPECT_LE(v.y, 1e-5f);
        EXPECT_EQ(v.z, 0.0f);
        RandomDirectionInCone(&v, 3.0f, 0.0f, 60.0f);
        EXPECT_NEAR(D3DXVec3Length(&v), 3.0f, 1e-5f);
        // The second rotation stays within +-30 degrees of the XY plane about Y.
        EXPECT_LE(std::abs(v.z), 3.0f * std::sin(0.5236f) + 1e-4f);
    }
}

TEST(FrameHelpers, RotationBetweenVectors) {
    D3DXMATRIX m;
    MatrixRotationBetweenUnitVectors(&m, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(m._11, 0.0f);
    EXPECT_EQ(m._22, 0.0f);
    EXPECT_EQ(m._21, 1.0f);
    EXPECT_EQ(m._12, -1.0f);
    EXPECT_EQ(m._33, 1.0f);
    EXPECT_EQ(m._44, 1.0f);
    // second * out = first.
    ExpectNear(Apply(m, D3DXVECTOR3(0, 1, 0)), D3DXVECTOR3(1, 0, 0));

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 degenerate[][2] = {
        {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},  // equal
        {{1, 0, 0}, {-1, 0, 0}},             // opposite
        {{0, 0, 0}, {1, 0, 0}},              // zero
    };
    for (const auto& pair : degenerate) {
        MatrixRotationBetweenVectors(&m, pair[0], pair[1]);
        EXPECT_EQ(0, memcmp(&m, &identity, sizeof m));
    }

    // Unnormalised input is normalised first.
    MatrixRotationBetweenVectors(&m, D3DXVECTOR3(0, 5, 0), D3DXVECTOR3(3, 0, 0));
    ExpectNear(Apply(m, D3DXVECTOR3(1, 0, 0)), D3DXVECTOR3(0, 1, 0));
}
