// vxscenegen: writes the player's built-in scene archive through the scene writer: a slide
// show of one slide whose layer shows a background picture with three fans of light rays
// turning over it, a playlist of one embedded music track, and the document resource manager
// that carries the picture's bytes.
//
//   vxscenegen <out.lrx> <background picture> <music track>
//
// The picture and the track are made at build time (vximagegen, sox and lame); the same
// inputs always give the same bytes.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/generators.h"

namespace {

// Where the scene's author kept the picture and the track; the player never reads these paths
// while the archive carries the bytes.
constexpr char16_t BackgroundPath[] = u"C:\\Lumen Reel\\Scenes\\Reel\\sky.png";
constexpr std::int64_t BackgroundStamp = 0x01D9A3C41E2B7000;  // the file's time stamp
constexpr char16_t TrackName[] = u"Reel theme";
constexpr char16_t TrackPath[] = u"C:\\Lumen Reel\\Music\\reel-theme.mp3";

// The three radial-ray fans: 15 seeded rays each, lengths 439, 439 and 457, turning at raw
// speeds 9, 9 and 10, common_res.dll's ray image through its generator effect, added to the
// picture in pale light from the two top corners and the left of the sky.
void AddRayFans(tools::SceneSlide& slide) {
    namespace so = tools::scene_objects;
    const std::uint32_t lengths[] = {439, 439, 457};
    const std::uint32_t speeds[] = {9, 9, 10};
    const std::array<float, 3> centres[] = {{0, 0, 0}, {256, 0, 0}, {64, 120, 0}};
    const std::int32_t colours[] = {0x00FFD8A0, 0x00FFE0B0, 0x00F0D0A0};
    for (int i = 0; i < 3; ++i) {
        so::RadialRaysFields f;
        f.length = lengths[i];
        f.width = 33;
        f.count = 15;
        f.textureIndex = 0;
        f.random = 1;
        f.seed = 0;
        f.jitterRaw = 50;
        f.speedRaw = speeds[i];
        f.rotationMode = 0;
        f.fadeDepthRaw = 50;
        f.swingRaw = 50;
        f.position = centres[i];
        f.generator.textures = {{u"common_res.dll", 261}};
        f.generator.effect = {u"common_res.dll", 260};
        f.generator.firstColour = colours[i];
        f.generator.firstTransparencyRaw = 70;
        f.generator.blendMode = 3;
        const std::u16string name = u"Rays " + std::u16string(1, char16_t(u'1' + i));
        const GUID id{0x5A700000u + std::uint32_t(i), 0x11, 0x22, {0, 1, 2, 3, 4, 5, 6, 7}};
        slide.objects.push_back([f, name, id](tools::ArchiveWriter& w) {
            so::RadialRays(w, f, [&](tools::ArchiveWriter& out) { so::ObjectSection(out, name, id); });
        });
    }
}

bool ReadFile(const char* path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !out.empty();
}

// One slide of mode 0 on a plain 2D light layer whose only field is its background link, no
// objects; one track at full volume; the background's picture in the image-link table.
tools::SceneDescription BuiltInScene(std::vector<std::uint8_t> picture,
                                     std::vector<std::uint8_t> track) {
    const tools::SceneLink background{BackgroundPath, BackgroundStamp};
    tools::SceneSlide slide;
    slide.mode = 0;
    slide.layer.background = background;
    AddRayFans(slide);
    tools::SceneDescription scene;
    scene.slides.push_back(std::move(slide));
    scene.playlist.push_back({TrackName, std::move(track), TrackPath, 100});
    scene.resources.images.push_back({background, {{0, u"", std::move(picture), u"sky.png"}}});
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: vxscenegen <out.lrx> <background picture> <music track>\n");
        return 2;
    }
    std::vector<std::uint8_t> picture, track;
    if (!ReadFile(argv[2], picture) || !ReadFile(argv[3], track)) {
        std::fprintf(stderr, "vxscenegen: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    const std::vector<std::uint8_t> scene =
        tools::WriteScene(BuiltInScene(std::move(picture), std::move(track)));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
    return out.good() ? 0 : 1;
}
