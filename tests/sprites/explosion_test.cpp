// The explosion: its defaults, growth and alpha while fading in, the seeded offsets walked one
// pair per second (as reseeding and replaying would give them), the free ones, the legacy
// time line, and the offset change on the view clock's whole seconds.
#include <gtest/gtest.h>

#include <vector>

#include "sprites/VX_ExplosionConstructor.h"
#include "sprites/VX_FXObj.h"
#include "tests/layers/fx_support.h"
#include "tests/sprites/sprite_support.h"
#include "tests/support/record_cuts.h"
#include "tools/scene_objects/fx_sprites.h"

namespace sprite_test {
namespace {

using fx_test::RecordingEffect;
using tools::sprites::ExplosionFields;

class ExplosionTest : public SpriteTest {
protected:
    // The fields go through a written archive and back, so a test gets a control built from stored
    // bytes, not from members set by hand. The result can be null, so callers assert it before
    // use.
    std::unique_ptr<VX_ExplosionConstructor> Read(const ExplosionFields& f) {
        ArchiveWriter w;
        tools::sprites::WriteExplosion(w, f);
        return ReadAs<VX_ExplosionConstructor>(w);
    }
    // The n-th pair (from 1) of the sequence of a seed, drawn the plain way.
    static std::pair<float, float> SeededPair(unsigned int seed, int n) {
        // This reseeds the one shared generator and leaves it 2n draws further on, so a caller
        // that needs the earlier state must read it first. Only the last pair is kept; n = 0 would
        // give (0, 0).
        platform::SeedRand(seed);
        float x = 0, y = 0;
        for (int i = 0; i < n; ++i) {
            x = float(platform::Rand()) / 32767.0f;
            y = float(platform::Rand()) / 32767.0f;
        }
        return {x, y};
    }
};

TEST_F(ExplosionTest, DefaultsAndTheGrowthWhileFadingIn) {
    VX_ExplosionConstructor e;
    EXPECT_FLOAT_EQ(e.noise1.Derived(), 0.79f);
    EXPECT_FLOAT_EQ(e.noise2.Derived(), 0.15f);
    EXPECT_FLOAT_EQ(e.noise3.Derived(), 0.42f);
    EXPECT_FLOAT_EQ(e.driftSpeed.Derived(), 0.25f);
    EXPECT_EQ(e.spriteSize.value, 250u);
    EXPECT_EQ(e.centre.value, D3DXVECTOR3(400, 300, 0));
    e.centre.value = {120, 80, 0};
    e.colour.transparency.SetValue(0);  // alpha byte 255
    // The test keeps this pointer to change state and fade between cases after handing the line
    // over, and does not delete it itself.
    auto* line = new FixedLine(TimeLineShown, 1.0f);
    e.timing.SetTimeLine(line);
    const struct {
        int state;
        float fade;
        float half;
        unsigned int alpha;  // 0x100: not set by the update
    } cases[] = {
        {TimeLineShown, 1.0f, 125.0f, 0x100},   {TimeLineFadingIn, 0.0f, 31.25f, 0},
        {TimeLineFadingIn, 0.1f, 40.625f, 127}, {TimeLineFadingIn, 0.2f, 50.0f, 255},
        {TimeLineFadingIn, 1.0f, 125.0f, 255},  {TimeLineFadingOut, 0.3f, 125.0f, 0x100},
        {TimeLineHidden, 0.0f, 0.0f, 0x100},
    };
    for (const auto& c : cases) {
        line->Set(c.state, c.fade);
        SpriteRecord s;
        // A recognisable colour set before each update shows whether the update wrote to it; where
        // it must not, all four bytes are compared.
        s.colour = 0x12345678u;
        e.UpdateSprite(s);
        EXPECT_EQ(s.position, D3DXVECTOR3(120, 80, 0));
        EXPECT_FLOAT_EQ(s.halfWidth, c.half) << c.state << " " << c.fade;
        EXPECT_FLOAT_EQ(s.halfHeight, c.half);
        // 0x100 is one more than an alpha byte can hold, so it cannot be mistaken for an expected
        // alpha.
        if (c.alpha == 0x100)
            EXPECT_EQ(s.colour, 0x12345678u);
        else
            EXPECT_EQ(s.colour >> 24, c.alpha) << c.fade;
    }
}

TEST_F(ExplosionTest, SeededOffsetsRepeatPerAppearanceAndFreeOnesFollowTheGenerator) {
    ExplosionFields f;
    f.seed = 1234;
    auto a = Read(f);
    auto b = Read(f);
    ASSERT_TRUE(a && b);
    for (int n = 1; n <= 40; ++n) {
        platform::SeedRand(99 + n);  // other draws between the changes do not matter
        a->NextOffsets();
        // The state has to be taken before SeededPair runs, because that call reseeds the same
        // generator.
        const std::uint32_t walked = platform::RandState();
        const auto expected = SeededPair(1234, n);
        EXPECT_FLOAT_EQ(a->currentOffsets[0], expected.first) << n;
        EXPECT_FLOAT_EQ(a->currentOffsets[1], expected.second) << n;
        // The generator is left where reseeding and replaying n pairs leaves it.
        EXPECT_EQ(walked, platform::RandState()) << n;
        // The counter starts at 1 and names the pair to be drawn next, so after n changes it
        // stands at n + 1.
        EXPECT_EQ(a->drawCount, n + 1);
    }
    // Here nothing reseeds the generator between the changes, unlike the walk of a, yet both must
    // end on the same fortieth pair.
    for (int n = 1; n <= 40; ++n) b->NextOffsets();
    EXPECT_EQ(b->currentOffsets[0], a->currentOffsets[0]);
    EXPECT_EQ(b->currentOffsets[1], a->currentOffsets[1]);
    // A new appearance (the restart) starts the sequence again from its first pair.
    b->Restart();
    b->NextOffsets();
    const auto one = SeededPair(1234, 1);
    EXPECT_FLOAT_EQ(b->currentOffsets[0], one.first);
    // Restart put the counter back to 1 and the single change moved it to 2; without the reset it
    // would be 42.
    EXPECT_EQ(b->drawCount, 2);

    // With random set, the stored seed 1234 plays no part: the pair comes from wherever the
    // generator stands, and drawCount stays at 1.
    f.random = 1;
    auto free = Read(f);
    ASSERT_TRUE(free);
    platform::SeedRand(77);
    free->NextOffsets();
    platform::SeedRand(77);
    // The two initialisers run from left to right, so x takes the first draw and y the second, the
    // order NextOffsets must follow.
    const float x = float(platform::Rand()) / 32767.0f, y = float(platform::Rand()) / 32767.0f;
    EXPECT_FLOAT_EQ(free->currentOffsets[0], x);
    EXPECT_FLOAT_EQ(free->currentOffsets[1], y);
    EXPECT_EQ(free->drawCount, 1);
}

TEST_F(ExplosionTest, SectionsAndTheLegacyTimeLine) {
    for (int version : {1, 2, 3}) {
        ExplosionFields f;
        f.version = version;
        f.noiseRaw[0] = 40;
        f.direction = 90;
        f.driftSpeedRaw = 200;
        f.seed = 5;
        f.secondColour = 0x00112233;
        f.stat.centre[0] = 10;
        auto e = Read(f);
        ASSERT_TRUE(e) << version;
        EXPECT_FLOAT_EQ(e->noise1.Derived(), 0.6f);
        // Direction 90 points along positive y here, with a tolerance because the vector comes
        // from trigonometry.
        EXPECT_NEAR(e->drift.Direction().y, 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(e->driftSpeed.Derived(), 1.0f);
        EXPECT_EQ(e->seed.value, 5u);
        EXPECT_EQ(e->secondColour.value, 0x00112233u);
        EXPECT_FLOAT_EQ(e->centre.value.x, 10.0f);
        auto* line = dynamic_cast<KVI_RandomTimeLine*>(e->timing.Current());
        // Only a version 1 section yields the random time line. For versions 2 and 3 the cast
        // gives null, and the checks of its times are skipped.
        if (version >= 2) {
            EXPECT_EQ(line, nullptr) << version;
            continue;
        }
        ASSERT_TRUE(line);
        EXPECT_EQ(e->timing.Mode(), TimingRandom);
        EXPECT_EQ(line->fadeInTime.value, 50u);
        EXPECT_EQ(line->fadeOutTime.value, 50u);
        // Equal low and high bounds leave a random range a single value, so the legacy times are
        // fixed: 200 shown and 400 hidden.
        EXPECT_EQ(line->shownRange.low.value, 200u);
        EXPECT_EQ(line->shownRange.high.value, 200u);
        EXPECT_EQ(line->hiddenRange.low.value, 400u);
        EXPECT_EQ(line->hiddenRange.high.value, 400u);
    }
    ExplosionFields f;
    ArchiveWriter whole;
    tools::sprites::WriteExplosion(whole, f);
    test_support::ExpectCutsGiveNoObject(whole, test_support::CutsEvery(whole.Size(), 5));
}

TEST_F(ExplosionTest, TheOffsetsChangeOnWholeSecondsOfTheViewClock) {
    MakeDevice();
    ExplosionFields f;
    f.seed = 3;
    f.stat.fx.sprite.viewSpeedRaw = 50;  // view clock factor 1
    auto e = Read(f);
    ASSERT_TRUE(e);
    std::unique_ptr<VX_FXObj> obj(static_cast<VX_FXObj*>(e->CreateRenderObject()));
    ASSERT_TRUE(obj);
    // From here on the checks look at the control the render object holds, not at e.
    auto& control = static_cast<VX_ExplosionConstructor&>(obj->Control());
    auto* recording = new RecordingEffect();
    control.effect.Attach(recording);
    EXPECT_EQ(control.drawCount, 2);  // the first pair came with the resources
    const auto p1 = SeededPair(3, 1), p2 = SeededPair(3, 2);
    fx_test::RecordingRenderer renderer(64, 48);
    float t = 0.0f;
    // The last step is at about 0.9 s. Stopping short of 1.0 keeps rounding in the summed t from
    // crossing the whole second early.
    for (; t < 0.95f; t += 0.1f) {
        obj->Update(t);
        ASSERT_TRUE(control.SetupEffect(&renderer, obj->Array()));
    }
    EXPECT_EQ(control.drawCount, 2);
    EXPECT_EQ(recording->technique, "Main");
    // Drift 0 degrees at 0.25: the shift is minus the explosion clock along x.
    const std::vector<float>& shift = recording->Floats("noise_shift");
    EXPECT_NEAR(shift[0], -control.clockTotal, 1e-6f);
    // The third value adds the x of the current pair to the same drift, while the first value
    // carries no offset yet.
    EXPECT_NEAR(shift[2], p1.first - control.clockTotal, 1e-6f);
    EXPECT_NEAR(control.clockTotal, control.viewTotal * 0.25f, 1e-5f);
    // These steps, at about 1.0, 1.1 and 1.2 s, cross one whole second, so exactly one more pair
    // is drawn. The pair that was current becomes the previous one.
    for (; t < 1.25f; t += 0.1f) {
        obj->Update(t);
        control.SetupEffect(&renderer, obj->Array());
    }
    EXPECT_EQ(control.drawCount, 3);
    EXPECT_FLOAT_EQ(control.previousOffsets[0], p1.first);
    EXPECT_FLOAT_EQ(control.currentOffsets[0], p2.first);
    const std::vector<float>& time = recording->Floats("time");
    // The two values are weights that sum to 1: at a view total of 1.2 they are 0.2 and 0.8.
    EXPECT_NEAR(time[0] + time[1], 1.0f, 1e-6f);
    EXPECT_NEAR(time[0], control.viewTotal - 1.0f, 1e-5f);
    const std::vector<float>& params = recording->Floats("noise_params");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_FLOAT_EQ(params[0], 0.79f);
    EXPECT_FLOAT_EQ(params[2], 0.42f);
    // The vectors above are references into the recording effect, so they are all read before it
    // is released. Without an effect SetupEffect must refuse.
    control.effect.Release();
    EXPECT_FALSE(control.SetupEffect(&renderer, obj->Array()));
}

}  // namespace
}  // namespace sprite_test
