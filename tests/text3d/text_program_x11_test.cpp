// The program on an X server (run under xvfb-run) playing scenes with each text and 3D object
// class, written by the scene writer: each screenshot of its test window is compared with the
// same scene without the object (it appears), and two screenshots a second apart with each
// other (it moves).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/SceneRunner.h"
#include "tools/SceneWriter.h"
#include "tools/scene_objects/text3d.h"

namespace {

using namespace test_support;
namespace tx = tools::text3d;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The GUIDs the 2D text's pictures are kept under.
const std::u16string PictureLinks[3] = {u"{7D2E4A10-0B1C-4D2E-8F30-415263748501}",
                                        u"{7D2E4A10-0B1C-4D2E-8F30-415263748502}",
                                        u"{7D2E4A10-0B1C-4D2E-8F30-415263748503}"};

// A 2D text with the pictures the build draws for the built-in title (448 x 88), sliding in
// from the left over two seconds.
tools::SceneDescription Text2DScene() {
    tx::Text2D t;
    t.left = 16, t.top = 40, t.right = 464, t.bottom = 128;
    t.shadow = {1, 0, 60, 3};
    t.shadowDirection = 311;
    for (const std::u16string& link : PictureLinks) t.pictures.push_back({link, 0});
    t.fadeInMode = 2;
    t.ownTimeLine = {true, 0, 0, 1000, 1000, 200, 100};
    t.object.timingMode = 1;
    t.object.timeLine = t.ownTimeLine;
    t.text.colour = 0x0080E0FF;
    tools::SceneDescription scene =
        tools::OneSlide({[t](tools::ArchiveWriter& w) { tx::Write2DText(w, t); }});
    const char* kinds[3] = {"mask", "effect", "background"};
    for (int i = 0; i < 3; ++i)
        scene.resources.guidImages.push_back(
            {PictureLinks[i], u"", true,
             ReadFile(std::string(VX_TEXT_PICTURES) + "/title-" + kinds[i] + ".png"), u"p.png"});
    return scene;
}

// A 3D text of six box letters, 24 units high, at the scene's centre, turning about y.
tools::SceneDescription Text3DScene() {
    tx::Text3D t;
    t.x = 128, t.y = 128;
    t.bounds = {0, 0, 6, 1.2f};
    for (int i = 0; i < 6; ++i) t.letters.push_back({float(i), 0, float(i) + 0.8f, 1.2f});
    t.mesh = tx::LetterBoxes(t.letters, 0.3f);
    t.text.height = 24;
    t.text.colour = 0x0030A0FF;
    t.ambient = 80;
    t.axis = 1;
    t.motionMode = 1;
    t.motionSpeedRaw = 2000;  // 20 degrees a second
    return tools::OneSlide({[t](tools::ArchiveWriter& w) { tx::Write3DText(w, t); }});
}

// Twelve textured squares streaming to the right.
tools::SceneDescription Objects3DScene() {
    const std::string square = R"(xof 0303txt 0032
Mesh { 4; -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;; 2; 3;0,1,2;, 3;0,2,3;;
 MeshNormals { 4; 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;, 0.0;0.0;-1.0;; 2; 3;0,1,2;, 3;0,2,3;; }
 MeshTextureCoords { 4; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;; } })";
    auto writer = [square](tools::ArchiveWriter& w) {
        w.Header("VX_3D_in_2D_array_Constructor", 1).WString(u"leaves").UInt(12);
        w.EmbeddedFile(0, u"", std::vector<std::uint8_t>(square.begin(), square.end()), u"sq.x");
        w.EmbeddedFile(2, u"common_res.dll", {}, u"");
        w.UInt(40).UInt(20).UInt(20).UInt(0).UInt(100).UInt(0);
        tx::WriteSceneObject(w, {});
    };
    return tools::OneSlide({writer});
}

TEST(TextsOnX, EachObjectAppearsAndMoves) {
    PlayOptions options;
    options.times = {0.5, 1.5};
    const std::vector<Picture> plain = PlayOnX("text-plain", tools::WriteScene(tools::OneSlide({})), options);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_FALSE(plain[0].Empty()) << "run under xvfb-run with xwd and convert";
    struct Case {
        const char* name;
        tools::SceneDescription scene;
        Region where;  // where the object shows in the window
        int least;     // pixels that differ from the plain scene, at least
    };
    const Case cases[] = {
        {"text-2d", Text2DScene(), Rows(0.1, 0.4), 800},
        {"text-3d", Text3DScene(), Rows(0.35, 0.65), 800},
        {"objects-3d", Objects3DScene(), Whole, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Picture> shots = PlayOnX(c.name, tools::WriteScene(c.scene), options);
        ASSERT_EQ(shots.size(), 2u);
        ASSERT_FALSE(shots[0].Empty() || shots[1].Empty());
        EXPECT_GT(Moved(shots[0], plain[0], c.where), c.least) << "it appears";
        EXPECT_GT(Moved(shots[1], plain[1], c.where), c.least) << "it stays";
        EXPECT_GT(Moved(shots[1], shots[0], c.where), c.least / 4) << "it moves";
        // Beside where it shows, the scene is as it was.
        if (c.where.y0 > 0) {
            EXPECT_LT(Moved(shots[1], plain[1], Rows(0.85, 1.0)), 20) << "below it";
        }
    }
}

}  // namespace
