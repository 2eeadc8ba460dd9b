// Fog, flashes and grass: bounces by the centre and the turning spin, the flash's fade,
// flicker and dark pauses, the grass blade's lean about its root, and their sections.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sprites/VX_FogConstructor.h"
#include "tests/sprites/sprite_support.h"

namespace sprite_test {
namespace {

class WeatherTest : public SpriteTest {};

TEST_F(WeatherTest, FogBouncesByItsCentreAndKeepsTurning) {
    VX_FogConstructor fog;
    EXPECT_EQ(fog.colour.Alpha(), 127);
    EXPECT_EQ(fog.timing.clockMode.value, 1);
    fog.spriteCount.value = 1;
    fog.viewSpeed.value = 0;  // the view clock stands
    auto obj = Render(fog);
    SpriteRecord& s = obj->Array().sprites[0];
    const float angle = std::atan2(s.axisA.y, s.axisA.x);
    s.position = {400, 601, 0};
    s.kindA[2] = 30.0f;
    obj->Update(0.0f);
    for (int i = 1; i <= 3; ++i) {
        s.kindA[2] = std::fabs(s.kindA[2]);
        obj->Update(0.1f * float(i));
        EXPECT_LT(s.kindA[2], 0.0f) << i;
    }
    // Four updates turned it four times by its spin, whatever the clock did.
    D3DXMATRIX spin;
    std::memcpy(&spin, s.kindB, sizeof(spin));
    const float step = std::atan2(spin._12, spin._11);
    EXPECT_LE(std::fabs(step), 0.004f + 1e-6f);
    EXPECT_NEAR(std::atan2(s.axisA.y, s.axisA.x), angle + 4 * step, 1e-5f);
    // The pulse keeps it within the bounds and bounces at the minimum without a new place.
    s.alpha = 0.05f;
    s.pulse = -1.0f;
    s.position = {-500, -500, 0};
    obj->Control().viewSpeed.value = 50;
    obj->Update(0.5f);
    EXPECT_EQ(s.alpha, 0.2f);
    EXPECT_EQ(s.pulse, 1.0f);
    EXPECT_LT(s.position.x, -400.0f);
}

TEST_F(WeatherTest, FlashesFadeFlickerAndWaitTheirPause) {
    const struct {
        std::uint32_t minDark, maxDark;
        float low, high;  // seconds of dark after the flash
    } cases[] = {{100, 500, 1.0f, 5.0f}, {300, 300, 3.0f, 3.0f}, {400, 200, 4.0f, 4.0f}};
    for (const auto& c : cases) {
        SpriteFields f;
        f.count = 1;
        ArchiveWriter w;
        tools::sprites::WriteLighting(w, f, c.minDark, c.maxDark);
        auto flash = ReadAs<VX_LightingConstructor>(w);
        ASSERT_TRUE(flash);
        EXPECT_EQ(flash->timing.Mode(), TimingRandom);
        EXPECT_EQ(flash->timing.flags & 1, 0);
        auto obj = Render(*flash);
        SpriteRecord& s = obj->Array().sprites[0];
        EXPECT_EQ(s.alpha, 0.0f);  // starts dark with no pause
        obj->Update(0.0f);
        obj->Update(0.01f);
        EXPECT_EQ(s.alpha, 1.0f);
        float t = 0.01f;
        while (s.alpha > 0.0f && t < 20.0f) obj->Update(t += 0.01f);
        const float darkFrom = t;
        EXPECT_GE(s.spareTime, c.low - 1e-4f);
        EXPECT_LE(s.spareTime, c.high + 1e-4f);
        while (s.alpha == 0.0f && t < 30.0f) obj->Update(t += 0.01f);
        EXPECT_NEAR(t - darkFrom, s.spareTime, 0.02f) << c.minDark << "-" << c.maxDark;
    }
}

TEST_F(WeatherTest, AFlashWithoutFlickerLastsASixthOfASecond) {
    VX_LightingConstructor flash;
    flash.spriteCount.value = 1;
    auto obj = Render(flash);
    SpriteRecord& s = obj->Array().sprites[0];
    obj->Update(0.0f);
    obj->Update(0.01f);
    ASSERT_EQ(s.alpha, 1.0f);
    // Before the first flicker test (0.15 s) the alpha falls at 6 per second.
    obj->Update(0.06f);
    EXPECT_NEAR(s.alpha, 0.7f, 1e-4f);
    EXPECT_EQ(s.colour >> 24, unsigned(TruncToInt(255.0f * s.alpha)));
    // The time line's fade leaves a flash's colour alone.
    obj->Control().timing.SetTimeLine(new FixedFade(0.25f));
    EXPECT_EQ(obj->Control().ApplyAlpha(0xB2FFFFFFu), 0xB2FFFFFFu);
}

TEST_F(WeatherTest, GrassLeansAboutItsRoot) {
    const struct { float sway; } cases[] = {{0.0f}, {3.0f}, {10.0f}};
    for (const auto& c : cases) {
        SpriteFields f;
        f.count = 4;
        f.size = 40;
        ArchiveWriter w;
        tools::sprites::WriteGrass(w, f, c.sway);
        auto grass = ReadAs<VX_GrassConstructor>(w);
        ASSERT_TRUE(grass);
        auto obj = Render(*grass);
        for (float t = 0.0f; t < 3.0f; t += 0.1f) {
            obj->Update(t);
            for (const SpriteRecord& s : obj->Array().sprites) {
                const float lean = s.axisB.x;
                EXPECT_LE(std::fabs(lean), std::tan(c.sway * 3.1415927f / 180.0f) + 1e-4f);
                EXPECT_NEAR(s.position.x, s.wobble - s.halfHeight * lean, 1e-3f);
                EXPECT_FLOAT_EQ(s.position.y, 600.0f - s.halfHeight);
                if (c.sway == 0.0f) {
                    EXPECT_NEAR(lean, 0.0f, 1e-6f);
                    EXPECT_NEAR(s.position.x, s.wobble, 1e-3f);
                }
            }
        }
    }
    // Fully leaning by 3 degrees: the centre lies h tan 3 degrees beside the root.
    VX_GrassConstructor grass;
    SpriteRecord s;
    s.halfHeight = 100.0f;
    s.wobble = 400.0f;
    s.position.x = 400.0f;
    // Clock, phase and place add up to a quarter turn: the wave's crest (sin = 1).
    s.kindA[2] = 3.1415927f / 2.0f;
    grass.viewTotal = -3.1415927f * 2.0f * 400.0f / 800.0f;
    grass.UpdateSprite(s);
    EXPECT_NEAR(s.position.x, 400.0f - 100.0f * std::tan(3.0f * 3.1415927f / 180.0f), 1e-3f);
}

TEST_F(WeatherTest, OlderFlashSectionsKeepTheDefaultPauses) {
    SpriteFields f;
    ArchiveWriter w;
    tools::sprites::WriteLighting(w, f, 7, 9, 1);
    auto flash = ReadAs<VX_LightingConstructor>(w);
    ASSERT_TRUE(flash);
    EXPECT_EQ(flash->minDark.value, 100u);
    EXPECT_EQ(flash->maxDark.value, 500u);
    ArchiveWriter fw;
    tools::sprites::WriteFog(fw, f, 12.0f, 8.0f);
    auto fog = ReadAs<VX_FogConstructor>(fw);
    ASSERT_TRUE(fog);
    EXPECT_EQ(fog->maxDriftX, 12.0f);
    EXPECT_EQ(fog->maxDriftY, 8.0f);
}

}  // namespace
}  // namespace sprite_test
