// The built-in scene's two 2D texts, loaded from the scene the build writes and drawn through
// the real layer: both load their effect and their three pictures, come in by their random
// time lines and show over the sky where their quads lie.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "player/SceneDocument.h"
#include "tests/support/PixelFixture.h"
#include "text3d/KVI_2DTex.h"

using namespace test_support;

namespace {

class BuiltInTexts : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        std::ifstream in(VX_BUILTIN_SCENE_FILE, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << VX_BUILTIN_SCENE_FILE;
        ASSERT_EQ(LoadSceneDocument(bytes.data(), bytes.size(), scene), S_OK);
        for (auto& slide : scene->root->slides) slide->BuildRenderObjects();
    }
    void TearDown() override {
        scene.reset();
        PixelFixture::TearDown();
    }
    std::vector<KVI_2DTex*> Texts() {
        std::vector<KVI_2DTex*> texts;
        for (auto& object : scene->root->slides.front()->firstObjects)
            if (auto* t = dynamic_cast<KVI_TextObj*>(object.Get()))
                if (auto* flat = dynamic_cast<KVI_2DTex*>(t->Text())) texts.push_back(flat);
        return texts;
    }
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<SceneDocument> scene;
};

TEST_F(BuiltInTexts, BothTextsLoadTheirEffectAndPictures) {
    const std::vector<KVI_2DTex*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    for (KVI_2DTex* text : texts) {
        SCOPED_TRACE(::testing::Message() << std::string(text->name.begin(), text->name.end()));
        EXPECT_TRUE(text->effect);
        EXPECT_TRUE(text->HasPictures());
        EXPECT_EQ(text->shadow.switchValue.value, 1);
        EXPECT_EQ(text->shadowDirection.value, 311u);
        EXPECT_EQ(text->timing.Mode(), TimingRandom);
        EXPECT_EQ(text->timing.Current(), text->timeLine.Get());
        // One texel per scene unit: the quad shows the whole picture.
        EXPECT_NEAR(text->du, text->pictureFrames[0].uExtent, 1e-6f);
        EXPECT_NEAR(text->dv, text->pictureFrames[0].vExtent, 1e-6f);
    }
}

// The scene at 64 x 48 pixels: the 256 x 256 scene is laid over the back buffer, so the
// title's quad (x 16..240, y 40..88 of the scene) lies across the upper part.
TEST_F(BuiltInTexts, TheTextsShowOverTheSkyWhereTheirQuadsLie) {
    VX_SlideShow_Light& show = *scene->root;
    auto frame = [&](float t) {
        show.Update(t);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        show.Draw(0);
        device->EndScene();
        return BackBuffer();
    };
    // The time lines start hidden and come in at their first step: with fade modes 0 the
    // texts are drawn whole from then on.
    frame(100.0f);
    for (float t = 100.1f; t < 101.0f; t += 0.1f) frame(t);
    // The frame with them, at the same time as the one without: the other objects move.
    const std::vector<D3DCOLOR> with = frame(101.0f);
    for (KVI_2DTex* t : Texts()) EXPECT_NE(t->timing.Current()->GetState(), TimeLineHidden);
    // The same frame without the texts (the scene's other objects stay).
    auto& objects = show.slides.front()->firstObjects;
    std::vector<VX_SafePtr<KVI_RenderObj>> all = objects, others;
    for (auto& object : all)
        if (!dynamic_cast<KVI_TextObj*>(object.Get())) others.push_back(object);
    objects = others;
    const std::vector<D3DCOLOR> without = frame(101.0f);
    objects = all;
    int changed = 0, outside = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool differs = !ColorNear(At(with, x, y), At(without, x, y), 6);
            const float sy = float(y) * 256.0f / H, sx = float(x) * 256.0f / W;
            const bool inQuads = (sx >= 14 && sx < 242 && sy >= 38 && sy < 90) ||
                                 (sx >= 30 && sx < 226 && sy >= 190 && sy < 218);
            changed += differs;
            outside += differs && !inQuads;
        }
    EXPECT_GT(changed, 40) << "the texts show";
    EXPECT_EQ(outside, 0) << "nothing changed outside the texts' quads";
}

}  // namespace
