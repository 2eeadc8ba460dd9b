// Small scenes whose stored values ask for far more than a frame can give: particle trees of
// many nested emitting stems or an emission count of 2^31 - 1, the rain on glass at its highest
// rate, 300 slow particle paths that each pre-warm a minute, an airbrush (twinkling stars) of 100,000
// painted points and a fan of 2^32 - 1 radial rays. Each is one slide over common_res.dll's
// pictures; shared by the program's test and the benchmark that plays them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace hostile_scenes
