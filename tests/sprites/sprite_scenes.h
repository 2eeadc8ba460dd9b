// The scenes of the sprite systems' application and program tests: per class a scene of one
// slide over the plain layer holding one object of it (its images taken from common_res.dll
// beside the test), and what its frames must show against the same scene without it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/Picture.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/fx_sprites.h"
#include "tools/scene_objects/sprites.h"

namespace sprite_scenes {

using tools::ArchiveWriter;
namespace sw = tools::sprites;

struct SpriteCase {
    std::string name;
    std::vector<std::uint8_t> scene;
    bool moves;  // two frames a second apart differ
};

// Sprites of the flake (1701) or petal (1702) image, large and many enough to be seen.
inline sw::SpriteFields Look(std::int64_t image, std::uint32_t count, std::uint32_t size) {
    sw::SpriteFields f;
    f.imagePath = u"common_res.dll";
    f.imageValue = image;
    f.count = count;
    f.size = size;
    return f;
}

template <class Write>
SpriteCase Case(const char* name, bool moves, Write write) {
    return {name, tools::WriteScene(tools::OneSlide({[write](ArchiveWriter& w) { write(w); }})),
            moves};
}

inline std::vector<SpriteCase> SpriteCases() {
    std::vector<SpriteCase> cases;
    sw::FlowFields flow;
    flow.direction = 270;
    flow.speed = 80.0f;
    flow.sprite = Look(1702, 30, 40);
    cases.push_back(Case("flow", true, [flow](ArchiveWriter& w) { sw::WriteFlow(w, flow); }));
    sw::FlowFields rain = flow;
    rain.orientation = 1;
    rain.speed = 200.0f;
    rain.sprite = Look(1701, 60, 40);
    rain.sprite.minAlpha = 0.6f;
    rain.sprite.pulseSpeed = 0.2f;
    cases.push_back(Case("rain", true, [rain](ArchiveWriter& w) { sw::WriteRain(w, rain); }));
    sw::SpriteFields sparkle = Look(1701, 40, 48);
    sparkle.minAlpha = 0.5f;
    sparkle.pulseSpeed = 0.8f;
    cases.push_back(
        Case("sparkle", true, [sparkle](ArchiveWriter& w) { sw::WriteSparkle(w, sparkle); }));
    sw::SpriteFields rays = Look(1701, 6, 60);
    rays.minAlpha = 0.5f;
    rays.pulseSpeed = 0.5f;
    cases.push_back(
        Case("godray", true, [rays](ArchiveWriter& w) { sw::WriteGodRay(w, rays, 80); }));
    sw::FishFields fish;
    fish.sprite = Look(1702, 20, 50);
    cases.push_back(Case("fish", true, [fish](ArchiveWriter& w) { sw::WriteFish(w, fish); }));
    cases.push_back(Case("ghost", true, [fish](ArchiveWriter& w) { sw::WriteGhost(w, fish); }));
    cases.push_back(Case("bird", true, [fish](ArchiveWriter& w) { sw::WriteBird(w, fish); }));
    sw::SpriteFields fog = Look(1702, 20, 80);
    fog.minAlpha = 0.6f;
    cases.push_back(
        Case("fog", true, [fog](ArchiveWriter& w) { sw::WriteFog(w, fog, 60.0f, 60.0f); }));
    sw::SpriteFields flashes = Look(1701, 80, 60);
    cases.push_back(Case("lighting", false,
                         [flashes](ArchiveWriter& w) { sw::WriteLighting(w, flashes, 5, 10); }));
    sw::SpriteFields grass = Look(1702, 40, 60);
    cases.push_back(
        Case("grass", true, [grass](ArchiveWriter& w) { sw::WriteGrass(w, grass, 12.0f); }));
    sw::StaticFields stat;
    stat.centreX = 128;
    stat.centreY = 128;
    stat.angle = 30;
    stat.sprite = Look(1702, 1, 120);
    cases.push_back(Case("static", false, [stat](ArchiveWriter& w) { sw::WriteStatic(w, stat); }));
    cases.push_back(
        Case("flower", true, [stat](ArchiveWriter& w) { sw::WriteFlower(w, stat, 15.0f); }));
    cases.push_back(
        Case("discharge", false, [stat](ArchiveWriter& w) { sw::WriteDischarge(w, stat); }));
    sw::ExplosionFields blast;
    blast.stat.centre[0] = 128;
    blast.stat.centre[1] = 128;
    blast.stat.fx.effectValue = 290;
    blast.stat.fx.sprite = Look(291, 1, 200);
    blast.stat.fx.sprite.secondPath = u"common_res.dll";
    blast.stat.fx.sprite.secondValue = 292;
    blast.driftSpeedRaw = 300;
    cases.push_back(
        Case("explosion", true, [blast](ArchiveWriter& w) { sw::WriteExplosion(w, blast); }));
    sw::DischargeGlowFields bolt;
    bolt.start[0] = 30;
    bolt.start[1] = 128;
    bolt.end[0] = 226;
    bolt.end[1] = 140;
    bolt.glow.fx.sprite.imagePath = u"common_res.dll";
    bolt.glow.fx.sprite.imageValue = 95;
    bolt.glow.fx.sprite.secondPath = u"common_res.dll";
    bolt.glow.fx.sprite.secondValue = 271;  // a soft dot as the glow's shape
    bolt.glow.fx.sprite.size = 40;
    bolt.glow.glowAmountRaw = 200;
    cases.push_back(Case("discharge-glow", true,
                         [bolt](ArchiveWriter& w) { sw::WriteDischargeGlow(w, bolt); }));
    return cases;
}

inline std::vector<std::uint8_t> PlainScene() { return tools::WriteScene(tools::OneSlide({})); }

// The object shows (its frame differs from the plain scene's) and, where it animates, moves.
inline void ExpectSprites(const SpriteCase& c, const test_support::Picture& plain,
                          const test_support::Picture& first, const test_support::Picture& second) {
    ASSERT_FALSE(first.Empty()) << c.name;
    ASSERT_FALSE(second.Empty()) << c.name;
    const int shown = test_support::Moved(first, plain) + test_support::Moved(second, plain);
    EXPECT_GT(shown, first.width * first.height / 400) << c.name << " does not show";
    if (c.moves) {
        EXPECT_GT(test_support::Moved(first, second), first.width * first.height / 1000)
            << c.name << " does not move"; }
}

// Each system against the plain scene: played by the saver application headless (640 x 480, at
// one and two seconds) or by the program under X (at 1.5 and 2.5 seconds).
inline void PlayEach(test_support::Player player) {
    using test_support::PlayOptions;
    // Without an object the picture stands still, so what moves in a row's frames is the object.
    const auto still = [](const std::vector<test_support::Picture>& plain) {
        EXPECT_LT(test_support::Moved(plain[0], plain[1]), plain[0].width * plain[0].height / 2000);
    };
    test_support::PlayEachRow(player, "sprites-", PlainScene(), SpriteCases(),
                              player == test_support::Player::OnX
                                  ? PlayOptions{.times = {1.5, 2.5}}
                                  : PlayOptions{.times = {1.0, 2.0}, .width = 640, .height = 480},
                              ExpectSprites, still);
}

}  // namespace sprite_scenes
