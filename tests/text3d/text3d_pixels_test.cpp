// What the 3D text draws through the real device: its letters lit by the one directional
// light with the material of the font colour, nearest faces kept by the depth test, turned by
// its motion; the frame read back from the back buffer.
#include <gtest/gtest.h>

#include "tests/support/PixelFixture.h"
#include "tests/text3d/text_support.h"
#include "text3d/KVI_3DTex.h"

using namespace test_support;
using tools::ArchiveWriter;
namespace tx = tools::text3d;

namespace {

class Text3DPixels : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer();
    }

    // A 16-unit-high text at (32, 24) of one or two square letters, grey, with ambient 64.
    static tx::Text3D Square() {
        tx::Text3D t;
        t.x = 32, t.y = 24;
        t.depthRaw = 25;
        t.ambient = 64;
        t.bounds = {0, 0, 1, 1};
        t.letters = {{0, 0, 1, 1}};
        t.mesh = tx::LetterBoxes(t.letters, 0.1f);
        t.text.height = 16;
        t.text.colour = 0x00808080;
        return t;
    }

    KVI_3DTex& Add(ObjectList& list, const tx::Text3D& t) {
        ArchiveWriter w;
        tx::Write3DText(w, t);
        auto loaded = text_test::ReadAs<KVI_3DTex>(w.Data());
        EXPECT_TRUE(loaded && loaded->mesh) << "the text's mesh was not made";
        KVI_RenderObj* object = loaded->CreateRenderObject();
        list.push_back(VX_SafePtr<KVI_RenderObj>(object));
        return static_cast<KVI_3DTex&>(*static_cast<KVI_TextObj*>(object)->Text());
    }

    std::vector<D3DCOLOR> Frame(ObjectList& list, float t = 0.1f) {
        for (auto& o : list) o->Update(t);
        DrawFrame(list);
        return BackBuffer();
    }
    std::vector<D3DCOLOR> Plain() {
        ObjectList none;
        return Frame(none);
    }

    static D3DCOLOR Grey(int v) { return 0xFF000000u | D3DCOLOR(v) * 0x010101u; }
};

// Front faces: material 0.5 x (ambient 0.25 + the light head-on) = 0.625; faces turned away
// from the light get the ambient part alone.
constexpr int Lit = 160;
constexpr int Unlit = 32;

TEST_F(Text3DPixels, LettersAreLitAndTheNearestFacesKept) {
    const std::vector<D3DCOLOR> plain = Plain();
    ObjectList list;
    Add(list, Square());
    const std::vector<D3DCOLOR> px = Frame(list);
    // The letter covers x 24..39 and y 16..31; the faces behind it come last in its subset.
    for (auto [x, y] : {std::pair{32u, 24u}, {26u, 18u}, {38u, 30u}})
        EXPECT_TRUE(ColorNear(At(px, x, y), Grey(Lit), 3)) << x << "," << y;
    for (auto [x, y] : {std::pair{20u, 24u}, {44u, 24u}, {32u, 12u}, {32u, 35u}})
        EXPECT_TRUE(ColorNear(At(px, x, y), At(plain, x, y), 1)) << x << "," << y;

    // The light from the side (angle A 0: along x) leaves the front faces with the ambient.
    tx::Text3D side = Square();
    side.lightA = 0;
    ObjectList sideList;
    Add(sideList, side);
    EXPECT_TRUE(ColorNear(At(Frame(sideList), 32, 24), Grey(Unlit), 3));
}

TEST_F(Text3DPixels, OnlyLettersWithSubsetsDrawAndEachFollowsItsMatrix) {
    const std::vector<D3DCOLOR> plain = Plain();
    tx::Text3D t = Square();
    t.bounds = {0, 0, 2, 1};
    t.letters = {{0, 0, 0.75f, 1}, {1.25f, 0, 2, 1}};
    t.mesh = tx::LetterBoxes(t.letters, 0.1f);
    t.letters.push_back({2, 0, 3, 1});  // a third letter without faces in the mesh
    // Letter mode 1 continuous, amplitude 50: at phase 0.5 a letter is raised by half the
    // bounds' height (mesh units, so 8 pixels upwards on the screen after the mirror).
    t.letterMode = 1;
    t.letterAmplitude = 50;
    t.letterDelayRaw = 500;  // the second letter half a cycle behind: at rest
    ObjectList list;
    Add(list, t);
    std::vector<D3DCOLOR> px;
    for (int i = 1; i <= 5; ++i) px = Frame(list, 0.1f * float(i));
    // The bounds are 32 x 16 pixels centred on (32, 24): letter 0 at x 16..27, raised to
    // y 8..23; letter 1 at x 36..47, y 16..31.
    EXPECT_TRUE(ColorNear(At(px, 21, 10), Grey(Lit), 3));
    EXPECT_TRUE(ColorNear(At(px, 21, 28), At(plain, 21, 28), 1));
    EXPECT_TRUE(ColorNear(At(px, 41, 28), Grey(Lit), 3));
    EXPECT_TRUE(ColorNear(At(px, 41, 12), At(plain, 41, 12), 1));
    EXPECT_TRUE(ColorNear(At(px, 31, 24), At(plain, 31, 24), 1)) << "between the letters";
}

TEST_F(Text3DPixels, TheTurnShowsTheLetterEdgeOn) {
    // A quarter turn about y (mode 1, 90 degrees after 1 s at raw speed 9000) leaves the
    // letter edge-on: almost nothing of it shows.
    tx::Text3D t = Square();
    t.axis = 1;
    t.motionMode = 1;
    t.motionSpeedRaw = 9000;
    ObjectList list;
    Add(list, t);
    const std::vector<D3DCOLOR> plain = Plain();
    std::vector<D3DCOLOR> px = Frame(list, 0.0f);
    EXPECT_TRUE(ColorNear(At(px, 28, 24), Grey(Lit), 3)) << "facing the viewer at first";
    for (int i = 1; i <= 10; ++i) px = Frame(list, 0.1f * float(i));
    int changed = 0;
    for (UINT x = 20; x < 44; ++x) changed += !ColorNear(At(px, x, 24), At(plain, x, 24), 2);
    EXPECT_LE(changed, 3) << "edge-on, the letter is at most its depth wide";
}

}  // namespace
