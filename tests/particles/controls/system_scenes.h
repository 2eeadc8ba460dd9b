// Scenes holding one particle system each (splash, spray, vortex, stream and the presets that
// change behaviour), written by the scene
// writer over the picture of common_res.dll, checked as the other control scenes are.
#pragma once

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/control_systems.h"

namespace system_scenes {

namespace so = tools::scene_objects;
using control_scenes::ControlCase;
using tools::ArchiveWriter;

inline std::vector<ControlCase> SystemCases() {
    std::vector<ControlCase> cases;
    so::SplashFields splash;  // over the whole picture, in every direction
    splash.count = 200, splash.lifeRaw = 600, splash.motionHalfWidth = 180, splash.speedRaw = 30;
    cases.push_back({"splash", control_scenes::Scene({so::Splash(splash, control_scenes::RedBlock(10))})});

    so::SplashFields spray;  // from a sector round the centre, upwards
    spray.emitterMode = 1, spray.sectorRadius = 40, spray.sectorSpan = 360;
    spray.lifeRaw = 300, spray.motionAngle = 90, spray.motionHalfWidth = 30, spray.speedRaw = 40;
    cases.push_back({"spray", control_scenes::Scene({so::Spray(200, spray, control_scenes::RedBlock(10))})});

    so::VortexFields vortex;  // four spokes turning, spiralling out over the picture
    vortex.rateRaw = 300, vortex.radialRaw = 15, vortex.angularRaw = 80, vortex.armCount = 4;
    vortex.armSpan = 20, vortex.spinRaw = 20, vortex.radius = 120;
    cases.push_back({"vortex", control_scenes::Scene({so::Vortex(vortex, control_scenes::RedBlock(10))})});

    so::StreamFields stream;  // from the left edge to the right
    stream.rateRaw = 300, stream.lifeRaw = 500, stream.speedRaw = 30, stream.spreadRaw = 50;
    cases.push_back({"stream", control_scenes::Scene({so::Stream(stream, control_scenes::RedBlock(10))})});

    // Presets that change the particles' behaviour, each over its base's record.
    so::BurstFields flame;
    flame.speedRaw = 5, flame.range = 200, flame.span = 40;
    so::ParticleBlockFields fireBlock = control_scenes::RedBlock(10);
    cases.push_back({"fire", control_scenes::Scene({so::Preset("VX_PtclFire", 1,
        [](ArchiveWriter& w) { w.Int(0).UInt(0).UInt(0).UInt(0); },
        [=](ArchiveWriter& w) { so::FountainSection(w, 200, flame, fireBlock); })})});
    cases.push_back({"smoke", control_scenes::Scene({so::Preset("VX_PtclSmoke", 1,
        [](ArchiveWriter& w) { w.UInt(0).UInt(53); },  // a wind of 30 to the right
        [=](ArchiveWriter& w) { so::FountainSection(w, 200, flame, fireBlock); })})});
    so::SplashFields mist = spray;
    mist.speedRaw = 4000;  // 40 a second at the fog's scale
    cases.push_back({"fog", control_scenes::Scene({so::Preset("VX_PtclFog", 1,
        [](ArchiveWriter& w) { w.UInt(0); },
        [=](ArchiveWriter& w) { so::SpraySection(w, 20000, mist, fireBlock); })})});
    cases.push_back({"smoke-2", control_scenes::Scene({so::Preset("VX_PtclSmoke2", 1,
        [](ArchiveWriter& w) { w.UInt(0).UInt(0).Int(0); },
        [=](ArchiveWriter& w) { so::StreamSection(w, stream, fireBlock); })})});
    return cases;
}

}  // namespace system_scenes
