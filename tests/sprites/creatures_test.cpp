// Sparkles, god rays, fish, ghosts and birds: their motion and pulses over the seeded
// generator, their shapes, and their archive sections.
#include <gtest/gtest.h>

#include <cmath>

#include "sprites/VX_FishConstructor.h"
#include "sprites/VX_SparkleConstructor.h"
#include "tests/sprites/sprite_support.h"

namespace sprite_test {
namespace {

using tools::sprites::FishFields;

class CreatureTest : public SpriteTest {};

TEST_F(CreatureTest, SparkleSizeFollowsItsBrightness) {
    VX_SparkleConstructor sparkle;
    EXPECT_TRUE(sparkle.flag);
    EXPECT_EQ(sparkle.timing.flags & 1, 1);
    sparkle.spriteSize.value = 40;
    sparkle.minAlpha = -10.0f;  // no pulse bound reached
    sparkle.maxAlpha = 10.0f;
    // A quarter of the sprite size of 40. Both half extents grow from 10 at alpha 0 to 20 at alpha
    // 1, so a fully bright sparkle has its whole size. In between it is wider than high: at alpha
    // 0.5 it is 15 by 13.75.
    const float d = 10.0f;
    for (float a : {0.0f, 0.5f, 1.0f}) {
        SpriteRecord s;
        s.scale = 1.0f;
        s.alpha = a;
        sparkle.UpdateSprite(s);
        EXPECT_FLOAT_EQ(s.halfWidth, d * (1 + a)) << a;
        EXPECT_FLOAT_EQ(s.halfHeight, d * (1 + a) * a / 2 + d) << a;
        // The alpha sits in the top byte of the colour and is cut, not rounded: 0.5 gives 127.5
        // and so 127.
        EXPECT_EQ(s.colour >> 24, unsigned(TruncToInt(255.0f * a))) << a;
    }
}

TEST_F(CreatureTest, SparklesDriftAndStartOverBelowTheMinimum) {
    VX_SparkleConstructor sparkle;
    sparkle.spriteCount.value = 1;
    sparkle.pulseSpeed = 1.0f;
    sparkle.minAlpha = 0.2f;
    auto obj = Render(sparkle);
    // The reference points into the object's own array, so the values set here are the ones the
    // next update works on. It holds only as long as the array is not resized.
    SpriteRecord& s = obj->Array().sprites[0];
    EXPECT_GE(s.kindA[0], -25.0f);
    EXPECT_LE(s.kindA[0], 25.0f);
    s.kindA[0] = 20.0f;
    s.kindA[1] = -10.0f;
    // Without a pulse the alpha stays at 0.5, so the sparkle cannot start over while its drift is
    // measured.
    s.pulse = 0.0f;
    s.alpha = 0.5f;
    s.position = {100, 100, 0};
    // The first update sets the clock, the second moves the sparkle by 0.1 s: 100 + 20 x 0.1 = 102
    // and 100 - 10 x 0.1 = 99.
    obj->Update(0.0f);
    obj->Update(0.1f);
    EXPECT_FLOAT_EQ(s.position.x, 102.0f);
    EXPECT_FLOAT_EQ(s.position.y, 99.0f);
    // Below the minimum: a new place, then the alpha is held at the minimum and turns.
    s.alpha = 0.25f;
    s.pulse = -1.0f;
    s.position = {-999, -999, 0};
    obj->Update(0.2f);
    EXPECT_EQ(s.alpha, 0.2f);
    EXPECT_EQ(s.pulse, 1.0f);
    // The sparkle was put at -999, so a coordinate of at least -25 can only come from a new place.
    EXPECT_GE(s.position.x, -25.0f);
    EXPECT_GE(s.position.y, -25.0f);
}

TEST_F(CreatureTest, GodRaysSpanTheSceneAndLeanBySlant) {
    const struct {
        unsigned int slant;
        float bx;
    } cases[] = {{90, 0.0f}, {80, -0.17633f}, {100, 0.17633f}, {260, -0.17633f}};
    // The lean is the tangent of slant - 90 degrees: 0 for an upright ray and tan(10) = 0.17633
    // for 100. The tangent repeats after 180 degrees, so 260 leans just like 80.
    for (const auto& c : cases) {
        SpriteFields f;
        f.count = 3;
        f.size = 30;
        ArchiveWriter w;
        tools::sprites::WriteGodRay(w, f, c.slant);
        auto ray = ReadAs<VX_GodRayConstructor>(w);
        ASSERT_TRUE(ray);
        EXPECT_EQ(ray->slant.value, c.slant);
        auto obj = Render(*ray);
        for (const SpriteRecord& s : obj->Array().sprites) {
            EXPECT_NEAR(s.axisB.x, c.bx, 1e-4f) << c.slant;
            // The axis is not normalised. Its y part stays 1, so a leaning ray still covers the
            // full height, from 300 - 300 = 0 to 300 + 300 = 600.
            EXPECT_EQ(s.axisB.y, 1.0f);
            EXPECT_FLOAT_EQ(s.position.y, 300.0f);
            EXPECT_FLOAT_EQ(s.halfHeight, 300.0f);
            EXPECT_FLOAT_EQ(s.halfWidth, 15.0f);
            EXPECT_GE(s.kindA[0], -10.0f);
            EXPECT_LE(s.kindA[0], 10.0f);
        }
    }
}

TEST_F(CreatureTest, GodRaysChangeDriftAtMostFourTimesASecond) {
    VX_GodRayConstructor ray;
    ray.spriteCount.value = 1;
    ray.minAlpha = -10.0f;
    ray.maxAlpha = 10.0f;
    auto obj = Render(ray);
    SpriteRecord& s = obj->Array().sprites[0];
    obj->Update(0.0f);
    int decisions = 0;
    // wobbleTime holds the clock of the last drift decision, so a change in it marks a new one.
    float last = s.wobbleTime;
    for (float t = 0.05f; t < 2.0f; t += 0.05f) {
        obj->Update(t);
        if (s.wobbleTime != last) ++decisions;
        last = s.wobbleTime;
        EXPECT_EQ(s.kindA[1], 0.0f);
    }
    // A quarter of a second is five steps of 0.05 s, and rounding can make a decision wait for the
    // sixth. Just under 2 s of updates therefore hold between six and eight decisions.
    EXPECT_GE(decisions, 6);
    EXPECT_LE(decisions, 8);
}

TEST_F(CreatureTest, FishTurnOutsideBounceInsideAndMirror) {
    VX_FishConstructor fish;
    fish.spriteSize.value = 20;
    fish.spriteCount.value = 1;
    auto obj = Render(fish);
    VX_BaseSpriteProp& c = obj->Control();
    SpriteRecord& f = obj->Array().sprites[0];
    EXPECT_EQ(f.halfWidth < 0, f.kindA[1] < 0);  // a fish swimming left is mirrored
    // Wholly left of the view: it turns right and is drawn upright.
    f.position = {-11, 300, 0};
    f.kindA[1] = -40.0f;
    f.kindA[2] = 0.0f;
    f.halfWidth = -10.0f;
    f.halfHeight = 10.0f;
    // With a view step of 0 the fish does not move, so each direct call shows only how it reacts
    // to the position it was given.
    c.viewStep = 0.0f;
    c.UpdateSprite(f);
    EXPECT_EQ(f.kindA[1], 40.0f);
    EXPECT_EQ(f.halfWidth, 10.0f);
    EXPECT_EQ(c.waiting, 1);
    // Wholly right of it: left again, mirrored.
    f.position = {811, 300, 0};
    c.UpdateSprite(f);
    EXPECT_EQ(f.kindA[1], -40.0f);
    EXPECT_EQ(f.halfWidth, -10.0f);
    // Its top edge above the view's top: down, on every update until it is inside.
    f.position = {400, 5, 0};
    for (int i = 0; i < 2; ++i) {
        f.kindA[2] = -30.0f;
        c.UpdateSprite(f);
        EXPECT_EQ(f.kindA[2], 30.0f);
        EXPECT_EQ(f.position.y, 5.0f);  // no position is corrected
    }
    // The bottom edge is at 605, below the view's height of 600, so the downward speed of 30 left
    // from the last call turns upward.
    f.position = {400, 595, 0};
    c.UpdateSprite(f);
    EXPECT_EQ(f.kindA[2], -30.0f);
}

TEST_F(CreatureTest, FishChangeCourseAtMostOnceASecondKeepingDirection) {
    VX_FishConstructor fish;
    fish.spriteCount.value = 1;
    auto obj = Render(fish);
    SpriteRecord& f = obj->Array().sprites[0];
    obj->Update(0.0f);
    int changes = 0;
    for (float t = 0.1f; t < 10.0f; t += 0.1f) {
        f.position = {400, 300, 0};  // kept inside: only course decisions change the speed
        // Both values must be taken before the update, which may overwrite them.
        const float before = f.kindA[1];
        const float decided = f.wobbleTime;
        obj->Update(t);
        if (f.wobbleTime != decided) {
            EXPECT_GT(t - decided, 1.0f);
        }
        if (f.kindA[1] != before) {
            ++changes;
            // A course decision may change how fast the fish swims but not whether it swims left
            // or right; only the edges of the view turn it.
            EXPECT_EQ(std::signbit(f.kindA[1]), std::signbit(before));
        }
        EXPECT_LE(std::fabs(f.kindA[1]), 80.0f);
        EXPECT_LE(std::fabs(f.kindA[2]), 50.0f);
    }
    EXPECT_GE(changes, 1);
    // Decisions more than 1 s apart fit at most nine times into updates that end before 10 s.
    EXPECT_LE(changes, 9);
}

TEST_F(CreatureTest, BirdsKeepMinimumSpeeds) {
    VX_BirdConstructor bird;
    bird.spriteCount.value = 1;
    auto obj = Render(bird);
    VX_BaseSpriteProp& c = obj->Control();
    SpriteRecord& b = obj->Array().sprites[0];
    // A vertical speed of less than 35 either way is reshaped to v x 0.3 / 0.7 + 35, which gives
    // 35 for 0 and -10.71 + 35 = 24.29 for -25. At 45 and -45 the speed is already large enough
    // and stays as it is.
    const struct {
        float vy, expected;
    } cases[] = {
        {0.0f, 35.0f}, {-25.0f, -25.0f * 0.3f / 0.7f + 35.0f}, {45.0f, 45.0f}, {-45.0f, -45.0f}};
    c.viewStep = 0.0f;
    for (const auto& k : cases) {
        b.position = {400, 300, 0};
        b.kindA[1] = -10.0f;
        b.kindA[2] = k.vy;
        b.wobbleTime = c.viewLastTime;  // no course decision
        c.UpdateSprite(b);
        EXPECT_NEAR(b.kindA[2], k.expected, 1e-4f) << k.vy;
        // 56 is 0.7 x 80, so the -10 set above is raised to at least that size while the bird
        // keeps flying left.
        EXPECT_GE(std::fabs(b.kindA[1]), 56.0f);
        EXPECT_LT(b.kindA[1], 0.0f);  // the sign stays
    }
    for (float t = 0.1f; t < 5.0f; t += 0.1f) {
        obj->Update(t);
        // The small allowance covers rounding in the product.
        EXPECT_GE(std::fabs(b.kindA[1]), 0.7f * 80.0f - 1e-3f);
    }
}

TEST_F(CreatureTest, GhostsFollowTheFadeAndRespawnOnceAfterHiding) {
    VX_GhostConstructor ghost;
    EXPECT_EQ(ghost.colour.Alpha(), 127);
    EXPECT_EQ(ghost.timing.clockMode.value, 1);
    EXPECT_EQ(ghost.reserved, 2);
    ghost.spriteCount.value = 3;
    auto obj = Render(ghost);
    // The test keeps the pointer after handing the line over, so that it can change the state and
    // fade between updates.
    auto* line = new FixedLine(TimeLineShown, 0.5f);
    obj->Control().timing.SetTimeLine(line);
    obj->Update(0.1f);
    for (const SpriteRecord& s : obj->Array().sprites) {
        EXPECT_EQ(s.alpha, 0.5f);
        // 127 x 0.5 is 63.5, and the fraction is dropped.
        EXPECT_EQ(s.colour >> 24, 63u);  // 127 x 0.5
    }
    line->Set(TimeLineHidden, 0.0f);
    std::vector<D3DXVECTOR3> before;
    for (int i = 0; i < 3; ++i) obj->Update(0.2f + 0.1f * i);
    for (SpriteRecord& s : obj->Array().sprites) {
        // With no speed and the last decision set to the clock of the last update, 0.4, a position
        // can change only through a respawn.
        s.kindA[1] = s.kindA[2] = 0.0f;  // standing still, no course decision due
        s.wobbleTime = 0.4f;
        s.position = {400, 300, 0};
        before.push_back(s.position);
    }
    line->Set(TimeLineFadingIn, 0.25f);
    obj->Update(0.6f);
    int moved = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const D3DXVECTOR3& p = obj->Array().sprites[i].position;
        if (p != before[i]) ++moved;
    }
    // One hidden spell gives one respawn among the three ghosts, although several updates ran
    // while they were hidden.
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(obj->Array().sprites[0].alpha, 0.25f);
}

TEST_F(CreatureTest, SectionsOfFishGhostsAndBirds) {
    FishFields f;
    f.maxSpeedX = 30.0f;
    // The two speeds differ so that a swap of the fields would be noticed. The same record serves
    // the fish, bird and ghost sections.
    f.maxSpeedY = 20.0f;
    f.sprite.count = 4;
    ArchiveWriter fw;
    tools::sprites::WriteFish(fw, f);
    auto fish = ReadAs<VX_FishConstructor>(fw);
    ASSERT_TRUE(fish);
    EXPECT_EQ(fish->maxSpeedX, 30.0f);
    EXPECT_EQ(fish->spriteCount.value, 4u);
    ArchiveWriter bw;
    tools::sprites::WriteBird(bw, f);
    auto bird = ReadAs<VX_BirdConstructor>(bw);
    ASSERT_TRUE(bird);
    EXPECT_EQ(bird->maxSpeedY, 20.0f);
    // A version-2 ghost keeps its stored (continuous) timing; version 1 gets a random time
    // line with no on and off times and fades of 1.5 s.
    ArchiveWriter g2;
    tools::sprites::WriteGhost(g2, f, 2);
    auto ghost2 = ReadAs<VX_GhostConstructor>(g2);
    ASSERT_TRUE(ghost2);
    EXPECT_EQ(ghost2->timing.Mode(), TimingContinuous);
    ArchiveWriter g1;
    tools::sprites::WriteGhost(g1, f, 1);
    auto ghost1 = ReadAs<VX_GhostConstructor>(g1);
    ASSERT_TRUE(ghost1);
    EXPECT_EQ(ghost1->timing.Mode(), TimingRandom);
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(ghost1->timing.Current());
    ASSERT_TRUE(random);
    EXPECT_EQ(random->shownRange.high.value, 0u);
    EXPECT_EQ(random->hiddenRange.low.value, 0u);
    EXPECT_FLOAT_EQ(random->fadeInTime.Derived(), 1.5f);
    EXPECT_FLOAT_EQ(random->fadeOutTime.Derived(), 1.5f);
    // Cut sections give nothing.
    for (std::size_t cut = 1; cut < g1.Size(); cut += 11) {
        // The copy has exactly the length of the cut, so the reader is given no byte beyond it.
        std::vector<std::uint8_t> bytes(g1.Data().begin(), g1.Data().begin() + cut);
        MemoryArchive archive(bytes.data(), bytes.size());
        // The smart pointer frees an object that is returned against expectation.
        EXPECT_EQ(std::unique_ptr<VX_IOF_Item>(archive->ReadObject()), nullptr) << cut;
    }
}

}  // namespace
}  // namespace sprite_test
