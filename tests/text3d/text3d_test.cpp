// The 3D text's archive record with its mesh block checks, and its motion, letter and bend
// matrices, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/text3d/text_support.h"
#include "text3d/KVI_3DTex.h"

using namespace text_test;
using tools::ArchiveWriter;
namespace tx = tools::text3d;

namespace {

tx::Text3D Sample() {
    tx::Text3D t;
    t.x = 320, t.y = 240, t.z = 5;
    t.depthRaw = 50;
    t.ambient = 0x1240;
    t.lightB = 30, t.lightA = 60;
    t.axis = 2, t.motionMode = 3;
    t.motionAmplitudeRaw = 20, t.motionSpeedRaw = 150;
    t.letterMode = 4, t.letterRepeat = 1, t.letterAmplitude = 30;
    t.letterSpeedRaw = 200, t.letterDelayRaw = 250, t.letterPeriodRaw = 10;
    t.letters = {{0, 0, 1, 1}, {1.2f, 0, 2, 1}};
    t.bounds = {0, 0, 2, 1};
    t.mesh = tx::LetterBoxes(t.letters, 0.2f);
    t.bendRaw = 45, t.bendSide = 1;
    t.text.height = 24;
    t.object.name = u"title 3D";
    return t;
}

std::vector<std::uint8_t> Write(const tx::Text3D& t) {
    ArchiveWriter w;
    tx::Write3DText(w, t);
    return w.Data();
}

TEST(Text3DRecord, ReadsEveryFieldInOrder) {
    auto text = ReadAs<KVI_3DTex>(Write(Sample()));
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(text->position.value.x, 320);
    EXPECT_FLOAT_EQ(text->position.value.z, 5);
    EXPECT_FLOAT_EQ(text->depth.Derived(), 50 * 0.004f + 0.001f);
    EXPECT_EQ(text->ambient.value, 0x1240u);
    EXPECT_EQ(text->lightAngleB.value, 30u);
    EXPECT_EQ(text->lightAngleA.value, 60u);
    EXPECT_EQ(text->rotationAxis.value, 2);
    EXPECT_EQ(text->motionMode.value, 3);
    EXPECT_FLOAT_EQ(text->motionAmplitude.Derived(), 20);
    EXPECT_FLOAT_EQ(text->motionSpeed.Derived(), 1.5f);
    EXPECT_EQ(text->letterMode.value, 4);
    EXPECT_EQ(text->letterRepeat.value, 1);
    EXPECT_EQ(text->letterAmplitude.value, 30u);
    EXPECT_FLOAT_EQ(text->letterSpeed.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(text->letterDelay.Derived(), 0.25f);
    EXPECT_FLOAT_EQ(text->letterPeriod.Derived(), 2.0f);
    EXPECT_FLOAT_EQ(text->bounds.Corner(3).x, 2);
    ASSERT_EQ(text->letters.size(), 2u);
    EXPECT_FLOAT_EQ(text->letters[1].Corner(0).x, 1.2f);
    EXPECT_EQ(text->letterMatrices.size(), 2u);
    EXPECT_EQ(text->bendAngle.value, 45u);
    EXPECT_EQ(text->bendSide.value, 1);
    EXPECT_EQ(text->params.font.height.value, 24u);
    EXPECT_EQ(text->name, u"title 3D");
    // No device is current: the block is passed over and no mesh is made.
    EXPECT_FALSE(text->mesh);
}

TEST(Text3DRecord, VersionOneHasNoBend) {
    tx::Text3D t = Sample();
    t.version = 1;
    auto text = ReadAs<KVI_3DTex>(Write(t));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->bendAngle.value, 0u);
    EXPECT_EQ(text->bendSide.value, 0);
    EXPECT_EQ(text->name, u"title 3D");
}

TEST(Text3DMeshBlock, BadBlocksArePassedOverOrFailTheStream) {
    struct Case {
        const char* what;
        std::function<void(tx::MeshBlock&)> change;
        bool makesMesh;  // the block is fit for a mesh
        bool loads;      // the object still loads (the stream stayed in step)
    };
    const Case cases[] = {
        {"as written", [](tx::MeshBlock&) {}, true, true},
        {"32-bit indices as stored", [](tx::MeshBlock& m) { m.options |= 1; }, true, true},
        {"stride not the format's",
         [](tx::MeshBlock& m) {
             m.vertexSize = 28;
             m.vertices.resize(m.vertices.size() / 6 * 7);
         },
         false, true},
        {"unknown format", [](tx::MeshBlock& m) { m.fvf = 0x7FFF0000; }, false, true},
        {"index past the vertices", [](tx::MeshBlock& m) { m.indices[5] = 9999; }, false, true},
        {"32-bit index past 16 bits",
         [](tx::MeshBlock& m) {
             m.options |= 1;
             m.indices[0] = 0x10001;
         },
         false, true},
        {"no faces",
         [](tx::MeshBlock& m) {
             m.indices.clear();
             m.subsets.clear();
         },
         false, true},
        {"negative face count", [](tx::MeshBlock& m) { m.faceCount = -3; }, false, false},
        {"face count beyond the bytes", [](tx::MeshBlock& m) { m.faceCount = 0x7FFFFFFF; }, false,
         false},
        {"vertex count beyond the bytes", [](tx::MeshBlock& m) { m.vertexCount = 0x40000000; },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tx::Text3D t = Sample();
        c.change(t.mesh);
        ArchiveWriter w;
        tx::WriteMeshBlock(w, t.mesh);
        w.WString(u"after");
        MemoryArchive archive(w.Data().data(), w.Data().size());
        TextMeshBlock block;
        EXPECT_EQ(ReadTextMeshBlock(*archive, block), c.makesMesh);
        if (c.loads) {
            EXPECT_EQ(archive->ReadWString(), u"after") << "the stream left its step";
            EXPECT_FALSE(archive->Failed());
        } else {
            EXPECT_TRUE(archive->Failed());
        }
        if (c.makesMesh) {
            EXPECT_EQ(block.indices.size(), t.mesh.indices.size());
            EXPECT_EQ(block.indices[7], t.mesh.indices[7]);
        }
        auto text = ReadAs<KVI_3DTex>(Write(t));
        EXPECT_EQ(bool(text), c.loads);
        if (text) { EXPECT_EQ(text->name, u"title 3D"); }
    }
}

// The translation part and a transformed point of a matrix.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, D3DXVECTOR3 p) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

void ExpectNear(D3DXVECTOR3 a, D3DXVECTOR3 b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Text3DMotion, TheBoundsCentreLandsOnThePositionMirrored) {
    KVI_3DTex text;
    text.params.font.height.value = 10;
    text.position.value = {100, 50, 3};
    text.bounds.SetRect(4, 2, D3DXVECTOR3(3, 1, 0));  // x 1..5, y 0..2
    text.Update(0.1f);
    ExpectNear(Apply(text.textMatrix, {3, 1, 0}), {100, 50, 3});
    // y and z are mirrored, scaled by the font height.
    ExpectNear(Apply(text.textMatrix, {5, 2, -1}), {120, 40, 13});
}

TEST(Text3DMotion, ModesTurnSwingAndPulseAboutTheCentre) {
    struct Case {
        int mode;
        unsigned speedRaw;
        D3DXVECTOR3 corner;  // where the bounds' corner (1, 0, -depth/2) lands after 1 s
    };
    // Speed 10 per second for 1 s: total 10 (degrees for the turns, sin(1) for swing and pulse);
    // a turn by a positive angle about z takes x towards y.
    const float swing = std::sin(1.0f) * 30.0f * 3.1415927f / 180.0f;
    const float pulse = std::sin(1.0f) * 30.0f * 0.01f + 1.0f;
    const float turn = 10.0f * 3.1415927f / 180.0f;
    const Case cases[] = {
        {1, 1000, {std::cos(turn), std::sin(turn), 0}},
        {2, 1000, {std::cos(turn), -std::sin(turn), 0}},
        {3, 1000, {std::cos(swing), std::sin(swing), 0}},
        {4, 1000, {pulse, 0, 0}},
        {1, 0, {1, 0, 0}},  // no speed: no turn
        {4, 0, {1, 0, 0}},  // no speed: scaled by 1
        {9, 1000, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " speed " << c.speedRaw);
        KVI_3DTex text;
        text.params.font.height.value = 1;
        text.bounds.SetRect(2, 2, D3DXVECTOR3(0, 0, 0));
        text.rotationAxis.value = 2;  // about z
        text.motionMode.value = c.mode;
        text.motionAmplitude.SetValue(30u);
        text.motionSpeed.SetValue(c.speedRaw);
        for (int i = 1; i <= 10; ++i) text.Update(0.1f * float(i));
        const float z = text.depth.Derived() * 0.5f;
        // The corner (1, 0) of the mirrored text, about its centre at the origin.
        D3DXVECTOR3 got = Apply(text.textMatrix, {1, 0, -text.depth.Derived() * 0.5f});
        ExpectNear(got, {c.corner.x, c.corner.y, z});
    }
    // An axis outside x, y and z leaves the text unturned.
    KVI_3DTex text;
    text.params.font.height.value = 1;
    text.rotationAxis.value = 7;
    text.motionMode.value = 1;
    text.motionSpeed.SetValue(1000u);
    text.Update(0.1f);
    text.Update(0.2f);
    ExpectNear(Apply(text.textMatrix, {1, 0, 0}), {1, 0, 0});
}

TEST(Text3DLetters, AnimationValuesFollowTheLetterClock) {
    // Letter mode 1 raises a letter by Hq x 0.01 x A x (1 - a^2): at phase 0.5 (a = 0) fully.
    struct Case {
        int repeat;
        unsigned periodRaw, speedRaw, delayRaw;
        float t;
        int letter;
        float raise;  // in bounds heights x 0.01 x A
    };
    const Case cases[] = {
        {0, 0, 100, 0, 0.5f, 0, 1.0f},      // continuous, phase 0.5
        {0, 0, 100, 0, 0.25f, 0, 0.75f},    // phase 0.25: a = 0.5
        {0, 0, 100, 250, 0.5f, 1, 0.75f},   // the next letter a quarter behind: d = 0.25
        {0, 0, 100, 750, 0.5f, 1, -1.25f},  // d = -0.25: phase -0.25, a = 1.5, below rest
        {1, 10, 100, 0, 1.5f, 0, 0.0f},     // e = 2, d = 1.5 > 1: at rest
        {1, 10, 100, 0, 2.5f, 0, 1.0f},     // e = 2, d = 0.5
        {1, 0, 100, 0, 0.5f, 0, 0.0f},      // e = 0: at rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "repeat " << c.repeat << " t " << c.t << " letter "
                                          << c.letter);
        KVI_3DTex text;
        text.params.font.height.value = 1;
        text.bounds.SetRect(2, 1, D3DXVECTOR3(1, 0.5f, 0));
        text.letters.resize(2);
        text.letters[0].SetRect(1, 1, D3DXVECTOR3(0.5f, 0.5f, 0));
        text.letters[1].SetRect(1, 1, D3DXVECTOR3(1.5f, 0.5f, 0));
        text.letterMode.value = 1;
        text.letterAmplitude.value = 40;
        text.letterRepeat.value = c.repeat;
        text.letterPeriod.SetValue(c.periodRaw);
        text.letterSpeed.SetValue(c.speedRaw);
        text.letterDelay.SetValue(c.delayRaw);
        for (float t = 0.0f; t < c.t - 1e-4f;) {
            t = std::min(c.t, t + 0.1f);
            text.Update(t);
        }
        const D3DXMATRIX& m = text.letterMatrices[std::size_t(c.letter)];
        EXPECT_NEAR(m._42, 1.0f * 0.01f * 40.0f * c.raise, 1e-4f);
    }
}

TEST(Text3DLetters, BendPlacesLettersOnAnArc) {
    KVI_3DTex text;
    text.bounds.SetRect(4, 1, D3DXVECTOR3(0, 0.5f, 0));  // x -2..2, y 0..1
    text.letters.resize(1);
    text.letters[0].SetRect(1, 1, D3DXVECTOR3(1.5f, 0.5f, 0));
    // No bend: the letter matrix is the identity.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    text.Bend(m, text.letters[0]);
    ExpectNear(Apply(m, {1.5f, 0.5f, 0}), {1.5f, 0.5f, 0});
    // 90 degrees of arc over the width, side 0: R = -4 / (pi / 2), the letter at 1.5 from the
    // centre turns by -theta about its top-edge point and moves along the arc.
    text.bendAngle.SetValue(90u);
    text.bendSide.value = 0;
    const float R = -4.0f / (90.0f * 0.017453292f), theta = 1.5f / R;
    D3DXMatrixIdentity(&m);
    text.Bend(m, text.letters[0]);
    const D3DXVECTOR3 pivot = Apply(m, {1.5f, 0.0f, 0});
    ExpectNear(pivot, {R * std::sin(theta), -(R - R * std::cos(theta)), 0});
    // The letter's top edge turns with the arc's tangent.
    const D3DXVECTOR3 right = Apply(m, {2.0f, 0.0f, 0});
    EXPECT_NEAR(std::atan2(right.y - pivot.y, right.x - pivot.x), -theta, 1e-4f);
    // A text without width is not bent.
    text.bounds.SetRect(0, 1, D3DXVECTOR3(0, 0.5f, 0));
    D3DXMatrixIdentity(&m);
    text.Bend(m, text.letters[0]);
    EXPECT_TRUE(std::isfinite(m._41));
    EXPECT_FLOAT_EQ(m._41, 0.0f);
}

}  // namespace
