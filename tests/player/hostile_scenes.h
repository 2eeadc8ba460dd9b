// Small scenes whose stored values ask for far more than a frame can give: particle trees of
// many nested emitting stems or an emission count of 2^31 - 1, the rain on glass at its highest
// rate, 300 slow particle paths that each pre-warm a minute, an airbrush (twinkling stars) of
// 100,000 painted points and a fan of 2^32 - 1 radial rays. Each is one slide over common_res.dll's
// pictures; shared by the program's test and the benchmark that plays them. Then scenes of many
// such objects: hundreds of particle paths at the highest rate, many trees, and a mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/SceneWriter.h"

namespace hostile_scenes {

struct HostileScene {
    std::string name;
    std::vector<std::uint8_t> scene;
};

// One slide holding nothing.
std::vector<std::uint8_t> PlainScene();
HostileScene NestedStems(int levels);
HostileScene HugeTreeEmission();
HostileScene RainAtHighestRate();
HostileScene ManyParticlePaths(int count = 300);
HostileScene PaintedAirBrush(std::uint32_t points = 100000);
HostileScene RadialRaysOfHighestCount();

// Every scene above but the plain one.
std::vector<HostileScene> AllScenes();

// Scenes of many objects, each of them at its own bound, on a stage of 1024 x 768 units as the
// built-in scene's, over a sky picture that the scene keeps (so that a screenshot tells the
// show from the splash: the objects leave the top of the picture clear).
// The slide over the sky without objects.
std::vector<std::uint8_t> PlainSkyScene();
// The record of one of the built-in scene's two particle paths (the left ice-blue stream, or
// the right amber one) at the stored rate `rateRaw`.
tools::ObjectWriter BuiltInPath(bool right, std::uint32_t rateRaw);
// `count` particle paths with the built-in scene's two streams' values (alternately the left
// and the right one) at the stored rate `rateRaw` (2^32 - 1 is the highest).
HostileScene BuiltInPaths(int count, std::uint32_t rateRaw = 0xFFFFFFFFu);
// `count` particle trees of `levels` nested emitting stems, spread over the picture.
HostileScene ManyTrees(int count, int levels = 6);
// 100 built-in paths at the highest rate, 10 trees of 6 stems, 100 fireflies whose tracers
// have the highest rate and life, and 50 rays of light of count 2^32 - 1.
HostileScene HeavyMix();
// The scenes above as played by the program's test and the benchmark: 300 and 50 paths at the
// highest rate, 20 trees of 6 stems, the mix, and 300 paths at the rate 1000 (the reference:
// many objects, each well under its bound).
std::vector<HostileScene> ManyObjectScenes();

}  // namespace hostile_scenes
