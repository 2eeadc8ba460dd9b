// Scenes with the light, blur, fire, day-to-night, heat-distortion and bump effects and a
// flame-layer slide, played by the saver application in its test window: the scene is the
// program's own scene resource, the effects' files and images come from common_res.dll beside
// the test, and the scene frame read back from the device is compared with the same scene
// without the effect.
#include <gtest/gtest.h>

#include "tests/layers/light_scenes.h"
#include "tests/support/SceneRunner.h"

namespace {

using namespace light_scenes;
using namespace test_support;
namespace objects = tools::scene_objects;

// A frame a little after the objects' half-second fade-in.
Picture Frame(const std::vector<std::uint8_t>& scene) { return PlayHeadless(scene).at(0); }

// The rows [top, bottom) of the frame, its middle third across.
constexpr Region Band(double top, double bottom) { return {1.0 / 3, 2.0 / 3, top, bottom}; }

class LightApplication : public ::testing::Test {
protected:
    void SetUp() override {
        plain = Frame(Scene(-1, {}));
        ASSERT_FALSE(plain.Empty());
    }
    Picture plain;
};

TEST_F(LightApplication, EachEffectChangesTheSceneAsItShould) {
    const LightCase cases[] = {
        {"light", Scene(-1, {objects::LightFX()}), Middle, 5, 120, Brighter},
        {"light blended on screen", Scene(-1, {objects::LightFX_II(true)}), Middle, 10, 200,
         Brighter},
        {"light blended from a version-1 record: the sum", Scene(-1, {objects::LightFX_II(false)}),
         Middle, 10, 200, Darker},
        {"light wave", Scene(-1, {objects::LightWaveFX()}), Middle, 3, 200, Brighter},
        {"blur", Scene(-1, {objects::BlureFX()}), Middle, 0.2, 30, Any},
        {"fire", Scene(-1, {objects::FireFX()}), Middle, 3, 200, Any},
        {"day to night", Scene(-1, {objects::DayToNight()}), Middle, 10, 200, Darker},
        {"heat distortion", Scene(-1, {objects::HeatDistortion()}), Middle, 0.2, 30, Any},
        {"bump", Scene(-1, {objects::BumpFX()}), Middle, 1, 100, Any},
        // Without its shimmer the flame layer shows the picture untouched above its band; with
        // it, the whole frame shimmers a little, the picture still seen.
        {"the flame layer's fire in its band", Scene(0, {}), Band(0.6, 1.0), 3, 255, Any},
        {"the flame layer without its shimmer above the band", Scene(0, {}), Band(0.0, 0.3), -1,
         0.5, Any},
        {"the flame layer's fire with its shimmer", Scene(1, {}), Band(0.6, 1.0), 3, 255, Any},
        {"the shimmer above the band", Scene(1, {}), Band(0.0, 0.3), 0.05, 20, Any},
    };
    for (const LightCase& c : cases) ExpectChange(c, Frame(c.scene), plain, 3);
}

}  // namespace
