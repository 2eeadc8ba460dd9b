// Scenes with a particle tree played by the saver application in its test window: the leaf's
// quad shows on the scene against the same scene without the tree.
#include <gtest/gtest.h>

#include "tests/player/resources_support.h"
#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_trees.h"

namespace {

using namespace test_support;
namespace objects = tools::scene_objects;

constexpr char16_t SpritePath[] = u"C:\\Scenes\\leaf.png";

// A 16 x 16 opaque orange picture.
std::vector<std::uint8_t> Sprite() {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {255, 160, 0, 255});
    return resources_test::EncodePng(16, 16, rgba);
}

std::vector<std::uint8_t> Scene(const std::vector<tools::ObjectWriter>& objects) {
    tools::SceneDescription scene = tools::OneSlide(objects);
    scene.resources.images.push_back({{SpritePath, 1}, {{0, u"", Sprite(), u"leaf.png"}}});
    return tools::WriteScene(scene);
}

TEST(ParticleTreeApplication, TheLeafsQuadShowsAgainstThePlainScene) {
    PlayOptions one;
    one.times = {0.8};
    const std::vector<Picture> plain = PlayHeadless(Scene({}), one);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_FALSE(plain[0].Empty());
    struct Case {
        const char* name;
        std::int32_t blendMode;
    } cases[] = {{"normal", 0}};
    for (const Case& c : cases) {
        objects::ParticleTreeFields f;
        f.x = 320.0f;
        f.y = 240.0f;
        f.size = 200;
        f.imagePath = SpritePath;
        f.imageValue = 1;
        f.blendMode = c.blendMode;
        const std::vector<Picture> with = PlayHeadless(Scene({objects::ParticleTree(f)}), one);
        ASSERT_EQ(with.size(), 1u) << c.name;
        EXPECT_GT(Compare(with[0], plain[0], Whole).mean, 1.0) << c.name << ": it appears";
    }
}

}  // namespace
