// vxscenegen: writes the player's built-in scene archive through the scene writer: a slide
// show of one slide whose layer shows a background picture with a ray of light, two particle
// paths, three fans of light rays turning over it, two flows of sprites and two 2D texts; a
// playlist of one embedded music track; and the document resource manager that carries the
// pictures' bytes.
//
//   vxscenegen <out.lrx> <background picture> <music track> <text picture folder>
//
// The pictures and the track are made at build time (vximagegen, vxtextgen with Pango and
// Cairo, sox and lame); the same inputs always give the same bytes. The folder holds
// title-{mask,effect,background}.png and subtitle-{mask,effect,background}.png.
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/SceneWriter.h"
#include "tools/scene_objects/generators.h"
#include "tools/scene_objects/particle_controls.h"
#include "tools/scene_objects/text3d.h"
#include "tools/scene_objects/sprites.h"

namespace {

// Where the scene's author kept the picture and the track; the player never reads these paths
// while the archive carries the bytes.
constexpr char16_t BackgroundPath[] = u"C:\\Lumen Reel\\Scenes\\Reel\\sky.png";
constexpr std::int64_t BackgroundStamp = 0x01D9A3C41E2B7000;  // the file's time stamp
constexpr char16_t TrackName[] = u"Reel theme";
constexpr char16_t TrackPath[] = u"C:\\Lumen Reel\\Music\\reel-theme.mp3";

// The scene is its background picture's 1024 x 576 pixels (16:9). Fill shows all of it at
// 16:9 and cuts the rest: the sides on narrower screens (5:4 shows x 152 to 872) and the top
// and bottom on wider ones (21:9 shows y 72 to 504). The texts lie inside what every screen
// shape from 5:4 to 21:9 shows; the middle column is kept clear of the texts at its top and
// foot, where the sky and the ground show.
constexpr float SceneWidth = 1024;

// The three radial-ray fans: 15 seeded rays each, lengths 439, 439 and 457, turning at raw
// speeds 9, 9 and 10, common_res.dll's ray image through its generator effect, added to the
// picture in pale light from the two top corners and from behind the far hills on the right.
void AddRayFans(tools::SceneSlide& slide) {
    namespace so = tools::scene_objects;
    const std::uint32_t lengths[] = {439, 439, 457};
    const std::uint32_t speeds[] = {9, 9, 10};
    const std::array<float, 3> centres[] = {{0, 0, 0}, {SceneWidth, 0, 0}, {848, 400, 0}};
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

namespace so = tools::scene_objects;

// The ray of light falling from the top of the picture.
tools::ObjectWriter RayOfLight() {
    const so::RayOfLightRecord r = so::BuiltInRayOfLight();
    return so::RayOfLight(r.ray, r.block);
}

// One of the two spark streams, at the scene's own rate.
tools::ObjectWriter ParticlePath(bool right) {
    const so::SparkStream stream = so::BuiltInSparkStream(right);
    return so::ParticlePath(stream.path, stream.block);
}

// The pictures of one text as the files vxtextgen drew, each kept in the document under the
// GUID text its link names.
struct TextPictures {
    std::vector<std::uint8_t> files[3];  // mask, effect, background
};

// A built-in 2D text: effect 232, its three pictures by GUID, a black shadow (transparency
// 80, 3 texels towards 311 degrees), colour fill with the fill picture 297 named, fill scale
// and speed 1, its own random time line and the timing's random mode. Both fades are by alpha
// (mode 1): the text, with the panel its effect picture carries, fades in over its time line's
// fade-in and out over its fade-out, and is wholly gone while hidden.
tools::ObjectWriter BuiltInText(const std::u16string& name, const GUID& id,
                                const std::u16string (&links)[3], float left, float top,
                                float right, float bottom, const std::u16string& text,
                                std::uint32_t colour, std::uint32_t hiddenLow) {
    namespace tx = tools::text3d;
    tx::Text2D t;
    t.left = left, t.top = top, t.right = right, t.bottom = bottom;
    t.shadow = {1, 0x00000000, 80, 3};
    t.shadowDirection = 311;
    for (const std::u16string& link : links) t.pictures.push_back({link, 0});
    t.fillMode = 0;
    t.fillPictures = {{u"common_res.dll", 297}};
    t.fillScaleRaw = 100;
    t.speedRaw = 100;
    t.fadeInMode = t.fadeOutMode = 1;
    // Shown for 12 to 16 s, hidden for a moment between, with fades of 1.5 s.
    t.ownTimeLine = {true, hiddenLow, hiddenLow + 100, 1200, 1600, 150, 150};
    t.text.text = text;
    t.text.face = u"DejaVu Sans";
    t.text.colour = colour;
    t.text.verticalAlignment = t.text.horizontalAlignment = 1;
    t.object.name = name;
    t.object.id = id;
    t.object.timingMode = 1;
    t.object.timeLine = t.ownTimeLine;
    return [t](tools::ArchiveWriter& w) { tx::Write2DText(w, t); };
}

// One slide of mode 0 on a plain 2D light layer whose only field is its background link, with
// the ray of light, the two particle paths, the three ray fans, the two flows, the title and
// the subtitle;
// one track at full volume; the background's picture in the
// image-link table and the texts' pictures in the GUID-image table.
tools::SceneDescription BuiltInScene(std::vector<std::uint8_t> picture,
                                     std::vector<std::uint8_t> track, TextPictures title,
                                     TextPictures subtitle) {
    const tools::SceneLink background{BackgroundPath, BackgroundStamp};
    const std::u16string titleLinks[3] = {u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0A01}",
                                          u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0A02}",
                                          u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0A03}"};
    const std::u16string subtitleLinks[3] = {u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0B01}",
                                             u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0B02}",
                                             u"{5B1C0A27-3E6D-4F80-9A11-2C7D4E8F0B03}"};
    tools::SceneSlide slide;
    slide.mode = 0;
    slide.layer.background = background;
    // The two streams rise from the lower corners towards the middle under the subtitle, one
    // ice blue, one amber; their swing fades out before their ends.
    slide.objects = {RayOfLight(), ParticlePath(false), ParticlePath(true)};
    AddRayFans(slide);
    for (const tools::sprites::FlowFields& flow : tools::sprites::BuiltInFlows())
        slide.objects.push_back(
            [flow](tools::ArchiveWriter& w) { tools::sprites::WriteFlow(w, flow); });
    // The title (448 x 88) and under it the subtitle (256 x 40), centred in the upper sky;
    // their pictures are drawn at the size of their quads (one texel per scene unit).
    const float titleW = 448, titleH = 88, subtitleW = 256, subtitleH = 40, titleTop = 100;
    const float left = (SceneWidth - titleW) / 2, subtitleLeft = (SceneWidth - subtitleW) / 2;
    const float subtitleTop = titleTop + titleH + 8;
    slide.objects.push_back(BuiltInText(u"Title", GUID{0x5B1C0A27, 0x3E6D, 0x4F80, {0x9A, 0x11, 0x2C, 0x7D, 0x4E, 0x8F, 0x0A, 0x10}},
                                        titleLinks, left, titleTop, left + titleW,
                                        titleTop + titleH, u"Lumen Reel", 0x0080E0FF, 100));
    slide.objects.push_back(BuiltInText(u"Subtitle", GUID{0x5B1C0A27, 0x3E6D, 0x4F80, {0x9A, 0x11, 0x2C, 0x7D, 0x4E, 0x8F, 0x0B, 0x10}},
                                        subtitleLinks, subtitleLeft, subtitleTop,
                                        subtitleLeft + subtitleW, subtitleTop + subtitleH,
                                        u"light in motion", 0x00FFFFFF, 150));
    tools::SceneDescription scene;
    scene.slides.push_back(std::move(slide));
    scene.playlist.push_back({TrackName, std::move(track), TrackPath, 100});
    scene.resources.images.push_back({background, {{0, u"", std::move(picture), u"sky.png"}}});
    // The texts' pictures are kept under the GUIDs their links name.
    const char16_t* fileNames[3] = {u"mask.png", u"effect.png", u"background.png"};
    for (int i = 0; i < 3; ++i) {
        scene.resources.guidImages.push_back(
            {titleLinks[i], u"", true, std::move(title.files[i]), fileNames[i]});
        scene.resources.guidImages.push_back(
            {subtitleLinks[i], u"", true, std::move(subtitle.files[i]), fileNames[i]});
    }
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: vxscenegen <out.lrx> <background picture> <music track> "
                     "<text picture folder>\n");
        return 2;
    }
    std::vector<std::uint8_t> picture, track;
    if (!ReadFile(argv[2], picture) || !ReadFile(argv[3], track)) {
        std::fprintf(stderr, "vxscenegen: cannot read %s or %s\n", argv[2], argv[3]);
        return 1;
    }
    TextPictures title, subtitle;
    const char* kinds[3] = {"mask", "effect", "background"};
    for (int i = 0; i < 3; ++i) {
        const std::string folder = argv[4];
        const std::string a = folder + "/title-" + kinds[i] + ".png";
        const std::string b = folder + "/subtitle-" + kinds[i] + ".png";
        if (!ReadFile(a.c_str(), title.files[i]) || !ReadFile(b.c_str(), subtitle.files[i])) {
            std::fprintf(stderr, "vxscenegen: cannot read %s or %s\n", a.c_str(), b.c_str());
            return 1;
        }
    }
    const std::vector<std::uint8_t> scene = tools::WriteScene(BuiltInScene(
        std::move(picture), std::move(track), std::move(title), std::move(subtitle)));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(scene.data()), std::streamsize(scene.size()));
    return out.good() ? 0 : 1;
}
