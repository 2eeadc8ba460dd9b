// The program on an X server (run under xvfb-run), given scenes with the light, blur, fire and
// day-to-night effects and a flame-layer slide by `vxpack put`: screenshots of its test window
// compared with the same scene without the effect.
#include <gtest/gtest.h>

#include "tests/layers/light_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace light_scenes;
using namespace test_support;
namespace objects = tools::scene_objects;

// The window once the scene plays and its objects have had time to fade in.
Picture Played(const std::string& name, const std::vector<std::uint8_t>& scene) {
    PlayOptions options;
    options.times = {2.5};
    return PlayOnX(name, scene, options).at(0);
}

// The window's rows [top, bottom) (fractions of its height), its middle two thirds across.
constexpr Region Band(double top, double bottom) { return {1.0 / 6, 5.0 / 6, top, bottom}; }

TEST(LightProgramOnX, ScenesWithTheEffectsAndAFlameSlide) {
    const Picture plain = Played("light-plain", Scene(-1, {}));
    ASSERT_FALSE(plain.Empty()) << "no screenshot: run under xvfb-run";
    const LightCase cases[] = {
        {"light-screen", Scene(-1, {objects::LightFX_II(true)}), Band(0.1, 0.9), 10, 200, Brighter},
        {"light-blur", Scene(-1, {objects::BlureFX()}), Band(0.1, 0.9), 0.2, 30, Any},
        {"light-fire", Scene(-1, {objects::FireFX()}), Band(0.55, 0.95), 3, 200, Any},
        {"light-day-to-night", Scene(-1, {objects::DayToNight()}), Band(0.1, 0.9), 10, 200, Darker},
        {"light-flame-slide", Scene(1, {}), Band(0.6, 0.95), 3, 200, Any},
    };
    for (const LightCase& c : cases) ExpectChange(c, Played(c.name, c.scene), plain, 2);
    // Above its band the flame slide shows the picture, through its shimmer only.
    const Picture flame = Played("light-flame-top", Scene(1, {}));
    EXPECT_LT(Compare(flame, plain, Band(0.05, 0.3), 0, 0, 2).mean, 20.0);
}

}  // namespace
