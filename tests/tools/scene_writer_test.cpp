// The scene writer's archives read back through the player's own reader: every described
// field lands where the player looks for it, and every object writer of a subsystem writes a
// record that reads to its end (an object after it still reads).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "player/SceneDocument.h"
#include "player/VX_AudioFile.h"
#include "player/VX_DocResManager.h"
#include "player/VX_SlideContainer.h"
#include "player/VX_SlideShow_Light.h"
#include "scene/DocumentContext.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/layers.h"

namespace {

using namespace tools;
namespace objects = tools::scene_objects;

// The byte vector is freed when this returns, so whatever the document still needs from the
// archive must have been taken over by the time LoadSceneDocument is done.
HRESULT Load(const SceneDescription& scene, std::unique_ptr<SceneDocument>& doc) {
    const std::vector<std::uint8_t> bytes = WriteScene(scene);
    return LoadSceneDocument(bytes.data(), bytes.size(), doc);
}

// The fixture owns the loaded document. TearDown destroys it first and then clears the
// process-wide current document, so the next test starts with neither.
class SceneWriterTest : public testing::Test {
protected:
    void TearDown() override {
        doc.reset();
        SetCurrentDocument(nullptr);
    }
    std::unique_ptr<SceneDocument> doc;
};

TEST_F(SceneWriterTest, SlidesPlaylistAndResourcesReadBackAsDescribed) {
    SceneDescription scene;
    SceneSlide first;
    // Zero is a telling value here: the second slide leaves its mode unset and is expected to read
    // back 1, so a writer that ignored this field would be caught.
    first.mode = 0;
    first.fadeIn = 0.5f;
    first.fadeOut = 2.0f;
    first.display = 4.0f;
    first.stored = 9;
    first.name = u"first";
    // The pair of path and number is the key of the picture. The images and the frame delays
    // further down repeat exactly this pair, and the lookups at the end depend on that.
    first.layer.background = {u"C:\\s\\a.png", 11};
    // Two objects here against one in secondObjects, so swapped or merged lists would show up in
    // the size checks.
    first.objects = {objects::WavesFX(), objects::BlureFX()};
    first.secondObjects = {objects::LightFX()};
    SceneSlide second;
    second.name = u"second";
    // Only the derived part of the layer is set. The background stays undescribed so that the
    // value the writer puts there by itself can be checked.
    second.layer.derived = objects::WaterRingLight();
    scene.slides = {first, second};
    scene.playlist.push_back({u"track", {1, 2, 3}, u"C:\\m\\t.mp3", 30});
    scene.showValue = 4;
    // Two pictures under one key, with different names and different sizes, so both their number
    // and their order can be checked.
    scene.resources.images.push_back(
        {{u"C:\\s\\a.png", 11}, {{0, u"", {7, 7}, u"a.png"}, {0, u"", {8}, u"b.png"}}});
    // One delay for each of the two pictures stored under the same key, which makes that key an
    // animated image.
    scene.resources.frameDelays.push_back({{u"C:\\s\\a.png", 11}, {0.25f, 0.5f}});
    scene.resources.others.push_back({{u"C:\\s\\d.wav", 3}, {{0, u"", {1, 2, 3, 4}, u"d.wav"}}});
    // A failed load must end the test here, since the lines below dereference the document.
    ASSERT_EQ(Load(scene, doc), S_OK);

    ASSERT_EQ(doc->root->slides.size(), 2u);
    const VX_SlideContainer& a = *doc->root->slides[0];
    EXPECT_EQ(a.mode.value, 0);
    EXPECT_FLOAT_EQ(a.fadeIn.value, 0.5f);
    EXPECT_FLOAT_EQ(a.fadeOut.value, 2.0f);
    EXPECT_FLOAT_EQ(a.display.value, 4.0f);
    EXPECT_EQ(a.storedInteger.value, 9);
    EXPECT_EQ(a.name.value, u"first");
    EXPECT_EQ(a.GetLayer()->backgroundLink.GetPath(), u"C:\\s\\a.png");
    EXPECT_EQ(a.GetLayer()->backgroundLink.GetValue(), 11);
    EXPECT_EQ(a.firstScene.size(), 2u);
    EXPECT_EQ(a.secondScene.size(), 1u);
    const VX_SlideContainer& b = *doc->root->slides[1];
    EXPECT_EQ(b.mode.value, 1);
    EXPECT_EQ(b.name.value, u"second");
    // The type name is searched for a part only, because its exact spelling differs between
    // compilers. Dereferencing the layer is meant to give the class of the object that was read,
    // not that of the holder.
    EXPECT_NE(std::string(typeid(*b.GetLayer().Get()).name()).find("VX_WaterRingLight"),
              std::string::npos);
    EXPECT_EQ(b.GetLayer()->backgroundLink.GetValue(), 6) << "common_res.dll's picture 6";

    ASSERT_EQ(doc->root->playlist.size(), 1u);
    EXPECT_EQ(doc->root->playlist[0]->name, u"track");
    EXPECT_EQ(doc->root->playlist[0]->volume.value, 30u);
    EXPECT_EQ(doc->root->playlist[0]->file.Size(), 3u);
    EXPECT_EQ(doc->root->value.value, 4);

    // The keys are spelled out again instead of being taken from the description, so the lookup
    // also proves that path and number survived the round trip.
    const ResourceKey image{u"C:\\s\\a.png", 11}, sound{u"C:\\s\\d.wav", 3};
    ASSERT_EQ(doc->resources->linkData[image].size(), 2u);
    EXPECT_EQ(doc->resources->linkData[image][1].GetFileName(), u"b.png");
    ASSERT_EQ(doc->resources->linkData[sound].size(), 1u);
    EXPECT_EQ(doc->resources->linkData[sound][0].Size(), 4u);
    // Two textures are expected although the stored bytes are no real pictures, so this counts the
    // entries found for the link, not images that could be decoded.
    EXPECT_EQ(doc->resources->GetAnimatedTexture(VX_FileLink3(image.name, image.value)).textures.size(), 2u);
}

// Each writer's record is read to its last byte: the object written after it reads too, and
// so does the rest of the archive.
TEST_F(SceneWriterTest, EveryLayersObjectWriterReadsToItsEnd) {
    // The text names the failing case in the messages, since all cases share the same assertions.
    struct Case {
        const char* what;
        ObjectWriter object;
    };
    const Case cases[] = {
        {"background copy", objects::BackgroundCopy(32)},
        {"waves", objects::WavesFX()},
        {"water", objects::WaterFX()},
        {"pattern brush", objects::PatternBrush({u"C:\\t.png", 1})},
        {"light", objects::LightFX()},
        {"screen light", objects::LightFX_II(true)},
        {"version-1 light", objects::LightFX_II(false)},
        {"light wave", objects::LightWaveFX()},
        {"blur", objects::BlureFX()},
        {"fire", objects::FireFX()},
        {"day to night", objects::DayToNight()},
        {"heat", objects::HeatDistortion()},
        {"bump", objects::BumpFX()},
        {"move", objects::MoveFX()},
        {"expand", objects::ExpandFX()},
        {"waterfall", objects::WaterfallFX()},
        {"cloud", objects::CloudFX()},
        {"radial wave", objects::RadialWaveFX()},
        {"rotation", objects::RotationFX()},
        {"bend", objects::BendFX()},
        {"kestrel linear", objects::KestrelLinear()},
        {"kestrel radial", objects::KestrelRadial()},
        {"kestrel vortical", objects::KestrelVortical()},
        {"stretch", objects::StretchFX()},
        {"perspective", objects::PerspectiveFX()},
    };
    // The waves object behind the tested one acts as a probe. If a writer leaves out or adds a
    // byte, the next record starts at the wrong place, and the load, the count of two or the value
    // 3 goes wrong.
    for (const Case& c : cases) {
        SceneDescription scene = OneSlide({c.object, objects::WavesFX()});
        scene.showValue = 3;
        ASSERT_EQ(Load(scene, doc), S_OK) << c.what;
        EXPECT_EQ(doc->root->slides[0]->firstScene.size(), 2u) << c.what;
        EXPECT_EQ(doc->root->value.value, 3) << c.what;
        // Each document is gone before the next is loaded, so no case can pass on objects left by
        // the one before.
        doc.reset();
    }
    const Case layers[] = {
        {"fake underwater", objects::FakeUndervater()},
        {"flame", objects::FlameLight(1)},
        {"water rings", objects::WaterRingLight()},
        {"matrix code", objects::MatrixCodeLight()},
        {"fake lake", objects::FakeLake2D()},
        {"glass ball", objects::GlassBallLight()},
    };
    // The same probe for writers that stand in for the slide's layer: the waves object and the
    // show value follow the layer record and must still read.
    for (const Case& c : layers) {
        SceneLayer layer;
        layer.derived = c.object;
        SceneDescription scene = OneSlide({objects::WavesFX()}, layer);
        scene.showValue = 3;
        ASSERT_EQ(Load(scene, doc), S_OK) << c.what;
        // No background is described here either, so 6 is what the writer supplies for each of
        // these layers.
        EXPECT_EQ(doc->root->slides[0]->GetLayer()->backgroundLink.GetValue(), 6) << c.what;
        EXPECT_EQ(doc->root->slides[0]->firstScene.size(), 1u) << c.what;
        EXPECT_EQ(doc->root->value.value, 3) << c.what;
        doc.reset();
    }
}

}  // namespace
