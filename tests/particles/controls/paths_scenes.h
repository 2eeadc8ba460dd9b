// Scenes holding a field of twinkles or a sprite walking its path, written by the scene writer
// over the picture of common_res.dll (256 x 256 scene units), checked as the other control
// scenes are: the object appears against the plain scene, and moves.
#pragma once

#include "tests/particles/controls/control_scenes.h"
#include "tools/scene_objects/particle_paths.h"

namespace paths_scenes {

namespace so = tools::scene_objects;
using control_scenes::ControlCase;

inline std::vector<ControlCase> PathCases() {
    std::vector<ControlCase> cases;
    so::FieldFields field;  // a grid of spots, half of them lit at a time, drifting up
    for (int y = 32; y < 256; y += 32)
        for (int x = 32; x < 256; x += 32) field.spots.push_back({float(x), float(y), 0});
    field.fillRaw = 50, field.lifeRaw = 80, field.motionHalfWidth = 20, field.speedRaw = 20;
    cases.push_back({"field-particles", control_scenes::Scene({so::FieldParticles(field, control_scenes::RedBlock(14))})});

    so::SingleObjectPathFields walker;  // a sprite a quarter of the picture wide, left to right
    walker.points = {{20, 128, 0}, {236, 100, 0}};
    walker.speedRaw = 15;
    so::ParticleBlockFields sprite = control_scenes::RedBlock(100);
    cases.push_back({"single-object-path", control_scenes::Scene({so::SingleObjectPath(walker, sprite)})});
    so::SingleObjectPathFields turned = walker;
    turned.orientation = 1;
    // Top to bottom within the part of the scene the test window shows (the 256-unit scene fills
    // the window's width, so about 43 units are cut at the top and at the bottom): the sprite is
    // in view at any point of its walk, whatever the frame rate has brought it to.
    turned.points = {{128, 64, 0}, {128, 192, 0}};
    cases.push_back({"single-object-path-turned", control_scenes::Scene({so::SingleObjectPath(turned, control_scenes::RedBlock(100, 272))})});
    return cases;
}

}  // namespace paths_scenes
