// The hostile scenes of the particle engine and the particle controls.
#include "tests/player/hostile_scenes.h"
#include "tests/support/SolidPng.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/particle_paths.h"
#include "tools/scene_objects/particle_rain.h"
#include "tools/scene_objects/particle_trees.h"

namespace hostile_scenes {

namespace so = tools::scene_objects;

namespace {

// A stem over a sector emitter of all directions with the stored emitter values, holding the
// next stem, and a quad leaf under the innermost one.
void WriteStems(tools::ArchiveWriter& w, int levels, const so::EmitterFields& emitter,
                       const so::ParticleTreeFields& leaf) {
    w.Header("KVI_PSTree_Stem", 1).Header("KVI_PSTree_Node", 1).WString("stem");
    so::SectorEmitter(w, 0, 360, emitter);
    w.Int(1);
    if (levels > 1)
        WriteStems(w, levels - 1, emitter, leaf);
    else
        so::DrawingLeaf(w, leaf);
}

tools::ObjectWriter NestedTree(int levels, so::EmitterFields emitter = {}, float x = 512.0f,
                               float y = 384.0f) {
    return [levels, emitter, x, y](tools::ArchiveWriter& w) {
        so::ParticleTreeFields leaf;
        leaf.size = 8;
        leaf.imagePath = u"common_res.dll";
        leaf.imageValue = 271;
        w.Header("KVI_PSTree_Root", 4);
        w.WString(u"common_res.dll").Int64(185);
        w.Vector3(x, y, 0.0f).Long(0).Long(1);
        w.UInt(100).UInt(0).UInt(100);
        w.Int(1);
        WriteStems(w, levels, emitter, leaf);
        so::ObjectSection(w, u"tree");
    };
}

std::vector<std::uint8_t> Scene(std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(tools::OneSlide(std::move(objects)));
}

// A 1024 x 768 PNG of a sky, deep blue at the top to pale blue at the foot, each row of one
// colour (it deflates to a few kilobytes).
std::vector<std::uint8_t> SkyPng() {
    constexpr int W = 1024, H = 768;
    std::vector<std::uint32_t> argb;
    argb.reserve(std::size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        const std::uint32_t r = 36 + 120 * y / H, g = 64 + 120 * y / H, b = 140 + 90 * y / H;
        argb.insert(argb.end(), W, 0xFF000000u | r << 16 | g << 8 | b);
    }
    return test_support::PixelsPng(W, H, argb);
}

// SkySlides' scene before it is written.
tools::SceneDescription SkyDescription(int count, const std::vector<tools::ObjectWriter>& layers,
                                       std::vector<tools::ObjectWriter> objects) {
    const tools::SceneLink sky{u"C:\\Scenes\\Heavy\\sky.png", 0x01D9A3C41E2B7000};
    tools::SceneDescription scene;
    for (int i = 0; i < count; ++i) {
        tools::SceneSlide slide;
        slide.name = u"Slide " + std::u16string(1, char16_t(u'0' + i % 10));
        slide.layer.background = sky;
        if (!layers.empty()) slide.layer.derived = layers[std::size_t(i) % layers.size()];
        slide.objects = objects;
        scene.slides.push_back(std::move(slide));
    }
    scene.resources.images.push_back({sky, {{0, u"", SkyPng(), u"sky.png"}}});
    return scene;
}

}  // namespace

HostileScene PictureSlides(int count, int width, int height) {
    tools::SceneDescription scene;
    for (int i = 0; i < count; ++i) {
        const std::u16string name = u"picture-" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 26 % 26)) + u".png";
        const tools::SceneLink link{u"C:\\Scenes\\Heavy\\" + name, 0x01D9A3C41E2B7000 + i};
        // Rows of one colour each, a hue of its own a slide: it deflates to a few kilobytes.
        std::vector<std::uint32_t> argb;
        argb.reserve(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            const std::uint32_t r = std::uint32_t(40 + (i * 37) % 160), g = std::uint32_t(60 + 120 * y / height),
                                b = std::uint32_t(200 - (i * 23) % 120);
            argb.insert(argb.end(), std::size_t(width), 0xFF000000u | r << 16 | g << 8 | b);
        }
        tools::SceneSlide slide;
        slide.layer.background = link;
        scene.slides.push_back(std::move(slide));
        scene.resources.images.push_back(
            {link, {{0, u"", test_support::PixelsPng(width, height, argb), name}}});
    }
    return {std::to_string(count) + "-picture-slides-" + std::to_string(width) + "x" +
                std::to_string(height),
            tools::WriteScene(scene)};
}

HostileScene PictureObjects(int count, int side) {
    std::vector<tools::ObjectWriter> objects;
    std::vector<tools::SceneLinkFiles> pictures;
    for (int i = 0; i < count; ++i) {
        const std::u16string name = u"spark-" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                    std::u16string(1, char16_t(u'a' + i / 26 % 26)) + u".png";
        const tools::SceneLink link{u"C:\\Scenes\\Heavy\\" + name, 0x01D9A3C41E2B8000 + i};
        so::SparkStream stream = so::BuiltInSparkStream(i % 2 != 0, 1000);
        stream.block.pictures = {{link.path, link.stamp}};
        objects.push_back(so::ParticlePath(stream.path, stream.block));
        pictures.push_back(
            {link, {{0, u"", test_support::SolidPng(side, std::uint8_t(40 + i % 200), 200, 255), name}}});
    }
    tools::SceneDescription scene = SkyDescription(1, {}, std::move(objects));
    scene.resources.images.insert(scene.resources.images.end(), pictures.begin(), pictures.end());
    return {std::to_string(count) + "-paths-of-own-pictures-" + std::to_string(side),
            tools::WriteScene(scene)};
}

std::vector<std::uint8_t> SkyScene(std::vector<tools::ObjectWriter> objects) {
    return SkySlides(1, {}, std::move(objects));
}

std::vector<std::uint8_t> SkySlides(int count, const std::vector<tools::ObjectWriter>& layers,
                                    std::vector<tools::ObjectWriter> objects) {
    return tools::WriteScene(SkyDescription(count, layers, std::move(objects)));
}

namespace {

so::ParticleBlockFields SoftDots(std::uint32_t size) {
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", 271}};
    block.size = size;
    return block;
}

// A tree at the i-th of a 5 x 4 grid of places over the lower two thirds of the picture (the
// top stays clear: the program's test sees the layer's picture there).
tools::ObjectWriter GridTree(int i, int levels) {
    return NestedTree(levels, {}, float(128 + (i % 5) * 192), float(256 + (i / 5 % 4) * 144));
}

// A firefly swarm whose tracer has the highest stored rate and life (both 2^32 - 1).
tools::ObjectWriter TracingFireflies(int i) {
    so::TracerFields trail;
    trail.block = SoftDots(4);
    trail.rateRaw = 0xFFFFFFFFu;
    trail.lifeRaw = 0xFFFFFFFFu;
    trail.radiusRaw = 100;
    trail.spreadRaw = 50;
    so::BrownAnimationFields swarm;
    // Over the lower two thirds of the picture (the top stays clear).
    const float x = float((i * 97) % 900), y = float(224 + (i * 61) % 416);
    swarm.area = so::RectQuad(x, y, 128, 128);
    return so::Firefly(trail, swarm, SoftDots(10));
}

// The built-in scene's ray of light with a count of 2^32 - 1 beams, falling onto the lower
// half of the picture (the top stays clear).
tools::ObjectWriter CountlessRays(int i) {
    so::RayOfLightRecord r = so::BuiltInRayOfLight();
    const float dx = float((i * 37) % 600);
    r.ray.area = so::QuadFields{
        {{240 + dx, 240, 0}, {120 + dx, 736, 0}, {344 + dx, 240, 0}, {480 + dx, 736, 0}}};
    r.ray.count = 0xFFFFFFFFu;
    return so::RayOfLight(r.ray, r.block);
}

}  // namespace

std::vector<std::uint8_t> PlainScene() { return Scene({}); }

std::vector<std::uint8_t> PlainSkyScene() { return SkyScene({}); }

HostileScene NestedStems(int levels) {
    return {"stems-" + std::to_string(levels), Scene({NestedTree(levels)})};
}

HostileScene HugeTreeEmission() {
    so::EmitterFields emitter;
    emitter.count = 0x7FFFFFFFu;
    return {"tree-emission-2^31", Scene({NestedTree(1, emitter)})};
}

HostileScene RainAtHighestRate() {
    so::RainOnGlassFields rain;
    rain.rateRaw = 0xFFFFFFFFu;
    rain.area = so::RectQuad(0, 0, 1024, 768);
    rain.slideAccelerationRaw = 120;
    return {"rain-highest-rate", Scene({so::RainOnGlass(rain, SoftDots(12))})};
}

HostileScene ManyParticlePaths(int count) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) {
        // 20 a second, slow enough that each pre-warms a minute of its path.
        so::ParticlePathFields path;
        const float y = float(20 + (i * 7) % 720);
        path.points = {{0, y, 0}, {1000, 760 - y, 0}};
        path.rateRaw = 100;
        path.speedRaw = 17;
        objects.push_back(so::ParticlePath(path, SoftDots(6)));
    }
    return {"particle-paths-" + std::to_string(count), Scene(std::move(objects))};
}

// One of the built-in scene's spark streams at the stored rate.
tools::ObjectWriter BuiltInPath(bool right, std::uint32_t rateRaw) {
    const so::SparkStream stream = so::BuiltInSparkStream(right, rateRaw);
    return so::ParticlePath(stream.path, stream.block);
}

HostileScene BuiltInPaths(int count, std::uint32_t rateRaw) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) objects.push_back(BuiltInPath(i % 2 != 0, rateRaw));
    const std::string rate = rateRaw == 0xFFFFFFFFu ? "highest" : std::to_string(rateRaw);
    return {"built-in-paths-" + std::to_string(count) + "-rate-" + rate,
            SkyScene(std::move(objects))};
}

HostileScene HugeSparkPaths(int count) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) {
        so::SparkStream stream = so::BuiltInSparkStream(i % 2 != 0, 0xFFFFFFFFu);
        stream.block.size = 0xFFFFFFFFu;
        objects.push_back(so::ParticlePath(stream.path, stream.block));
    }
    return {"huge-spark-paths-" + std::to_string(count), SkyScene(std::move(objects))};
}

HostileScene ManyTrees(int count, int levels) {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < count; ++i) objects.push_back(GridTree(i, levels));
    return {"trees-" + std::to_string(count) + "-of-" + std::to_string(levels) + "-stems",
            SkyScene(std::move(objects))};
}

HostileScene HeavyMix() {
    std::vector<tools::ObjectWriter> objects;
    for (int i = 0; i < 100; ++i) objects.push_back(BuiltInPath(i % 2 != 0, 0xFFFFFFFFu));
    for (int i = 0; i < 10; ++i) objects.push_back(GridTree(2 * i, 6));
    for (int i = 0; i < 100; ++i) objects.push_back(TracingFireflies(i));
    for (int i = 0; i < 50; ++i) objects.push_back(CountlessRays(i));
    return {"mix-paths-trees-fireflies-rays", SkyScene(std::move(objects))};
}

std::vector<HostileScene> AllScenes() {
    return {NestedStems(6),      NestedStems(8),    NestedStems(12),    RainAtHighestRate(),
            PaintedAirBrush(),   HugeTreeEmission(), ManyParticlePaths(), RadialRaysOfHighestCount()};
}

}  // namespace hostile_scenes
