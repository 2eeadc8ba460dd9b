// The scenes of many objects of the kinds other than particles: 3D models (butterflies, clocks),
// arrays of 3D copies in 2D and radial-ray fans, each at its highest stored count, and slides of
// the finest matrix code.
#include <algorithm>
#include <array>
#include <string>

#include "tests/player/hostile_scenes.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/fx_sprites.h"
#include "tools/scene_objects/generators.h"
#include "tools/scene_objects/layers.h"
#include "tools/scene_objects/objects3d.h"
#include "tools/scene_objects/particle_lines.h"

namespace hostile_scenes {

namespace so = tools::scene_objects;
namespace o3 = tools::objects3d;

namespace {

// A leaf: a diamond of side about 2 about the origin facing -z, with normals and texture
// coordinates, as a text .X file.
const char* const LeafX = R"(xof 0303txt 0032
Mesh {
 4;
 0.0;-1.4;0.0;, -1.0;0.0;0.0;, 0.0;1.4;0.0;, 1.0;0.0;0.0;;
 2;
 3;0,1,2;, 3;0,2,3;;
 MeshNormals { 4; 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;; 2; 3;0,1,2;, 3;0,2,3;; }
 MeshTextureCoords { 4; 0.5;1.0;, 0.0;0.5;, 0.5;0.0;, 1.0;0.5;; }
})";

// The i-th of a 10 x 10 grid of places over the lower two thirds of the stage (the top stays
// clear: the program's test sees the layer's picture there).
std::array<float, 3> GridPlace(int i) {
    return {float(64 + (i % 10) * 96), float(288 + (i / 10 % 10) * 48), 0.0f};
}

// A discharge glow at its written values but the sprite size, from the i-th place of the grid
// 200 units to the right and 40 down; each object has a GUID of its own.
tools::ObjectWriter DischargeGlowAt(int i, std::uint32_t size) {
    tools::sprites::DischargeGlowFields f;
    const std::array<float, 3> start = GridPlace(i);
    std::copy(start.begin(), start.end(), f.start);
    f.end[0] = start[0] + 200.0f;
    f.end[1] = start[1] + 40.0f;
    f.glow.fx.sprite.size = size;
    f.glow.fx.sprite.id += std::uint32_t(i);
    return [f](tools::ArchiveWriter& w) { tools::sprites::WriteDischargeGlow(w, f); };
}

// 1,000 points of a wave across the stage, at the i-th place's height.
std::vector<so::SplinePointFields> LongPath(int i) { return WavePath(1000, GridPlace(i)[1]); }

tools::ObjectWriter FireworkAt(int i) {
    so::FireworkFields f;
    f.origin.position = GridPlace(i);
    return [f](tools::ArchiveWriter& w) { so::FireworkSimple(w, f); };
}

// A bling (an airbrush of sparkles drawn through the generators' mask) of 50 painted points.
tools::ObjectWriter BlingAt(int i) {
    so::BlingFields f;
    const std::array<float, 3> place = GridPlace(i);
    for (int k = 0; k < 50; ++k)
        f.airBrush.particles.push_back(
            {{place[0] + float(k % 10) * 8.0f, place[1] + float(k / 10) * 8.0f, 0.0f}});
    f.airBrush.generator.textures = {{u"common_res.dll", 262}, {u"common_res.dll", 262}};
    return [f](tools::ArchiveWriter& w) { so::Bling(w, f); };
}

tools::ObjectWriter LongGrowingLine(int i) {
    so::LineFields f;
    f.points = LongPath(i);
    f.ribbon = SparkBlock();
    return [f](tools::ArchiveWriter& w) { so::GrovingLineSection(w, {}, f, SparkBlock()); };
}

tools::ObjectWriter LongShootingLine(int i) {
    so::ShootingLineFields f;
    f.points = LongPath(i);
    f.ribbon = SparkBlock();
    return so::ShootingLine(f, SparkBlock());
}

}  // namespace

tools::ObjectWriter CountlessButterflies(int i) {
    o3::ButterflyFields b;
    b.model.count = 0xFFFFFFFFu;
    // Each object's butterflies keep to a band of the lower two thirds of the view.
    const float top = 0.4f + 0.05f * float(i % 10);
    b.model.view[0] = 0.0f;
    b.model.view[1] = 1.0f;
    b.model.view[2] = top;
    b.model.view[3] = top + 0.1f;
    return [b](tools::ArchiveWriter& w) { o3::WriteButterfly(w, b); };
}

tools::ObjectWriter CountlessCopies(int i) {
    return [i](tools::ArchiveWriter& w) {
        w.Header("VX_3D_in_2D_array_Constructor", 1)
            .WString(u"leaves " + std::u16string(1, char16_t(u'0' + i % 10)))
            .UInt(0xFFFFFFFFu);
        const std::string x = LeafX;
        w.EmbeddedFile(0, u"", std::vector<std::uint8_t>(x.begin(), x.end()), u"leaf.x");
        w.EmbeddedFile(1702, u"common_res.dll", {}, u"");
        // Size, speed, spread, change rate, spin and direction.
        w.UInt(20).UInt(30).UInt(50).UInt(50).UInt(50).UInt(90);
        tools::text3d::WriteSceneObject(w, {});
    };
}

tools::ObjectWriter CountlessRayFan(int i) {
    so::RadialRaysFields f;
    f.length = 439;
    f.width = 33;
    f.count = 0xFFFFFFFFu;
    f.position = GridPlace(i);
    f.generator.textures = {{u"common_res.dll", 261}};
    f.generator.effect = {u"common_res.dll", 260};
    f.generator.firstColour = 0x00FFD8A0;
    f.generator.firstTransparencyRaw = 70;
    f.generator.blendMode = 3;
    return [f](tools::ArchiveWriter& w) { so::RadialRays(w, f); };
}

tools::ObjectWriter CountlessLightning(int i) {
    so::LightningFields f;
    f.detail = f.branches = f.secondBranches = f.thirdBranches = 0xFFFFFFFFu;
    f.coreWidth = f.glowWidth = 0xFFFFFFFFu;
    f.start = GridPlace(i);
    f.end = {f.start[0] + 40.0f, f.start[1] + 300.0f, 0.0f};
    return [f](tools::ArchiveWriter& w) { so::Lightning(w, f); };
}

tools::ObjectWriter WrittenDischargeGlow(int i) { return DischargeGlowAt(i, 50); }

tools::ObjectWriter TopSizeDischargeGlow(int i) { return DischargeGlowAt(i, 0xFFFFFFFFu); }

HostileScene ManyOf(const std::string& name, int count, tools::ObjectWriter (*make)(int)) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) objects.push_back(make(i));
    return {std::to_string(count) + "-" + name, SkyScene(std::move(objects))};
}

HostileScene MatrixCodeSlides(int count) {
    // Green glyphs over the sky: the top of the picture stays far from black.
    const tools::ObjectWriter layer = [](tools::ArchiveWriter& w) {
        w.Header("VX_MatrixCodeLight", 3).UInt(1).UInt(100).UInt(50);
        w.Long(0).Long(0).Long(2).Int(0x0000FF00).Int(0x00FFFFFF).UInt(0);
        tools::WriteLink(w, tools::CommonRes(40)).Long(0);
    };
    return {std::to_string(count) + "-matrix-code-slides", SkySlides(count, {layer})};
}

HostileScene LayerSlides(int count) {
    return {std::to_string(count) + "-layer-slides",
            SkySlides(count, {so::FakeLake2D(6), so::WaterRingLight(), so::GlassBallLight(),
                              so::FlameLight(1), so::FakeUndervater()})};
}

std::vector<HostileScene> ManyObjectScenes() {
    return {BuiltInPaths(300),
            BuiltInPaths(50),
            ManyTrees(20),
            HeavyMix(),
            ManyOf("butterfly-objects", 100, CountlessButterflies),
            ManyOf("copy-arrays", 100, CountlessCopies),
            ManyOf("ray-fans", 300, CountlessRayFan),
            MatrixCodeSlides(100),
            HugeSparkPaths(50),
            PictureSlides(30, 2048, 1536),
            LayerSlides(100),
            PictureObjects(20, 8192),
            ManyOf("lightning-bolts", 300, CountlessLightning),
            ManyOf("discharge-glows", 300, WrittenDischargeGlow),
            ManyOf("top-size-discharge-glows", 300, TopSizeDischargeGlow),
            BuiltInPaths(300, 1000)};
}

std::vector<HostileScene> OwnBufferScenes() {
    return {ManyOf("discharge-glows", 100, WrittenDischargeGlow),
            ManyOf("fireworks", 100, FireworkAt),
            ManyOf("blings", 100, BlingAt),
            ManyOf("growing-lines-of-1000-points", 100, LongGrowingLine),
            ManyOf("shooting-lines-of-1000-points", 100, LongShootingLine)};
}

}  // namespace hostile_scenes
