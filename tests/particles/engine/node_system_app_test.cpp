// Scenes with a node-based particle system played by the saver application in its test window:
// the system's quad shows on the scene, and a turning root turns it from frame to frame.
#include <gtest/gtest.h>

#include "tests/player/resources_support.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_systems.h"

namespace {

using namespace test_support;
namespace objects = tools::scene_objects;

constexpr char16_t SpritePath[] = u"C:\\Scenes\\sprite.png";

// A 16 x 16 picture of four coloured quadrants.
std::vector<std::uint8_t> Sprite() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, low = y >= 8;
            rgba.insert(rgba.end(), {std::uint8_t(right ? 255 : 0), std::uint8_t(low ? 255 : 0),
                                     std::uint8_t(right && low ? 0 : 255), 255});
        }
    return resources_test::EncodePng(16, 16, rgba);
}

std::vector<std::uint8_t> Scene(const std::vector<tools::ObjectWriter>& objects) {
    tools::SceneDescription scene = tools::OneSlide(objects);
    scene.resources.images.push_back({{SpritePath, 1}, {{0, u"", Sprite(), u"sprite.png"}}});
    return tools::WriteScene(scene);
}

objects::NodeSystemFields Fields(std::uint32_t rotationRaw) {
    objects::NodeSystemFields f;
    f.x = 320.0f;
    f.y = 240.0f;
    f.size = 200;
    f.imagePath = SpritePath;
    f.imageValue = 1;
    f.rotationSpeedRaw = rotationRaw;
    return f;
}

TEST(NodeSystemApplication, TheSystemsQuadShowsAndATurningRootTurnsIt) {
    PlayOptions two;
    two.times = {0.6, 1.6};
    const std::vector<Picture> plain = PlayHeadless(Scene({}), two);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty());
    struct Case {
        const char* name;
        std::uint32_t rotationRaw;
        bool moves;
    } cases[] = {{"still", 0, false}, {"turning", 150, true}};
    for (const Case& c : cases) {
        const std::vector<Picture> with =
            PlayHeadless(Scene({objects::NodeSystem(Fields(c.rotationRaw))}), two);
        ASSERT_EQ(with.size(), 2u) << c.name;
        EXPECT_GT(Compare(with[0], plain[0], Whole).mean, 1.0) << c.name << ": it appears";
        const double between = Compare(with[1], with[0], Whole).mean;
        if (c.moves) {
            EXPECT_GT(between, 0.5) << c.name << ": it turns";
        } else {
            EXPECT_LT(between, 0.2) << c.name << ": it stays";
        }
    }
}

}  // namespace
