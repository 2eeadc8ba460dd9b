// Scenes holding one line control each, over the same plain scene as the other controls: a
// growing line (grown in full on a continuous time line, so it stays put) and a waving line.
#pragma once

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/particle_lines.h"

namespace line_scenes {

namespace so = tools::scene_objects;

inline std::vector<control_scenes::ControlCase> LineCases() {
    std::vector<control_scenes::ControlCase> cases;
    so::LineFields line;
    line.points = {{20, 128, 0}, {236, 128, 0}};
    line.widthRaw = 24;
    line.ribbon = control_scenes::RedBlock(0, 272);
    cases.push_back({"growing-line",
                     control_scenes::Scene({so::GrovingLine({}, line, so::ParticleBlockFields{})}),
                     false});
    so::WavingLineFields wave;
    wave.start[0] = 40, wave.start[1] = 128;
    wave.end[0] = 216, wave.end[1] = 128;
    wave.widthRaw = 24;
    wave.waveAmplitude = 50;
    wave.bendRaw = 50;
    wave.ribbon = control_scenes::RedBlock(0, 272);
    cases.push_back(
        {"waving-line", control_scenes::Scene({so::WavingLine(wave, so::ParticleBlockFields{})})});
    return cases;
}

}  // namespace line_scenes
