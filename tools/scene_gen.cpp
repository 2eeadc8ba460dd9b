// vxscenegen: writes the player's built-in scene archive through the scene writer: a slide
// show of one slide whose layer shows a background picture, a playlist of one embedded music
// track, and the document resource manager that carries the picture's bytes.
//
//   vxscenegen <out.lrx> <background picture> <music track>
//
// The picture and the track are made at build time (vximagegen, sox and lame); the same
// inputs always give the same bytes.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/SceneWriter.h"

namespace {

// Where the scene's author kept the picture and the track; the player never reads these paths
// while the archive carries the bytes.
constexpr char16_t BackgroundPath[] = u"C:\\Lumen Reel\\Scenes\\Reel\\sky.png";
constexpr std::int64_t BackgroundStamp = 0x01D9A3C41E2B7000;  // the file's time stamp
constexpr char16_t TrackName[] = u"Reel theme";
constexpr char16_t TrackPath[] = u"C:\\Lumen Reel\\Music\\reel-theme.mp3";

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
