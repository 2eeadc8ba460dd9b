// Scenes holding one area-spawning particle system each (splash, spray), written by the scene
// writer over the picture of common_res.dll, checked as the other control scenes are.
#pragma once

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/particle_systems.h"

namespace system_scenes {

namespace so = tools::scene_objects;
using control_scenes::ControlCase;

inline std::vector<ControlCase> SystemCases() {
    std::vector<ControlCase> cases;
    so::SplashFields splash;  // over the whole picture, in every direction
    splash.count = 200, splash.lifeRaw = 600, splash.motionHalfWidth = 180, splash.speedRaw = 30;
    cases.push_back({"splash", control_scenes::Scene({so::Splash(splash, control_scenes::RedBlock(10))})});

    so::SplashFields spray;  // from a sector round the centre, upwards
    spray.emitterMode = 1, spray.sectorRadius = 40, spray.sectorSpan = 360;
    spray.lifeRaw = 300, spray.motionAngle = 90, spray.motionHalfWidth = 30, spray.speedRaw = 40;
    cases.push_back({"spray", control_scenes::Scene({so::Spray(200, spray, control_scenes::RedBlock(10))})});
    return cases;
}

}  // namespace system_scenes
