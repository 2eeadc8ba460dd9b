// A frame of a scene with the kinds of objects the built-in scene holds (a full-screen
// picture, a ray of light added to it, three seeded fans of light rays added to it from two
// corners and the side, as the built-in scene's values have them), played headless at fixed
// steps and compared with frames kept from an earlier build of the player: the drawing may be
// rearranged to do less work, but the picture must stay within 2 levels per channel.
//
// The kept frames are in fixtures/scene_frame_<w>x<h>.z (a header of width and height, then
// zlib's deflate of the RGB rows, top to bottom, each byte as its difference from the pixel on
// its left). With VX_WRITE_SCENE_FRAMES=<folder> set, the test writes the
// frames it plays there instead of checking them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/crt_random.h"
#include "tests/support/SceneRunner.h"
#include "tests/support/SolidPng.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/generators.h"
#include "tools/scene_objects/particle_controls.h"

namespace {

using test_support::Picture;
namespace so = tools::scene_objects;

tools::ObjectWriter RayOfLight() {
    so::RayOfLightFields ray;
    ray.area = so::QuadFields{{{30, -8, 0}, {0, 256, 0}, {64, -8, 0}, {56, 256, 0}}};
    so::ParticleBlockFields block;
    block.pictures = {{u"common_res.dll", 272}};
    block.colours = {0x00B0E8FFu};
    block.transparencyRaw = 88;
    block.blendMode = 1;
    return so::RayOfLight(ray, block);
}

// The first two fans lie over each other's area and over the third's, so that a fan drawn
// after another shows whether the shared mask was cleared where it draws.
std::vector<tools::ObjectWriter> RayFans() {
    const std::uint32_t lengths[] = {439, 439, 457};
    const std::uint32_t speeds[] = {9, 9, 10};
    const std::array<float, 3> centres[] = {{0, 0, 0}, {256, 0, 0}, {64, 120, 0}};
    const std::int32_t colours[] = {0x00FFD8A0, 0x00FFE0B0, 0x00F0D0A0};
    std::vector<tools::ObjectWriter> fans;
    for (int i = 0; i < 3; ++i) {
        so::RadialRaysFields f;
        f.length = lengths[i];
        f.width = 33;
        f.count = 15;
        f.speedRaw = speeds[i];
        f.position = centres[i];
        f.generator.textures = {{u"common_res.dll", 261}};
        f.generator.firstColour = colours[i];
        f.generator.firstTransparencyRaw = 70;
        f.generator.blendMode = 3;
        fans.push_back([f](tools::ArchiveWriter& w) { so::RadialRays(w, f); });
    }
    return fans;
}

// One slide of mode 0 over a plain 256 x 256 picture of sky blue (so that the kept frames
// deflate to little more than the light drawn over it).
std::vector<std::uint8_t> Scene() {
    const tools::SceneLink background{u"C:\\Scenes\\sky.png", 0x01D9A3C41E2B7000};
    tools::SceneSlide slide;
    slide.mode = 0;
    slide.layer.background = background;
    slide.objects = {RayOfLight()};
    for (tools::ObjectWriter& fan : RayFans()) slide.objects.push_back(std::move(fan));
    tools::SceneDescription scene;
    scene.slides.push_back(std::move(slide));
    scene.resources.images.push_back(
        {background, {{0, u"", test_support::SolidPng(256, 70, 120, 190), u"sky.png"}}});
    return tools::WriteScene(scene);
}

std::string FixturePath(int w, int h) {
    return std::string(VX_SCENE_FRAME_FIXTURES) + "/scene_frame_" + std::to_string(w) + "x" +
           std::to_string(h) + ".z";
}

// Each byte of a row as the difference from the same channel of the pixel on its left (the
// light's smooth gradients then deflate well), and back.
void ToDifferences(std::vector<std::uint8_t>& rgb, int w) {
    const std::size_t row = std::size_t(w) * 3;
    for (std::size_t start = 0; start < rgb.size(); start += row)
        for (std::size_t i = start + row - 1; i >= start + 3; --i) rgb[i] = std::uint8_t(rgb[i] - rgb[i - 3]);
}
void FromDifferences(std::vector<std::uint8_t>& rgb, int w) {
    const std::size_t row = std::size_t(w) * 3;
    for (std::size_t start = 0; start < rgb.size(); start += row)
        for (std::size_t i = start + 3; i < start + row; ++i) rgb[i] = std::uint8_t(rgb[i] + rgb[i - 3]);
}

// The frames one above the other, as RGB rows.
std::vector<std::uint8_t> Rgb(const std::vector<Picture>& frames) {
    std::vector<std::uint8_t> rgb;
    for (const Picture& p : frames)
        for (std::uint32_t c : p.pixels)
            for (int shift : {16, 8, 0}) rgb.push_back(std::uint8_t(c >> shift));
    return rgb;
}

void Write(const std::string& path, int w, int h, std::vector<std::uint8_t> rgb) {
    ToDifferences(rgb, w);
    uLongf size = compressBound(uLong(rgb.size()));
    std::vector<std::uint8_t> packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, rgb.data(), uLong(rgb.size()), 9), Z_OK);
    std::ofstream out(path, std::ios::binary);
    const std::int32_t header[2] = {w, h};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(size));
}

// The kept frames' RGB bytes, empty when the file is missing or damaged.
std::vector<std::uint8_t> Read(const std::string& path, int w, int h, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::int32_t header[2] = {};
    if (file.size() <= sizeof header) return {};
    std::copy(file.begin(), file.begin() + sizeof header, reinterpret_cast<char*>(header));
    if (header[0] != w || header[1] != h) return {};
    std::vector<std::uint8_t> rgb(bytes);
    uLongf size = uLongf(bytes);
    if (uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(file.data() + sizeof header),
                   uLong(file.size() - sizeof header)) != Z_OK ||
        size != bytes)
        return {};
    FromDifferences(rgb, w);
    return rgb;
}

TEST(SceneFrame, FixedStepFramesKeepTheKeptPicture) {
    struct Case {
        int width, height;
    };
    // The test window's client area: the square scene's middle rows show.
    const Case cases[] = {{test_support::WindowWidth, test_support::WindowHeight}};
    const char* writeTo = std::getenv("VX_WRITE_SCENE_FRAMES");
    for (const Case& c : cases) {
        test_support::PlayOptions options;
        // The monitor; the frame is the test window's client area on it.
        options.width = 640;
        options.height = 480;
        options.times = {3.0};
        options.frameInterval = 0.1;
        // The ray of light's beams take their lives and widths from the process's generator.
        platform::SeedRand(1);
        const std::vector<Picture> frames = test_support::PlayHeadless(Scene(), options);
        ASSERT_EQ(frames.size(), 1u);
        for (const Picture& p : frames) ASSERT_EQ(p.width, c.width);
        const std::vector<std::uint8_t> played = Rgb(frames);
        if (writeTo && *writeTo) {
            Write(std::string(writeTo) + "/scene_frame_" + std::to_string(c.width) + "x" +
                      std::to_string(c.height) + ".z",
                  c.width, c.height, played);
            continue;
        }
        const std::vector<std::uint8_t> kept = Read(FixturePath(c.width, c.height), c.width,
                                                    c.height, played.size());
        ASSERT_EQ(kept.size(), played.size()) << "no kept frames for " << c.width << "x" << c.height;
        int largest = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < played.size(); ++i) {
            const int d = std::abs(int(played[i]) - int(kept[i]));
            if (d > largest) largest = d, at = i;
        }
        const std::size_t pixel = at / 3;
        EXPECT_LE(largest, 2) << c.width << "x" << c.height << ": frame " << pixel / std::size_t(c.width * c.height)
                              << ", pixel (" << pixel % std::size_t(c.width) << ", "
                              << pixel / std::size_t(c.width) % std::size_t(c.height) << ")";
        // The frame shows the light: a good part of it is not the bare sky.
        std::size_t lit = 0;
        for (std::size_t i = 0; i < kept.size(); i += 3)
            if (std::abs(int(kept[i]) - 70) + std::abs(int(kept[i + 1]) - 120) > 40) ++lit;
        EXPECT_GT(lit, kept.size() / 3 / 4);
    }
}

}  // namespace
