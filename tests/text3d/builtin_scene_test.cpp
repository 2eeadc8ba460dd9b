// The built-in scene's two 2D texts, loaded from the scene the build writes and drawn through
// the real layer: both load their effect and their three pictures, come in by their random
// time lines and show over the sky where their quads lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "player/KVI_DocResManager.h"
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

// The scene at 64 x 48 pixels, fitted into the back buffer (the layer's own placement, Fit):
// each text changes the picture within its quad only.
TEST_F(BuiltInTexts, TheTextsShowOverTheSkyWhereTheirQuadsLie) {
    VX_SlideShow_Light& show = *scene->root;
    auto frame = [&](float t) {
        show.Update(t);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        show.Draw(0);
        device->EndScene();
        return BackBuffer();
    };
    // The time lines start hidden and fade in from their first step (by alpha, over 1.5 s).
    frame(100.0f);
    for (float t = 100.1f; t < 102.0f; t += 0.1f) frame(t);
    // The frame with them, at the same time as the one without: the other objects move. The
    // path particles' sideways swing takes effect an update or two late, so the scene is
    // updated twice more by no time first, and stands still between the two frames.
    show.Update(102.0f);
    show.Update(102.0f);
    const std::vector<D3DCOLOR> with = frame(102.0f);
    for (KVI_2DTex* t : Texts()) EXPECT_EQ(t->timing.Current()->GetState(), TimeLineShown);
    const DocView& doc = GetCurrentDocView();
    ASSERT_GT(doc.sceneWidth, 0);
    ASSERT_GT(doc.sceneHeight, 0);
    const float scale = std::min(float(W) / float(doc.sceneWidth), float(H) / float(doc.sceneHeight));
    const float left = (float(W) - float(doc.sceneWidth) * scale) / 2;
    const float top = (float(H) - float(doc.sceneHeight) * scale) / 2;
    // The same frame without the texts (the scene's other objects stay).
    auto& objects = show.slides.front()->firstObjects;
    std::vector<VX_SafePtr<KVI_RenderObj>> all = objects, others;
    for (auto& object : all)
        if (!dynamic_cast<KVI_TextObj*>(object.Get())) others.push_back(object);
    objects = others;
    const std::vector<D3DCOLOR> without = frame(102.0f);
    objects = all;
    int changed = 0, outside = 0;
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x) {
            const bool differs = !ColorNear(At(with, x, y), At(without, x, y), 6);
            // The pixel's middle in scene units, and whether it lies in a text's quad (with
            // the half of a pixel around it).
            const float sx = (float(x) + 0.5f - left) / scale, sy = (float(y) + 0.5f - top) / scale;
            const float rx = 0.5f / scale, ry = rx;
            bool inQuads = false;
            for (KVI_2DTex* t : Texts()) {
                const D3DXVECTOR3 a = t->quad.Corner(0), b = t->quad.Corner(3);
                inQuads = inQuads || (sx >= a.x - rx && sx < b.x + rx && sy >= a.y - ry && sy < b.y + ry);
            }
            changed += differs;
            outside += differs && !inQuads;
        }
    EXPECT_GT(changed, 40) << "the texts show";
    EXPECT_EQ(outside, 0) << "nothing changed outside the texts' quads";
}

}  // namespace
