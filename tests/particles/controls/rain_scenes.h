// Scenes holding the rain on glass, a Brownian animation or fireflies, written by the scene writer over
// the picture of common_res.dll, checked as the other control scenes are.
#pragma once

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/particle_rain.h"

namespace rain_scenes {

namespace so = tools::scene_objects;
using control_scenes::ControlCase;

inline std::vector<ControlCase> RainCases() {
    std::vector<ControlCase> cases;
    so::RainOnGlassFields rain;  // over the whole picture, sliding down
    rain.rateRaw = 300;          // 60 drops a second
    rain.slideAccelerationRaw = 120;
    cases.push_back({"rain-on-glass", control_scenes::Scene({so::RainOnGlass(rain, control_scenes::RedBlock(16))})});

    so::BrownAnimationFields brown;  // 20 dots of 13 wandering over the picture
    brown.count = 20;
    brown.speedRaw = 50;  // twice the base speed: 150 to 200 a second
    cases.push_back({"brownian", control_scenes::Scene({so::BrownAnimation(brown, control_scenes::RedBlock(20))})});

    so::TracerFields trail;  // a second of red dots behind each firefly
    trail.block = control_scenes::RedBlock(6);
    trail.rateRaw = 100, trail.lifeRaw = 100, trail.radiusRaw = 100, trail.spreadRaw = 50;
    so::BrownAnimationFields flies = brown;
    flies.count = 12;
    cases.push_back({"fireflies", control_scenes::Scene({so::Firefly(trail, flies, control_scenes::RedBlock(14))})});
    return cases;
}

}  // namespace rain_scenes
