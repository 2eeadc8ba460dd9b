// Scenes for the end-to-end tests of the light, blur, fire, day-to-night, heat-distortion and
// bump effects and the flame layer: a show of one slide over common_res.dll's picture 6 (256 x
// 256 scene pixels), on the plain layer or a flame layer, with the objects the test writes.
#pragma once

#include <vector>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace light_scenes {

using Writer = tools::ObjectWriter;

// A show of one slide whose layer (the plain one, or a flame layer without (0) or with (1) its
// shimmer) shows common_res.dll's picture 6, with the given objects.
inline std::vector<std::uint8_t> Scene(int flame, const std::vector<Writer>& objects) {
    tools::SceneLayer layer;
    if (flame >= 0) layer.derived = tools::scene_objects::FlameLight(flame);
    return tools::WriteScene(tools::OneSlide(objects, layer));
}

}  // namespace light_scenes
