// The 3D models' control and render object (instances following the count, the view clock,
// the parts' frame lists), the butterfly's flight and the clock's square, without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/VX_DocResManager.h"
#include "scene/DocumentContext.h"
#include "scene/RenderContext.h"
#include "tests/text3d/text_support.h"
#include "text3d/VX_ButterflyConstructor.h"
#include "text3d/VX_ClockConstructor.h"
#include "tools/scene_objects/objects3d.h"

namespace {

namespace o3 = tools::objects3d;

// Drives the butterfly and clock controls through their render object without drawing anything,
// covering loading, defaults, instance growth and removal, the view clock, flight rules and the
// clock's square. The Models fixture makes a document with an 800 x 600 scene current, and Make
// turns a control into a render object with its instances grown. Starting values are set on the
// control before Make, later changes go through array->control. The tests then read the frames,
// part lists and animators back, or call an animator directly with its state set by hand.
constexpr float Degrees = 180.0f / 3.1415927f;

class Models : public ::testing::Test {
protected:
    static constexpr int SceneW = 800, SceneH = 600;

    void SetUp() override {
        // A new clock takes its centre from this size, so the document has to be current before a
        // test constructs one.
        document.docView.sceneWidth = SceneW;
        document.docView.sceneHeight = SceneH;
        SetCurrentDocument(&document);
        // The fixed seed starts the generator at the same point for each test, so a failure in the
        // random flight can be repeated.
        platform::SeedRand(7);
    }
    // The document is a member of the fixture, so the global pointer to it has to go before the
    // fixture is destroyed.
    void TearDown() override { SetCurrentDocument(nullptr); }

    // The render object after the growth of its first update.
    template <class T>
    std::unique_ptr<VX_3DObjArray> Make(T& control) {
        // The caller owns the new object, hence the unique_ptr. The cast is unchecked: T must be a
        // control whose render object is a VX_3DObjArray.
        std::unique_ptr<VX_3DObjArray> array(
            static_cast<VX_3DObjArray*>(control.CreateRenderObject()));
        array->Grow();
        return array;
    }
    // For the root frame of a butterfly only: the cast is unchecked, and the child frames carry
    // wing animators instead.
    static AC_Butterfly& Flight(VX_Frame* root) {
        return *static_cast<AC_Butterfly*>(root->Animation());
    }

    VX_DocResManager document;
};

TEST_F(Models, InstancesFollowTheCountOldestFirstAndThePartsListTheirFrames) {
    VX_ButterflyConstructor butterflies;
    butterflies.count.value = 3;
    auto array = Make(butterflies);
    ASSERT_EQ(array->parts.size(), 2u);
    EXPECT_EQ(array->parts[0].twoSided, 0);
    EXPECT_EQ(array->parts[1].twoSided, 1);
    const std::vector<VX_Frame*> roots(array->frames.begin(), array->frames.end());
    ASSERT_EQ(roots.size(), 3u);
    // Bodies in build order; the wings of each later instance in front of the earlier ones.
    EXPECT_EQ(std::vector<VX_Frame*>(array->parts[0].frames.begin(), array->parts[0].frames.end()),
              roots);
    std::vector<VX_Frame*> wings;
    // Walks the instances from newest to oldest but keeps the order inside each one. With roots A,
    // B, C the wings are expected as C1 C2 B1 B2 A1 A2, while the bodies stay A B C.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r)
        wings.insert(wings.end(), (*r)->children.begin(), (*r)->children.end());
    EXPECT_EQ(std::vector<VX_Frame*>(array->parts[1].frames.begin(), array->parts[1].frames.end()),
              wings);
    // Each wing frame is moved by its body's wing animators.
    for (VX_Frame* root : roots) {
        ASSERT_EQ(root->children.size(), 2u);
        // The children and the wings array run in the same order, so one counter pairs them.
        int i = 0;
        for (VX_Frame* wing : root->children)
            EXPECT_EQ(wing->Animation(), Flight(root).wings[i++]);
    }

    // Lowering the count acts inside SetValue, with no Grow or Update in between. The oldest
    // instances go first, so of the three roots only roots[2] is still used from here on.
    array->control->count.SetValue(1u);
    ASSERT_EQ(array->frames.size(), 1u);
    EXPECT_EQ(array->frames.front(), roots[2]);
    EXPECT_EQ(array->parts[0].frames, std::list<VX_Frame*>{roots[2]});
    EXPECT_EQ(array->parts[1].frames, roots[2]->children);

    // The archived count is bounded.
    array->control->count.SetValue(4000000000u);
    array->Grow();
    EXPECT_EQ(array->frames.size(), std::size_t(VX_3D_Obj_Ctrl::MaxInstances));
    // Zero is a legal count: it leaves no instance and must also empty both part lists, which hold
    // plain pointers to the frames.
    array->control->count.SetValue(0u);
    EXPECT_TRUE(array->frames.empty());
    EXPECT_TRUE(array->parts[0].frames.empty() && array->parts[1].frames.empty());
}

TEST_F(Models, AClockCountChangeLeavesOnlyLiveHandsInTheHandsPart) {
    VX_ClockConstructor clock;
    clock.count.value = 3;
    auto array = Make(clock);
    ASSERT_EQ(array->parts.size(), 2u);
    EXPECT_EQ(array->parts[0].twoSided, 1);
    EXPECT_EQ(array->parts[1].twoSided, 1);
    // Each clock adds two hands, so three clocks list six.
    EXPECT_EQ(array->parts[1].frames.size(), 6u);
    array->control->count.SetValue(1u);
    const VX_Frame* dial = array->frames.front();
    EXPECT_EQ(array->parts[0].frames, std::list<VX_Frame*>{array->frames.front()});
    ASSERT_EQ(array->parts[1].frames.size(), 2u);
    // The part list is separate from the dial's own child list. A hand left over from a removed
    // dial would keep the part pointing at a frame that is no child of the survivor.
    for (VX_Frame* hand : array->parts[1].frames)
        EXPECT_NE(std::find(dial->children.begin(), dial->children.end(), hand),
                  dial->children.end());
    // Hour hand first, then the minute hand, below the dial.
    auto hand = dial->children.begin();
    EXPECT_EQ(static_cast<AC_ClockArrow*>((*hand)->Animation())->hourHand, 1);
    EXPECT_EQ(static_cast<AC_ClockArrow*>((*++hand)->Animation())->hourHand, 0);
}

TEST_F(Models, TheViewClockStepsByTheClampedDifferenceTimesTheViewSpeed) {
    struct Case {
        unsigned speedRaw;
        float times[3];
        float steps[3];
    };
    // The clock starts at 0, and a step is the size of the time difference, at most 0.2, times
    // speed / 50. In the first row 0.1 to 1.5 is cut to 0.2, and going back by 0.5 also counts as
    // 0.2 forward. In the second, going back by 0.1 gives 0.1 x 2 = 0.2.
    const Case cases[] = {
        {50, {0.1f, 1.5f, 1.0f}, {0.1f, 0.2f, 0.2f}},   // a jump and a step back: 0.2 at most
        {100, {0.05f, 0.1f, 0.0f}, {0.1f, 0.1f, 0.2f}},  // factor 2
        {0, {0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedRaw);
        VX_ButterflyConstructor butterflies;
        butterflies.viewSpeed.value = c.speedRaw;
        auto array = Make(butterflies);
        float total = 0;
        for (int i = 0; i < 3; ++i) {
            array->Update(c.times[i]);
            EXPECT_NEAR(array->control->viewStep, c.steps[i], 1e-5f);
            total += c.steps[i];
        }
        // The steps are not negative even when the time goes back, so the total cannot run
        // backward: the first row ends at 0.5.
        EXPECT_NEAR(array->control->viewTotal, total, 1e-5f);
    }
}

TEST_F(Models, AtViewSpeedZeroTheButterfliesStandStill) {
    VX_ButterflyConstructor butterflies;
    butterflies.count.value = 4;
    butterflies.viewSpeed.value = 0;
    auto array = Make(butterflies);
    struct Seen {
        float x, y, flap, decision;
    };
    // Compared exactly later, not within a tolerance: with a step of zero neither the position nor
    // the wing beat may drift over 50 updates. An unchanged lastDecision shows that no new
    // decision was taken either.
    std::vector<Seen> before;
    for (VX_Frame* root : array->frames) {
        const AC_Butterfly& b = Flight(root);
        before.push_back({b.x, b.y, b.flapAngle, b.lastDecision});
    }
    for (int i = 1; i <= 50; ++i) array->Update(0.1f * float(i));
    std::size_t k = 0;
    for (VX_Frame* root : array->frames) {
        const AC_Butterfly& b = Flight(root);
        EXPECT_EQ(b.x, before[k].x);
        EXPECT_EQ(b.y, before[k].y);
        EXPECT_EQ(b.flapAngle, before[k].flap);
        EXPECT_EQ(b.lastDecision, before[k].decision);
        ++k;
    }
}

TEST(MeshParts, AMovedPartTakesTheFrameListAndKeepsTheFlag) {
    // The frames live on the stack: a part refers to its frames without owning them, so destroying
    // either part must leave them alone.
    VX_Frame a, b;
    MeshPart source;
    source.twoSided = 1;
    source.frames = {&a, &b};
    MeshPart taken(std::move(source));
    EXPECT_EQ(taken.frames, (std::list<VX_Frame*>{&a, &b}));
    EXPECT_EQ(taken.twoSided, 1);
    // The source has to give its list up, or two parts would list the same frames.
    EXPECT_TRUE(source.frames.empty());
}

TEST_F(Models, RecordsLoadWithTheirBaseSections) {
    o3::ButterflyFields b;
    b.bodyImage = {u"body.png", 11};
    b.bodyMesh = {u"body.x", 12};
    b.valueA = 30, b.valueB = 70;
    b.wingScale = 1.5f;
    b.model.count = 7, b.model.size = 150;
    b.model.view[0] = 0.25f, b.model.view[1] = 0.75f;
    b.model.viewSpeedRaw = 80;
    // The two versions differ in one checked value: the wing scale. A version 1 record reads back
    // as 1.0 although the fields say 1.5, and the remaining values must come out alike, so the
    // shorter record must not shift what follows.
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        b.version = version;
        tools::ArchiveWriter w;
        o3::WriteButterfly(w, b);
        auto read = text_test::ReadAs<VX_ButterflyConstructor>(w.Data());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bodyImage.GetPath(), u"body.png");
        EXPECT_EQ(read->bodyImage.GetValue(), 11);
        EXPECT_EQ(read->bodyMesh.GetPath(), u"body.x");
        EXPECT_FLOAT_EQ(read->valueA.Derived(), 30.0f);
        EXPECT_FLOAT_EQ(read->valueB.Derived(), 70.0f);
        EXPECT_FLOAT_EQ(read->wingScale, version > 1 ? 1.5f : 1.0f);
        EXPECT_EQ(read->count.value, 7u);
        EXPECT_EQ(read->size.value, 150u);
        EXPECT_EQ(read->imageLink.GetValue(), 1702);
        EXPECT_EQ(read->meshLink.GetValue(), 69);
        EXPECT_FLOAT_EQ(read->leftFraction, 0.25f);
        EXPECT_FLOAT_EQ(read->rightFraction, 0.75f);
        EXPECT_EQ(read->viewSpeed.value, 80u);
        EXPECT_TRUE(read->flag);
    }
    o3::ClockFields c;
    c.left = 1, c.right = 2, c.top = 3, c.bottom = 4, c.centreX = 5, c.centreY = 6;
    c.hands = {u"hands.png", 0};
    c.model.count = 2;
    tools::ArchiveWriter w;
    o3::WriteClock(w, c);
    auto clock = text_test::ReadAs<VX_ClockConstructor>(w.Data());
    ASSERT_TRUE(clock);
    // Six different numbers, so that two swapped fields would show. The centre is kept in extra1
    // (x) and extra2 (y).
    const MediaRectangle& r = clock->rectangle;
    EXPECT_EQ(std::vector<int>({r.left.value, r.right.value, r.top.value, r.bottom.value,
                                r.extra1.value, r.extra2.value}),
              std::vector<int>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(clock->handsImage.GetPath(), u"hands.png");
    EXPECT_EQ(clock->count.value, 2u);
    EXPECT_EQ(clock->size.value, 400u);
    EXPECT_EQ(clock->imageLink.GetValue(), 71);
    // Cut short anywhere, a record is no object.
    for (std::size_t cut : {std::size_t(20), w.Data().size() / 2, w.Data().size() - 3}) {
        std::vector<std::uint8_t> part(w.Data().begin(), w.Data().begin() + std::ptrdiff_t(cut));
        EXPECT_FALSE(text_test::ReadAs<VX_ClockConstructor>(part)) << cut;
    }
}

TEST_F(Models, NewControlsTakeTheirBuiltInLinksAndSizes) {
    VX_ButterflyConstructor b;
    EXPECT_EQ(b.bodyImage.GetValue(), 6);
    EXPECT_EQ(b.bodyMesh.GetValue(), 68);
    EXPECT_EQ(b.meshLink.GetValue(), 69);
    EXPECT_EQ(b.bodyMesh.GetPath(), u"common_res.dll");
    EXPECT_EQ(b.size.value, 100u);
    EXPECT_EQ(b.viewSpeed.value, 50u);
    EXPECT_TRUE(b.flag);
    VX_ClockConstructor c;
    EXPECT_EQ(c.meshLink.GetValue(), 70);
    EXPECT_EQ(c.imageLink.GetValue(), 71);
    EXPECT_EQ(c.handsImage.GetValue(), 72);
    EXPECT_EQ(c.size.value, 400u);
    // The centre comes from the current document's scene, here 400 and 300, and not from a fixed
    // number.
    EXPECT_EQ(c.rectangle.extra1.value, SceneW / 2);
    EXPECT_EQ(c.rectangle.extra2.value, SceneH / 2);
}

// One butterfly placed where no flight rule applies, so that a test can change a single condition
// and see what it alone causes.
class Butterflies : public Models {
protected:
    void SetUp() override {
        Models::SetUp();
        // The view spans a quarter to three quarters of the scene: x from 200 to 600 and y from
        // 150 to 450. It is set before Make, like the other starting values.
        control.leftFraction = control.topFraction = 0.25f;
        control.rightFraction = control.bottomFraction = 0.75f;
        array = Make(control);
        // Both pointers lead into the array and last only as long as its first instance. Lowering
        // the count removes that one first, so a test that does so must not use root or b
        // afterwards.
        root = array->frames.front();
        b = &Flight(root);
        // In the middle of the view, holding course, no decision due.
        b->x = 400, b->y = 300;
        // Update normally computes the step. Tests that call KeepInView or Animate directly skip
        // it and depend on this value.
        array->control->viewStep = 0.01f;
        b->lastDecision = array->control->viewTotal = 0.0f;
    }

    VX_ButterflyConstructor control;
    std::unique_ptr<VX_3DObjArray> array;
    VX_Frame* root = nullptr;
    AC_Butterfly* b = nullptr;
};

TEST_F(Butterflies, OutsideTheViewTheyTurnAndClimbOrSinkBack) {
    struct Case {
        float x, y;
        int desired;
        float vertical;        // target; its rate's sign follows
        float heading, rate;   // heading target and rate (from a current heading of 90)
        float forward;         // target
    };
    // Heading 0 flies toward growing x and 180 or -180 back, so a butterfly left of the view is
    // sent to 0 and one on the right to -180; from 90 both turns have a negative rate. Since y
    // grows downward, a positive vertical speed sinks. State 1 is gliding and 0 beating. The last
    // case shows that the two axes are handled independently.
    const Case cases[] = {
        {400, 100, 1, 100, 90, 350, 50},     // above the top: sinks, glides
        {400, 500, 0, -190, 90, 350, 50},    // below the bottom: climbs, beats
        {100, 300, 0, 50, 0, -350, 300},     // left of the view: turns toward 0 and speeds up
        {700, 300, 0, 50, -180, -350, 300},  // right of it: toward -180
        {100, 100, 1, 100, 0, -350, 300},    // both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        b->x = c.x, b->y = c.y;
        b->desiredState = 0;
        // The three numbers are current value, target and rate. Each value starts at its target,
        // so a target that differs afterwards was set by KeepInView. They are reset for each case
        // because the call changes them.
        b->vertical = {50, 50, 250};
        b->heading = {90, 90, 350};
        b->forward = {50, 50, 350};
        b->KeepInView();
        EXPECT_EQ(b->desiredState, c.desired);
        EXPECT_EQ(b->vertical.target, c.vertical);
        // The product is positive when the rate leads toward the target: 100 from 50 needs a
        // positive rate, -190 a negative one. With the target still at 50 the difference is zero
        // and there is no direction to check.
        if (c.vertical != 50) {
            EXPECT_GT(b->vertical.rate * (c.vertical - 50), 0.0f);
        }
        EXPECT_EQ(b->heading.target, c.heading);
        EXPECT_EQ(b->heading.rate, c.rate);
        EXPECT_EQ(b->forward.target, c.forward);
        EXPECT_GT(b->forward.rate, 0.0f);
    }
}

TEST_F(Butterflies, TheyBankIntoTurnsAndLevelOutOnceTheBankIsReached) {
    struct Case {
        float heading, target;
        float bankBefore, bankTargetBefore;
        float bankTarget;
    };
    const Case cases[] = {
        {10, 0, 0, 0, -25},   // turning toward lower headings banks one way
        {0, 10, 0, 0, 25},    // and the other way
        {3, 0, 5, 10, 10},    // within 5 degrees the bank keeps its target
        {3, 0, 10, 10, 0},    // and levels out once it has reached it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.heading << " to " << c.target);
        // The rate has to point toward the target, as it would in a turn under way.
        b->heading = {c.heading, c.target, c.target > c.heading ? 1.0f : -1.0f};
        b->bank = {c.bankBefore, c.bankTargetBefore, 50};
        // No time has passed since the last decision, so none falls due inside Animate to disturb
        // the case.
        b->lastDecision = array->control->viewTotal;
        b->Animate(*root);
        EXPECT_EQ(b->bank.target, c.bankTarget);
        // A bank already at its target has no direction to check. In the last case the bank was
        // given a rate of +50 but must now come down from 10 to 0, so Animate has to turn the sign
        // as well as set the target.
        if (c.bankTarget != b->bank.current) {
            EXPECT_GT(b->bank.rate * (c.bankTarget - b->bank.current), 0.0f);
        }
    }
}

TEST_F(Butterflies, TheSlowerTheyFlyTheMoreTheNoseRises) {
    // The nose (body +z) climbs by the 10-degree tilt plus up to 15 degrees when slow.
    const std::pair<float, float> cases[] = {{0, 25}, {50, 17.5f}, {100, 10}, {250, 10}};
    for (auto [speed, rise] : cases) {
        SCOPED_TRACE(speed);
        b->forward = {speed, speed, 350};
        // Heading, bank and vertical speed are at rest, leaving the forward speed as the only
        // thing that varies between cases. Heading 0 also keeps the nose in the x-y plane, where
        // the angle is measured.
        b->heading = {0, 0, 350};
        b->bank = {0, 0, 50};
        b->vertical = {0, 0, 250};
        b->flapAngle = 0;
        b->lastDecision = array->control->viewTotal;
        b->Animate(*root);
        D3DXVECTOR3 nose(0, 0, 1), out;
        // A normal transform leaves out the position, and the butterfly's scale cancels in atan2,
        // so the angle depends on the rotation alone.
        D3DXVec3TransformNormal(&out, &nose, &root->world);
        // y grows downward: rising is negative y.
        EXPECT_NEAR(std::atan2(-out.y, out.x) * Degrees, rise, 0.01f);
        EXPECT_NEAR(out.z, 0.0f, 1e-4f);
    }
}

TEST_F(Butterflies, DecisionsComeAtMostEveryQuarterOfTheViewClock) {
    std::vector<float> decisions;
    float last = b->lastDecision;
    // 600 updates of 0.05 advance the view clock by 30 at the default speed, whose factor is 1.
    // The 20 decisions required below therefore allow an average gap of about 1.5.
    for (int i = 1; i <= 600; ++i) {
        array->Update(0.05f * float(i));
        // A decision is noticed by its time stamp changing, and the same expression stores the
        // stamp as the new value to compare with.
        if (b->lastDecision != last) decisions.push_back(last = b->lastDecision);
        // The wings stay within their beat: past a limit by two steps at most (a switch to
        // beating may send them on once more before they turn).
        EXPECT_LT(std::fabs(b->flapAngle), 55.0f + 2 * 0.05f * 7.0f * 160.0f);
    }
    ASSERT_GE(decisions.size(), 20u);
    for (std::size_t i = 1; i < decisions.size(); ++i)
        EXPECT_GT(decisions[i] - decisions[i - 1], 0.25f);
}

TEST_F(Butterflies, SizeScalesThemAndSurvivorsFollowSizeChangesAfterOthersGo) {
    auto scaleOf = [](const VX_Frame* frame) {
        // The length of a transformed unit vector is the frame's scale, whichever way the
        // butterfly has turned.
        D3DXVECTOR3 x(1, 0, 0), out;
        D3DXVec3TransformNormal(&out, &x, &frame->world);
        return D3DXVec3Length(&out);
    };
    // Two more instances are added by the next Update. The checks read the last frame, the newest,
    // because that is the one left when the count drops to 1.
    array->control->count.SetValue(3u);
    array->Update(0.01f);
    EXPECT_NEAR(scaleOf(array->frames.back()), 0.5f, 1e-5f);  // root's own 0.5 at size 100
    array->control->size.SetValue(200u);
    array->Update(0.02f);
    EXPECT_NEAR(scaleOf(array->frames.back()), 1.0f, 1e-5f);
    // The two oldest go; a size change afterwards reaches only the survivor's animator.
    array->control->count.SetValue(1u);
    // Sizes are absolute, not multiplied onto the previous one: 0.5 x 300 / 100 = 1.5.
    array->control->size.SetValue(300u);
    array->Update(0.03f);
    EXPECT_NEAR(scaleOf(array->frames.front()), 1.5f, 1e-5f);
    // The wings are scaled by the wing scale on top.
    for (VX_Frame* wing : array->frames.front()->children)
        EXPECT_NEAR(scaleOf(wing), 1.5f, 1e-4f);
}

class Clocks : public Models {};

TEST_F(Clocks, TheSquareFollowsSizeAndCentre) {
    VX_ClockConstructor clock;
    clock.rectangle.extra1.value = 400;
    clock.rectangle.extra2.value = 300;
    auto array = Make(clock);
    VX_ClockConstructor& c = static_cast<VX_ClockConstructor&>(*array->control);
    // Attaching the dial's callbacks rewrote nothing.
    EXPECT_EQ(c.rectangle.left.value, 0);
    // The stored edges stay 0 until the size or the centre changes, although the dial is already
    // drawn 400 wide, as the points below show.
    EXPECT_EQ(c.rectangle.right.value, 0);
    VX_Frame* dial = array->frames.front();
    // The dial reaches 50 mesh units from its centre, so x = 50 is its right edge and z = 50 its
    // top. Update runs first so that the matrices include the latest change. At size 400 the edge
    // lies 50 x 400 / 100 = 200 from the centre.
    auto centreAndEdge = [&] {
        array->Update(0.1f);
        D3DXVECTOR3 centre(0, 0, 0), edge(50, 0, 0), top(0, 0, 50), a, b, t;
        D3DXVec3TransformCoord(&a, &centre, &dial->world);
        D3DXVec3TransformCoord(&b, &edge, &dial->world);
        D3DXVec3TransformCoord(&t, &top, &dial->world);
        return std::array<D3DXVECTOR3, 3>{a, b, t};
    };
    auto p = centreAndEdge();
    EXPECT_NEAR(p[0].x, 400, 1e-3f);
    EXPECT_NEAR(p[0].y, 300, 1e-3f);
    EXPECT_NEAR(p[1].x, 600, 1e-3f);  // half the size 400 to the right
    EXPECT_NEAR(p[2].y, 100, 1e-3f);  // the plane's +z is up the screen

    // Changing the size rewrites the edges around the kept centre: 400 and 300, each 100 either
    // way.
    c.size.SetValue(200u);
    EXPECT_EQ(std::vector<int>({c.rectangle.left.value, c.rectangle.right.value,
                                c.rectangle.top.value, c.rectangle.bottom.value}),
              std::vector<int>({300, 500, 200, 400}));
    EXPECT_FLOAT_EQ(static_cast<AC_Static*>(dial->Animation())->scaling._11, 200.0f);
    p = centreAndEdge();
    EXPECT_NEAR(p[1].x, 500, 1e-3f);

    // Plain writes to value recompute nothing, so the single NotifyChanged after both brings the
    // edges up to date: 100 and 50, each 100 either way. The top becomes -50, as the square is not
    // cut off at the scene's border.
    c.rectangle.extra1.value = 100;
    c.rectangle.extra2.value = 50;
    c.rectangle.NotifyChanged(nullptr);
    EXPECT_EQ(std::vector<int>({c.rectangle.left.value, c.rectangle.right.value,
                                c.rectangle.top.value, c.rectangle.bottom.value}),
              std::vector<int>({0, 200, -50, 150}));
    p = centreAndEdge();
    EXPECT_NEAR(p[0].x, 100, 1e-3f);
    EXPECT_NEAR(p[0].y, 50, 1e-3f);

    // Corner 0 takes the left and bottom edges, corner 3 the right and top. The bottom has the
    // larger y.
    const QuadGeometry quad = c.GetViewQuad();
    EXPECT_EQ(quad.corners[0].x, 0);
    EXPECT_EQ(quad.corners[0].y, 150);
    EXPECT_EQ(quad.corners[3].x, 200);
    EXPECT_EQ(quad.corners[3].y, -50);
}

TEST_F(Clocks, TheHitTestIsTheSquareNotTheView) {
    RenderContext context;  // identity: window pixels are scene units
    SetRenderContext(&context);
    VX_ClockConstructor clock;
    clock.rectangle.extra1.value = 100;
    clock.rectangle.extra2.value = 100;
    clock.size.value = 100;
    auto array = Make(clock);
    // The change is needed as well as the number: it is what writes the edges the hit test
    // compares with, 100 - 30 and 100 + 30.
    array->control->size.SetValue(60u);  // the square 70..130
    // The second point lies just inside a corner, so the whole square counts and not only the
    // round dial. The third is one unit outside, yet within the 50 to 150 that the earlier size
    // would cover. The last is inside the scene but far from the clock.
    const std::pair<POINT, bool> cases[] = {
        {{100, 100}, true}, {{71, 129}, true}, {{69, 100}, false}, {{500, 300}, false}};
    for (const auto& [point, hit] : cases)
        EXPECT_EQ(array->TestPoint(point, 0), hit) << point.x << "," << point.y;
    // The context is a local variable, so the global pointer has to be cleared before it goes out
    // of scope. The loop uses EXPECT, which does not return early and skip this.
    SetRenderContext(nullptr);
}

}  // namespace
