// The flow and rain systems: travel by direction and speed, sway, orientations, bounces and
// pauses through the side rules, the rain's pulse, and their archive sections read through
// the scene-object registry, hostile bytes included.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sprites/sprite_support.h"
#include "tests/support/record_cuts.h"

namespace sprite_test {
namespace {

class FlowTest : public SpriteTest {};

// One flow sprite of scale 1 at (400, 300) and the render object that moves it.
struct OneSprite {
    std::unique_ptr<SpriteArrayRenderObj> obj;
    SpriteRecord& Sprite() { return obj->Array().sprites[0]; }
    // Steps the render object from `from` to `to` seconds in 0.05 s frames.
    void Run(float from, float to) {
        for (float t = from + 0.05f; t <= to + 1e-4f; t += 0.05f) obj->Update(t);
    }
};

OneSprite MakeOne(SpriteTest& test, std::unique_ptr<VX_FlowConstructor>& flow) {
    flow->spriteCount.SetValue(1u);
    flow->spriteSize.value = 20;
    OneSprite one;
    one.obj.reset(static_cast<SpriteArrayRenderObj*>(flow->CreateRenderObject()));
    one.Sprite().position = {400, 300, 0};
    return one;
}

TEST_F(FlowTest, SpritesTravelByDirectionAndSpeed) {
    const struct {
        unsigned int direction;
        float dx, dy;
    } cases[] = {
        {0, 100, 0}, {270, 0, 100}, {90, 0, -100}, {180, -100, 0}, {45, 70.7107f, -70.7107f}};
    for (const auto& c : cases) {
        FlowFields f;
        f.direction = c.direction;
        f.speed = 100.0f;
        auto flow = ReadFlow(f);
        ASSERT_TRUE(flow);
        OneSprite one = MakeOne(*this, flow);
        one.obj->Update(0.0f);
        one.Run(0.0f, 1.0f);
        EXPECT_NEAR(one.Sprite().position.x, 400 + c.dx, 0.05f) << c.direction;
        EXPECT_NEAR(one.Sprite().position.y, 300 + c.dy, 0.05f) << c.direction;
    }
}

TEST_F(FlowTest, LargerSpritesPassFasterAndSwayMovesSideways) {
    FlowFields f;
    f.speed = 100.0f;
    f.swayRaw = 10;  // 30 pixels per second across the travel
    auto flow = ReadFlow(f);
    OneSprite one = MakeOne(*this, flow);
    one.Sprite().scale = 2.0f;
    one.Sprite().wobble = 0.5f;  // no sway decisions: frequency 0
    one.obj->Update(0.0f);
    one.Run(0.0f, 1.0f);
    EXPECT_NEAR(one.Sprite().position.x, 600.0f, 0.05f);
    EXPECT_NEAR(one.Sprite().position.y, 300.0f + 2 * 0.5f * 30.0f, 0.05f);
    EXPECT_EQ(one.Sprite().wobble, 0.5f);
}

TEST_F(FlowTest, SwayDecisionsComeAtTheirFrequency) {
    FlowFields f;
    f.swayRaw = 10;
    f.swayFrequencyRaw = 8;  // two decisions per second
    auto flow = ReadFlow(f);
    OneSprite one = MakeOne(*this, flow);
    one.obj->Update(0.0f);
    int decisions = 0;
    float last = one.Sprite().wobbleTime;
    for (float t = 0.05f; t <= 2.0f + 1e-4f; t += 0.05f) {
        one.obj->Update(t);
        if (one.Sprite().wobbleTime != last) ++decisions;
        last = one.Sprite().wobbleTime;
        EXPECT_GE(one.Sprite().wobble, -1.0f);
        EXPECT_LE(one.Sprite().wobble, 1.0f);
    }
    EXPECT_GE(decisions, 3);
    EXPECT_LE(decisions, 4);
}

TEST_F(FlowTest, BounceTurnsTheSpriteAndMirrorsIt) {
    MakeDevice();
    FlowFields f;
    f.speed = 200.0f;
    f.orientation = VX_FlowConstructor::MirrorX;
    f.sides[VX_BoundControl::Right].mode = VX_BoundControl::Bounce;
    auto flow = ReadFlow(f);
    OneSprite one = MakeOne(*this, flow);
    one.Sprite().position = {770, 300, 0};
    one.obj->Update(0.0f);
    one.Run(0.0f, 0.2f);
    EXPECT_EQ(one.Sprite().signX, -1.0f);
    EXPECT_EQ(one.Sprite().axisA.x, -1.0f);
    const float x = one.Sprite().position.x;
    one.Run(0.2f, 0.5f);
    EXPECT_LT(one.Sprite().position.x, x);  // travelling back left
    EXPECT_LT(one.Sprite().position.x + one.Sprite().halfWidth, 800.0f);
    // The mirrored axis makes the quad's left vertices lie right of its right ones.
    one.obj->Update(0.55f);
    auto* v = one.obj->Array().vertices.LockAs<DX_V::PCT>();
    ASSERT_TRUE(v);
    EXPECT_GT(v[1].x, v[3].x);
    one.obj->Array().vertices.Unlock();
}

TEST_F(FlowTest, PauseHoldsTheSpriteOutsideThenBringsItBack) {
    FlowFields f;
    f.speed = 100.0f;
    f.sides[VX_BoundControl::Right] = {VX_BoundControl::BouncePause, 0, 0, 500, 500};
    auto flow = ReadFlow(f);
    OneSprite one = MakeOne(*this, flow);
    one.Sprite().position = {805, 300, 0};
    one.obj->Update(0.0f);
    float t = 0.0f, frozenFor = 0.0f;
    int frozenSteps = 0;
    while (t < 2.0f) {
        t += 0.05f;
        const float before = one.Sprite().position.x;
        one.obj->Update(t);
        if (one.Sprite().frozen) {
            EXPECT_EQ(one.obj->Control().waiting, 1);
            // Once wholly outside it turns, is held within a half size of the edge and stands
            // still there.
            if (++frozenSteps > 1) {
                if (frozenSteps > 2) {
                    EXPECT_EQ(one.Sprite().position.x, before);
                }
                EXPECT_EQ(one.Sprite().position.x, 809.0f);
                frozenFor += 0.05f;
            }
        } else if (frozenSteps > 0) {
            break;
        }
    }
    EXPECT_NEAR(frozenFor, 0.5f, 0.06f);
    EXPECT_EQ(one.Sprite().signX, -1.0f);
    one.Run(t, t + 0.5f);
    EXPECT_LT(one.Sprite().position.x, 790.0f);  // back in, moving left
}

TEST_F(FlowTest, WrapBringsTheSpriteInAtTheOppositeSide) {
    FlowFields f;
    f.direction = 270;
    f.speed = 300.0f;
    auto flow = ReadFlow(f);
    OneSprite one = MakeOne(*this, flow);
    one.Sprite().position = {400, 590, 0};
    one.obj->Update(0.0f);
    float minY = 1e9f;
    for (float t = 0.05f; t < 1.0f; t += 0.05f) {
        one.obj->Update(t);
        minY = std::fmin(minY, one.Sprite().position.y);
    }
    EXPECT_LT(minY, 0.0f);  // re-entered from above the top edge
    EXPECT_GT(one.Sprite().position.y, minY);
    EXPECT_EQ(one.Sprite().alpha, 1.0f);
}

TEST_F(FlowTest, RainFallsWithTurnedDropsAndPulses) {
    VX_RainConstructor rain;
    EXPECT_EQ(rain.direction.value, 270u);
    EXPECT_EQ(rain.orientation.value, VX_FlowConstructor::Turned);
    EXPECT_EQ(rain.speed, 500.0f);
    int counter = 1;
    EXPECT_FALSE(rain.ExceedsGroupLimit(&counter));
    counter = 2;
    EXPECT_TRUE(rain.ExceedsGroupLimit(&counter));
    rain.spriteCount.value = 20;
    rain.spriteSize.value = 10;
    rain.pulseSpeed = 2.0f;
    rain.minAlpha = 0.3f;
    rain.maxAlpha = 0.9f;
    auto obj = Render(rain);
    for (const SpriteRecord& s : obj->Array().sprites) {
        EXPECT_GE(s.alpha, 0.0f);
        EXPECT_LE(s.alpha, 1.0f);
        // Turned by the direction, then by the drop's quarter turn: back to upright axes.
        EXPECT_NEAR(s.axisA.x, 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(s.axisB.y), 1.0f, 1e-5f);
    }
    const float y0 = obj->Array().sprites[0].position.y;
    obj->Update(0.0f);
    obj->Update(0.05f);
    SpriteRecord& s = obj->Array().sprites[0];
    EXPECT_GT(s.position.y, y0);
    for (float t = 0.1f; t < 3.0f; t += 0.05f) {
        obj->Update(t);
        for (const SpriteRecord& drop : obj->Array().sprites) {
            EXPECT_GE(drop.alpha, 0.3f - 1e-6f);
            EXPECT_LE(drop.alpha, 1.0f);
        }
    }
}

TEST_F(FlowTest, ADropBelowTheMinimumStartsOverElsewhere) {
    VX_RainConstructor rain;
    rain.spriteCount.value = 1;
    rain.pulseSpeed = 1.0f;
    rain.minAlpha = 0.5f;
    auto obj = Render(rain);
    SpriteRecord& s = obj->Array().sprites[0];
    s.alpha = 0.51f;
    s.pulse = -1.0f;
    s.position = {-1000, -1000, 0};
    obj->Update(0.0f);
    obj->Update(0.05f);
    EXPECT_EQ(s.alpha, 0.5f);
    EXPECT_EQ(s.pulse, 1.0f);
    EXPECT_GE(s.position.x, 0.0f);  // a new random place in the view
    EXPECT_GE(s.position.y, 0.0f);
}

TEST_F(FlowTest, SectionsOfEachVersion) {
    FlowFields f;
    f.direction = 30;
    f.swayRaw = 4;
    f.swayFrequencyRaw = 8;
    f.speed = 55.0f;
    f.orientation = 3;
    f.sides[1] = {2, 10, 20, 30, 40};
    f.sprite.count = 12;
    f.sprite.size = 24;
    f.sprite.transparencyRaw = 20;
    f.sprite.colour = 0x00102030;
    f.sprite.imagePath = u"snow.png";
    f.sprite.imageValue = 9;
    f.sprite.sheetColumns = 3;
    f.sprite.speedRaw = 150;
    f.sprite.view[0] = 0.1f;
    f.sprite.name = u"snow";
    auto flow = ReadFlow(f);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->direction.value, 30u);
    EXPECT_FLOAT_EQ(flow->swayAmplitude.Derived(), 12.0f);
    EXPECT_FLOAT_EQ(flow->swayFrequency.Derived(), 2.0f);
    EXPECT_EQ(flow->speed, 55.0f);
    EXPECT_EQ(flow->orientation.value, 3);
    EXPECT_EQ(flow->sides[1].mode.value, 2);
    EXPECT_EQ(flow->sides[1].maxPause.value, 40u);
    EXPECT_EQ(flow->sides[1].side, 1);
    EXPECT_EQ(flow->spriteCount.value, 12u);
    EXPECT_EQ(flow->colour.Alpha(), 204);
    EXPECT_EQ(flow->colour.value, 0x00102030u);
    EXPECT_EQ(flow->image.GetPath(), u"snow.png");
    EXPECT_EQ(flow->sheetColumns, 3u);
    EXPECT_FLOAT_EQ(flow->spriteSpeed.Derived(), 1.5f);
    EXPECT_FLOAT_EQ(flow->leftFraction, 0.1f);
    EXPECT_EQ(flow->name, u"snow");
    std::unique_ptr<VX_ParticleSystemCtrl> copy(flow->Clone());
    EXPECT_EQ(copy->timing.flags & 1, 1);  // every copy is marked as a flow
    EXPECT_EQ(copy->reserved, 1);

    // Older sections: orientation from a nonzero Long (v2), none and no sides (v1); before
    // sprite version 3 the view speed follows the count; version 2 has no image source,
    // mirrors or static flag and keeps the speed at 1.
    const struct {
        int flowVersion, spriteVersion;
        std::int32_t orientation;
        int expectedOrientation;
    } versions[] = {{2, 2, 5, 1}, {2, 2, 0, 0}, {3, 4, 2, 2}, {1, 7, 3, 0}, {4, 1, 1, 1}};
    for (const auto& v : versions) {
        FlowFields old;
        old.version = v.flowVersion;
        old.orientation = v.orientation;
        old.sides[0].mode = 1;
        old.sprite.version = v.spriteVersion;
        old.sprite.viewSpeedRaw = 75;
        old.sprite.imageSource = 2;
        old.sprite.speedRaw = 300;
        auto read = ReadFlow(old);
        ASSERT_TRUE(read) << v.flowVersion << "/" << v.spriteVersion;
        EXPECT_EQ(read->orientation.value, v.expectedOrientation) << v.flowVersion;
        EXPECT_EQ(read->sides[0].mode.value, v.flowVersion >= 4 ? 1 : 0);
        EXPECT_EQ(read->viewSpeed.value, 75u);
        EXPECT_EQ(read->imageSource, v.spriteVersion >= 4 ? 2 : 0);
        EXPECT_FLOAT_EQ(read->spriteSpeed.Derived(), v.spriteVersion >= 7 ? 3.0f : 1.0f);
    }
    ArchiveWriter w;
    tools::sprites::WriteRain(w, f);
    auto rain = ReadAs<VX_RainConstructor>(w);
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->direction.value, 30u);  // the stored values replace the rain defaults
}

TEST_F(FlowTest, HostileSectionsGiveNullOrHeldValues) {
    FlowFields f;
    ArchiveWriter whole;
    tools::sprites::WriteFlow(whole, f);
    test_support::ExpectCutsGiveNoObject(whole, test_support::CutsEvery(whole.Size(), 7));
    // A count beyond 16-bit indices is held at the limit; a sheet of no columns at one.
    f.sprite.count = 0xFFFFFFFFu;
    f.sprite.sheetColumns = 0;
    f.sprite.sheet = true;
    f.sprite.sheetRate = 5.0f;
    auto flow = ReadFlow(f);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->spriteCount.value, VX_BaseSpriteProp::MaxSprites);
    EXPECT_EQ(flow->SheetColumns(), 1u);
    EXPECT_EQ(flow->NextFrame(0), 0u);
}

}  // namespace
}  // namespace sprite_test

namespace sprite_test {
namespace {

// The built-in scene's flows keep to their sides of the picture's middle column, where the
// program tests look for sky and ground, and move.
TEST_F(FlowTest, BuiltInFlowsKeepClearOfTheMiddleColumn) {
    document.docView.sceneWidth = 256;
    document.docView.sceneHeight = 256;
    for (const FlowFields& f : tools::sprites::BuiltInFlows()) {
        auto flow = ReadFlow(f);
        ASSERT_TRUE(flow);
        auto obj = Render(*flow);
        std::vector<D3DXVECTOR3> start;
        for (const SpriteRecord& s : obj->Array().sprites) start.push_back(s.position);
        for (float t = 0.0f; t < 30.0f; t += 0.05f) {
            obj->Update(t);
            for (const SpriteRecord& s : obj->Array().sprites) {
                // The turned quad's extent along x: half diagonal at most.
                const float reach = std::hypot(s.halfWidth, s.halfHeight);
                EXPECT_TRUE(s.position.x + reach < 118.0f || s.position.x - reach > 138.0f)
                    << f.sprite.name.size() << " at " << s.position.x << " t " << t;
                if (HasFailure()) return;
            }
        }
        int moved = 0;
        for (std::size_t i = 0; i < start.size(); ++i)
            if (obj->Array().sprites[i].position != start[i]) ++moved;
        EXPECT_EQ(moved, int(start.size()));
    }
}

}  // namespace
}  // namespace sprite_test
