// The direction, centre and line effects: the bases' directions and line equations, the
// values each effect sets on its effect every frame against their formulas (through a
// recording effect), the mode conversions of older records, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fx_support.h"
#include "layers/VX_CloudFX.h"
#include "layers/VX_ExpandFX.h"
#include "layers/VX_KestrelFX.h"
#include "layers/VX_MoveFX.h"
#include "layers/VX_StretchFX.h"
#include "player/KVI_DocResManager.h"
#include "player/ViewState.h"
#include "scene/KVI_Timing.h"
#include "scene/PerlinNoise.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/scene/RecordingStream.h"

using namespace fx_test;

namespace {

// Effect times in these tests are phases in radians, so Pi / 2 puts the sine wave at its top and 3
// * Pi / 2 at its bottom. Single precision is enough, since the checks that depend on it allow at
// least 1e-6.
constexpr float Pi = 3.14159265f;

// Walks the float parameters the effect received and fails on an infinity or a NaN, naming the
// case and the parameter. It passes when nothing was recorded, so callers draw first and check
// particular values separately.
void AllFinite(const RecordingEffect& effect, const std::string& what) {
    for (const auto& [name, values] : effect.floats)
        for (float v : values) EXPECT_TRUE(std::isfinite(v)) << what << ": " << name;
}

// A scene picture of w x h as the view state and the document's view hold it.
class SceneSized : public ::testing::Test {
protected:
    // Sets the picture size in both places the effects read it from, so a test using this helper
    // can't tell which source an effect used. EachSizeComesFromItsOwnSource fills the two by hand
    // for that reason. The view state is installed as a pointer to the fixture's member, which
    // ties it to the fixture's lifetime.
    void Size(float w, float h) {
        view.sceneWidth = w;
        view.sceneHeight = h;
        SetCurrentViewState(&view);
        GetCurrentDocView().sceneWidth = int(w);
        GetCurrentDocView().sceneHeight = int(h);
    }
    // The current view state is shared by the whole process and points into this fixture, so it
    // has to be cleared before the fixture is destroyed. Resetting the document view keeps this
    // test's size from leaking into the next one.
    void TearDown() override {
        SetCurrentViewState(nullptr);
        GetCurrentDocView() = DocView();
    }
    ViewState view;
};

// Reads one object from the written bytes and hands it over as the wanted class. A failed read or
// an object of another class records a test failure and gives null, so callers must ASSERT on the
// result before using it.
template <class Fx>
std::unique_ptr<Fx> ReadAs(const ArchiveWriter& w) {
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    EXPECT_FALSE(archive->Failed()) << archive->Error();
    // Bytes left over mean the reader took fewer fields than the record holds, which the values
    // alone might not show.
    EXPECT_EQ(archive->Remaining(), 0u);
    auto* fx = dynamic_cast<Fx*>(item.get());
    EXPECT_NE(fx, nullptr);
    // Ownership moves to the returned pointer only when the cast succeeded. Otherwise item still
    // owns the object and destroys it, so it is neither leaked nor deleted twice.
    if (fx) item.release();
    return std::unique_ptr<Fx>(fx);
}

// Writes the base's part of a record, which follows the class's own fields: raw amplitude, angle,
// then the common effect section. The raw is scaled by the class that reads it: 50 is 0.01 for the
// move effect, while 250 is 1 for the waterfall. Returns the writer so calls can be chained.
ArchiveWriter& DirectionSection(ArchiveWriter& w, unsigned amplitudeRaw, unsigned angle) {
    w.Header("VX_DirectionBased", 1).UInt(amplitudeRaw).UInt(angle);
    return FxSection(w, 4);
}

// The z of 7 has no part in the effects' expected values; it is there so that a test can see the
// third component being read as well.
ArchiveWriter& CentralSection(ArchiveWriter& w, float x, float y) {
    w.Header("VX_CentralBased", 1).Vector3(x, y, 7);
    return FxSection(w, 4);
}

// Here the angle comes before the centre, and there is no amplitude: the line effects store theirs
// among their own fields.
ArchiveWriter& LineSection(ArchiveWriter& w, unsigned angle, float x, float y) {
    w.Header("VX_LineBased", 1).UInt(angle).Vector3(x, y, 7);
    return FxSection(w, 4);
}

// ---- Bases ----------------------------------------------------------------------------------

TEST(DirectionBased, DirectionFollowsTheAngleAndTheDrawnClone) {
    struct Case {
        unsigned angle;
        float x, y;
    };
    // Angles are degrees turning counter-clockwise on a picture whose y grows downwards, hence (0,
    // -1) at 90. 450 comes round to 90. The largest unsigned value acts as -1 degree, giving (cos
    // 1, sin 1); a remainder by 360 taken on the unsigned value would be 255 degrees instead.
    for (const Case& c : {Case{0, 1, 0}, Case{90, 0, -1}, Case{450, 0, -1}, Case{180, -1, 0},
                          Case{270, 0, 1}, Case{4294967295u, 0.9998477f, 0.0174524f}}) {
        VX_MoveFX fx;
        // SetValue announces the change and the direction is recomputed at once. Assigning to
        // value, as a record's reader does, leaves the direction as it was.
        fx.angle.SetValue(c.angle);
        EXPECT_NEAR(fx.direction.x, c.x, 1e-5f) << c.angle;
        EXPECT_NEAR(fx.direction.y, c.y, 1e-5f) << c.angle;
    }
    // A record stores the angle without announcing it: the loaded object keeps the direction
    // of angle 0, and the clone that is drawn computes the stored angle's.
    ArchiveWriter w;
    w.Header("VX_MoveFX", 3).Long(0).UInt(0);
    DirectionSection(w, 50, 90);
    auto fx = ReadAs<VX_MoveFX>(w);
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->angle.value, 90u);
    EXPECT_NEAR(fx->direction.x, 1.0f, 1e-6f);
    std::unique_ptr<VX_FX_Constructor> clone(fx->Clone());
    EXPECT_NEAR(static_cast<VX_MoveFX&>(*clone).direction.y, -1.0f, 1e-6f);
}

class LineBased : public SceneSized {};

// The three numbers of a line are a, b and c in a * x + b * y + c = 0, with x and y as fractions
// of the picture's width and height. Ln runs along the line's direction and Lt across it. For the
// centre (600, 150) on 800 x 600 the point is (0.75, 0.25), so c is -0.25 for the horizontal line
// and -0.75 for the vertical one.
TEST_F(LineBased, LineEquationsThroughTheCentre) {
    struct Case {
        float w, h, cx, cy;
        unsigned angle;
        float ln[3], lt[3];
    };
    const Case cases[] = {
        // The horizontal line y = 0.5 and the vertical x = 0.5.
        {800, 600, 400, 300, 0, {0, 1, -0.5f}, {1, 0, -0.5f}},
        // Turned a quarter: the line is vertical, its perpendicular horizontal.
        {800, 600, 400, 300, 90, {1, 0, -0.5f}, {0, -1, 0.5f}},
        // A centre off the middle: the line y = 0.25 through (0.75, 0.25).
        {800, 600, 600, 150, 0, {0, 1, -0.25f}, {1, 0, -0.75f}},
    };
    for (const Case& c : cases) {
        Size(c.w, c.h);
        VX_StretchFX fx;
        fx.centre.value = D3DXVECTOR3(c.cx, c.cy, 0);
        fx.lineDirection.SetValue(c.angle);
        // Setting the centre and angle doesn't touch the equations, so they have to be computed
        // explicitly before they are read.
        fx.ComputeLines();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(fx.ln[i], c.ln[i], 1e-5f) << "Ln angle " << c.angle << " [" << i << "]";
            EXPECT_NEAR(fx.lt[i], c.lt[i], 1e-5f) << "Lt angle " << c.angle << " [" << i << "]";
        }
        // Each is a unit-normal line through the centre.
        EXPECT_NEAR(fx.ln[0] * c.cx / c.w + fx.ln[1] * c.cy / c.h + fx.ln[2], 0.0f, 1e-6f);
        EXPECT_NEAR(fx.lt[0] * c.cx / c.w + fx.lt[1] * c.cy / c.h + fx.lt[2], 0.0f, 1e-6f);
    }
    // The perspective effect's Lt is divided by Ln's length, not its own.
    Size(800, 600);
    VX_PerspectiveFX perspective;
    perspective.centre.value = D3DXVECTOR3(400, 300, 0);
    perspective.ComputeLines();
    // This runs after ComputeLines and replaces Lt. The result is still the line x = 0.5, since
    // the ratio of its numbers is unchanged, but a distance taken with it comes out 600 times
    // smaller. Ln keeps its unit length. The tolerance is tighter than above because the values
    // themselves are only about 0.001.
    perspective.ComputeLinesUnscaledLt();
    const float lt[3] = {1.0f / 600, 0, -0.5f / 600};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(perspective.lt[i], lt[i], 1e-7f) << i;
    EXPECT_NEAR(perspective.ln[1], 1.0f, 1e-6f);
}

// Separates what a draw works out afresh from what it takes from the last ComputeLines. The
// equations are computed for a centre of (200, 100) at 45 degrees, then both are changed: the draw
// must send the new centre and unit vectors together with the old Ln.
TEST_F(LineBased, LineParametersAndTheirTiming) {
    Size(800, 400);
    VX_StretchFX fx;
    fx.centre.value = D3DXVECTOR3(200, 100, 0);
    fx.lineDirection.SetValue(45u);
    fx.ComputeLines();
    // A copy, because the comparison after the draw must be with the numbers as they stood before
    // the centre and line moved. It is made with a tolerance of 0, as the same floats should come
    // through untouched.
    const std::vector<float> ln(fx.ln, fx.ln + 3);
    // The centre and the line move at once; the equations only at the next prepare.
    fx.centre.value = D3DXVECTOR3(400, 200, 0);
    fx.lineDirection.SetValue(0u);
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(800, 400);
    fx.Draw(&renderer);
    Near(effect->Floats("Center"), {0.5f, 0.5f}, 1e-6f, "Center");
    Near(effect->Floats("Ln"), {ln[0], ln[1], ln[2]}, 0, "Ln");
    Near(effect->Floats("n"), {1, 0}, 1e-6f, "n");
    Near(effect->Floats("t"), {0, -1}, 1e-6f, "t");
    // Scale has four floats in this grid draw; the expand effect's full-screen quad leaves two.
    EXPECT_EQ(effect->Floats("Scale").size(), 4u);
    // 45 degrees on a 2:1 picture: the unit vectors of (d.x / W, -d.y / H).
    fx.lineDirection.SetValue(45u);
    fx.Draw(&renderer);
    // The sine and cosine of 45 degrees are equal and cancel in the normalising, so only the
    // picture's sides remain: 64e4 is 800 squared and 16e4 is 400 squared. That makes k about
    // 357.8 and n about (0.447, -0.894), steeper than 45 degrees because the picture is twice as
    // wide as it is high.
    const float k = 1.0f / std::sqrt(1.0f / 64e4f + 1.0f / 16e4f);
    Near(effect->Floats("n"), {k / 800, -k / 400}, 1e-5f, "n at 45");
    Near(effect->Floats("t"), {-k / 800, -k / 400}, 1e-5f, "t at 45");
}

TEST_F(LineBased, CentreIsDefinedAndFollowsThePictureWhenIdentityIsRenewed) {
    Size(640, 480);
    VX_ExpandFX made;  // nothing stored: the centre starts defined
    EXPECT_EQ(made.centre.value, D3DXVECTOR3(0, 0, 0));
    ComHolder<IDirect3DTexture9> none;
    made.Prepare(none);
    EXPECT_EQ(made.centre.value, D3DXVECTOR3(0, 0, 0)) << "an object that keeps its identity";
    // Clearing the flag asks the next Prepare for a new identity, and with it the centre moves to
    // the middle of the picture: (320, 240) on 640 x 480. Prepare sets the flag again, so a later
    // one leaves the centre alone.
    made.keepGuid = false;
    made.Prepare(none);
    EXPECT_EQ(made.centre.value, D3DXVECTOR3(320, 240, 0));
    EXPECT_TRUE(made.keepGuid);
}

// ---- Move and waterfall ---------------------------------------------------------------------

// The amount along the direction for the wave value w: 1 gives a1, -1 gives -a2.
float Swing(double w, float a1, float a2) { return float(w) * (a1 + a2) * 0.5f + (a1 - a2) * 0.5f; }

// Modes 0 and 1 hold a constant amount, forward and back by the same a1, and modes below 0 act
// like 1. Modes 2 to 5 swing between a1 and -a2 on a triangle, a sine, noise and a sum of two
// sines. Any higher mode takes a wave of 0, which rests at (0.01 - 0.004) / 2 = 0.003.
TEST(MoveFX, ShiftForEachModeAndFade) {
    struct Case {
        int mode;
        float fade, effectTime;
        float s;  // expected amount along the direction
    };
    // A raw step is 0.0002. The forward amplitude isn't set in the loop because a new effect
    // already starts at raw 50.
    const float a1 = 0.01f, a2 = 0.004f;  // raws 50 and 20
    // Expected amounts are before the fade, which the loop applies once for every mode. In the
    // last row the wave is 0.6 * sin(2.571) + sin(0.5), about 0.804, so the amount is 0.804 *
    // 0.007 + 0.003 = 0.0086 and the shader gets half of that.
    const Case cases[] = {
        {0, 1, 0, a1},
        {1, 1, 0, -a1},
        {-4, 1, 0, -a1},
        {0, 0.5f, 0, a1},
        {3, 1, Pi / 2, a1},           // sine at its top: the forward end
        {3, 1, 3 * Pi / 2, -a2},      // at its bottom: the back end
        {2, 1, 0, -a2},               // triangle at T = 0: -1
        {9, 1, 0, (a1 - a2) * 0.5f},  // no wave: half way
        // The swing modes fade too.
        {2, 0.5f, 0, -a2},
        {3, 0.5f, Pi / 2, a1},
        {4, 0.5f, 0.25f, Swing(PerlinNoise1D(3, 0.25 * 50, 75.0, 0.5), a1, a2)},
        {5, 0.5f, 0.5f, Swing(0.6 * std::sin(2 * 0.5 + 1.5707964) + std::sin(0.5), a1, a2)},
    };
    for (const Case& c : cases) {
        VX_MoveFX fx;
        fx.angle.SetValue(90u);  // direction (0, -1)
        fx.backAmplitude.SetValue(20u);
        fx.moveMode.value = c.mode;
        SetFade(fx, c.fade);
        fx.effectTime = c.effectTime;
        // A step of 0 leaves the effect time where it was set but still works out the wave for it.
        // Without the call the draw would not have the amount for the time just assigned.
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(640, 480);
        fx.Draw(&renderer);
        const float s = c.s * c.fade;
        // The parameter is the direction times the amount with its sign reversed. With the
        // direction (0, -1) the minus signs cancel, so a forward shift shows as a positive y.
        Near(effect->Floats("Direction"), {0.0f, s}, 1e-6f, "mode " + std::to_string(c.mode));
        EXPECT_EQ(renderer.quadDraws, 1);
    }
}

TEST(MoveFX, OlderRecordsConvertTheirModes) {
    // Version 1 knows only the swings and stores no back amplitude, so its modes move up by 3 and
    // the back amplitude copies the forward one, here 60. Version 2 has the back amplitude but
    // still the old modes. Version 3 is taken as stored.
    struct Case {
        int version, mode;
        unsigned backRaw;
        int expectedMode;
        unsigned expectedBack;
    };
    // A hostile mode near the top of the range stays at the top, past the kinds, rather than
    // overflowing or wrapping round to the constant modes below 2; one at the bottom moves up.
    for (const Case& c :
         {Case{1, 0, 0, 3, 60}, Case{1, 2, 0, 5, 60}, Case{2, 1, 20, 4, 20}, Case{3, 1, 20, 1, 20},
          Case{2, INT32_MAX, 20, INT32_MAX, 20}, Case{2, INT32_MAX - 3, 20, INT32_MAX, 20},
          Case{2, INT32_MIN, 20, INT32_MIN + 3, 20}}) {
        ArchiveWriter w;
        w.Header("VX_MoveFX", c.version).Long(c.mode);
        // The field has to be left out for version 1: the reader doesn't expect it there, and its
        // four bytes would shift everything after it.
        if (c.version >= 2) w.UInt(c.backRaw);
        DirectionSection(w, 60, 0);
        auto fx = ReadAs<VX_MoveFX>(w);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->moveMode.value, c.expectedMode) << "version " << c.version;
        EXPECT_EQ(fx->backAmplitude.value, c.expectedBack) << "version " << c.version;
        EXPECT_FLOAT_EQ(fx->amplitude.Derived(), 60 * 0.0002f);
        EXPECT_FLOAT_EQ(fx->backAmplitude.Derived(), c.expectedBack * 0.0002f);
    }
    VX_MoveFX fresh;
    EXPECT_FLOAT_EQ(fresh.amplitude.Derived(), 0.01f);
    EXPECT_FLOAT_EQ(fresh.speed.Derived(), 1.0f);
    EXPECT_EQ(fresh.effectFile.GetValue(), 91);
}

// Layer i runs at the fraction T + i / 4 with the whole part dropped, so at T = 0.3 the last of
// the four wraps from 1.05 to 0.05. The fraction times the amplitude is the shift, taken against
// the direction.
TEST(WaterfallFX, LayersSlideAndFadeOnTheSawtooth) {
    VX_WaterfallFX fx;
    fx.layerCount.value = 4;
    fx.amplitude.SetValue(250u);    // A = 1
    fx.translucency.SetValue(50u);  // 0.5
    fx.angle.SetValue(270u);        // falling: (0, 1)
    ComHolder<IDirect3DTexture9> none;
    // Prepare makes the layers from layerCount, so the count must be set before it, and
    // AdvanceTime has layers to fill only after it.
    fx.Prepare(none);
    ASSERT_EQ(fx.layers.size(), 4u);
    fx.effectTime = 0.3f;
    fx.AdvanceTime(0.0f);
    const float fractions[4] = {0.3f, 0.55f, 0.8f, 0.05f};
    // Opacity rises to 1 at the middle of a layer's run and falls back to 0 at the end, which
    // hides the jump where it wraps: 1 - |2f - 1| gives 0.6 for 0.3 and 0.9 for 0.55. The effect's
    // own translucency of 0.5 then scales it.
    const float translucencies[4] = {0.6f, 0.9f, 0.4f, 0.1f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(fx.layers[i].shiftX, 0.0f, 1e-6f);
        EXPECT_NEAR(fx.layers[i].shiftY, -fractions[i], 1e-5f) << i;
        EXPECT_NEAR(fx.layers[i].translucency, translucencies[i] * 0.5f, 1e-5f) << i;
    }
    // The noise map drifts by 0.1 T / S along the direction, S being the scale.
    EXPECT_NEAR(fx.noiseShift[1], -0.1f * 0.3f, 1e-6f);
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(800, 400);
    fx.Draw(&renderer);
    // The layers are drawn in order through the same parameters, so after the draw the recording
    // holds the values of the fourth: the shift of 0.05 and the translucency 0.1 * 0.5.
    EXPECT_EQ(renderer.gridDraws, 4) << "one draw per layer, no noise pass at raw 0";
    EXPECT_EQ(effect->technique, "ColorWaves");
    Near(effect->Floats("shift"), {0, -0.05f}, 1e-5f, "last layer's shift");
    Near(effect->Floats("transluency"), {0.05f}, 1e-5f, "last layer's translucency");
    Near(effect->Floats("treshold"), {1.0f}, 0, "treshold");
    EXPECT_FALSE(effect->Has("Scale"));
}

// The noise pass costs one grid draw on top of one per layer, so two layers with noise make 3.
// Either alone is enough for the effect to draw; with neither, or with the switch on, nothing is
// drawn. A layer count of 300 is honoured, while one of four thousand million is held at 1024.
TEST(WaterfallFX, NoisePassSwitchesAndHostileValues) {
    struct Case {
        const char* what;
        unsigned layers, noiseRaw, scaleRaw, drawMode;
        int off;
        int gridDraws, quadDraws;
        bool canDraw;
    };
    const Case cases[] = {
        {"noise and two layers", 2, 10, 50, 0, 0, 3, 0, true},
        {"noise only, scale raw 0", 0, 10, 0, 0, 0, 1, 0, true},
        {"the frame drawn back first after a swap", 1, 0, 50, 1, 0, 1, 1, true},
        {"switched off", 2, 10, 50, 1, 1, 0, 0, false},
        {"no layers and no noise", 0, 0, 50, 1, 0, 0, 0, false},
        {"a few hundred layers, each drawn", 300, 0, 50, 0, 0, 300, 0, true},
        {"a layer count no prepare should make", 4000000000u, 0, 50, 0, 0, 1024, 0, true},
    };
    for (const Case& c : cases) {
        VX_WaterfallFX fx;
        fx.layerCount.value = c.layers;
        fx.noiseAmplitude.SetValue(c.noiseRaw);
        fx.scale.SetValue(c.scaleRaw);
        fx.drawMode.value = int(c.drawMode);
        fx.off.value = c.off;
        // The lowest byte is the first component sent, so this colour reaches the shader as 0, 128
        // / 255, 1.
        fx.baseColour.value = 0x00FF8000;
        // Through its render object: no swap for an effect with nothing to draw.
        VX_BrushObj brush(fx.Clone());
        // The brush works on a clone, so the recording effect has to go on that object. Attached
        // to fx it would see nothing.
        auto& drawn = static_cast<VX_WaterfallFX&>(*brush.Effect());
        RecordingEffect* effect = Record(drawn);
        brush.Update(0.1f);
        RecordingRenderer renderer(800, 400);
        int depth = 1;
        brush.Render(&renderer, depth);
        EXPECT_EQ(drawn.CanDraw(), c.canDraw) << c.what;
        // Only draw mode 1 needs the frame swapped, and then only if there is something to draw: a
        // swap without a draw after it would lose the picture. The quad draw counted below is the
        // old frame being put back first.
        EXPECT_EQ(renderer.swaps.size(), c.canDraw && c.drawMode == 1 ? 1u : 0u) << c.what;
        EXPECT_EQ(renderer.gridDraws, c.gridDraws) << c.what;
        EXPECT_EQ(renderer.quadDraws, c.quadDraws) << c.what;
        EXPECT_TRUE(effect->textures.count("Mask") && effect->textures.count("Background"))
            << c.what << ": the textures are bound in every case";
        AllFinite(*effect, c.what);
        // Skipped for the switched-off case, where the noise pass doesn't run and its parameters
        // are not set.
        if (c.noiseRaw && c.canDraw) {
            // The tiling is 1 / s down and twice that across, following the 800 x 400 picture. Raw
            // 50 is a scale of 1; raw 0 would divide by zero and is taken as one step, 0.02,
            // giving a tiling of 100 by 50.
            const float s = c.scaleRaw ? 1.0f : 0.02f;  // one raw step at raw 0
            Near(effect->Floats("bump_scale"), {2.0f / s, 1.0f / s}, 1e-3f, c.what);
            Near(effect->Floats("noise_amplitude"), {c.noiseRaw * 0.0001f}, 1e-7f, c.what);
        }
        if (c.layers == 2 && c.canDraw)
            Near(effect->Floats("base_color"), {0, 128 / 255.0f, 1}, 1e-6f, c.what);
    }
}

// Uses a different value for each number field so that two fields read in the wrong order would
// show. Translucency and threshold count downwards from 1: raw 30 gives 0.7 and raw 200 gives 0.8,
// whereas the noise amplitude goes up with its raw.
TEST(WaterfallFX, RecordRoundsOutItsFields) {
    ArchiveWriter w;
    w.Header("VX_WaterfallFX", 1).UInt(30).UInt(5).UInt(40).UInt(9).UInt(200);
    w.WString(u"Q:\\noise.png").Int64(3).Int(0x00112233).Long(1);
    DirectionSection(w, 100, 270);
    auto fx = ReadAs<VX_WaterfallFX>(w);
    ASSERT_TRUE(fx);
    EXPECT_FLOAT_EQ(fx->translucency.Derived(), 0.7f);
    EXPECT_EQ(fx->layerCount.value, 5u);
    EXPECT_FLOAT_EQ(fx->noiseAmplitude.Derived(), 0.004f);
    EXPECT_EQ(fx->reserve.value, 9u);
    EXPECT_FLOAT_EQ(fx->threshold.Derived(), 0.8f);
    EXPECT_EQ(fx->noiseMap.GetPath(), u"Q:\\noise.png");
    EXPECT_EQ(fx->baseColour.value, 0x00112233u);
    EXPECT_EQ(fx->off.value, 1);
    EXPECT_FLOAT_EQ(fx->amplitude.Derived(), 0.4f);
    // Speed and phase come from the common effect section at the end of the record, so they also
    // show that the reader was still in step when it got there. The stored speed is raw 1, at this
    // class's scale of 0.02.
    EXPECT_FLOAT_EQ(fx->speed.Derived(), 0.02f);
    EXPECT_EQ(fx->phase.value, 25u);
}

// ---- Cloud ----------------------------------------------------------------------------------

class CloudFX : public SceneSized {};

// Depth and offset raws are hundredths: 50 arrives as 0.5, and 20 as -0.2 with its sign turned.
// The flip changes two of the four tex_shift numbers together, the second to -1 and the fourth to
// 1.
TEST_F(CloudFX, PerspectiveBlockAndTheQuadsMaskShift) {
    struct Case {
        unsigned depthRaw, heightRaw, offsetRaw;
        int flip;
        float px, pyh, pyz;
        std::initializer_list<float> texShift;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 1, 0, {1, 1, 0, 0}},
        {0, 0, 0, 1, 0, 1, 0, {1, -1, 0, 1}},
        {50, 4, 20, 0, 0.5f, 1.5f, 1, {1, 1, -0.2f, 0}},
    };
    for (const Case& c : cases) {
        Size(800, 600);
        VX_CloudFX fx;
        fx.perspective.depth.SetValue(c.depthRaw);
        fx.perspective.height.SetValue(c.heightRaw);
        fx.perspective.textureOffset.SetValue(c.offsetRaw);
        fx.perspective.flip.value = c.flip;
        fx.placement.SetRect(800, 600, D3DXVECTOR3(400, 300, 0));
        // The quad and its mask shift are built from the placement, so the rectangle has to be set
        // first.
        fx.BuildQuad();
        fx.angle.SetValue(180u);
        fx.firstColour.value = 0x000000FF;
        fx.secondColour.value = 0x00FF0000;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("PX_Transform"), {c.px}, 1e-6f, "PX_Transform");
        Near(effect->Floats("PY_TransformH"), {c.pyh}, 1e-6f, "PY_TransformH");
        Near(effect->Floats("PY_TransformZ"), {c.pyz}, 1e-6f, "PY_TransformZ");
        Near(effect->Floats("tex_shift"), c.texShift, 1e-6f, "tex_shift");
        Near(effect->Floats("mask_tex_shift"), {1, 0, 1, 0}, 1e-6f, "mask_tex_shift");
        // At time 0 the velocity is zero whatever the angle, so the 180 degrees set above must
        // leave no trace here.
        Near(effect->Floats("Velocity"), {0, 0}, 0, "Velocity at time 0");
        // The default scale is 0.4, so the tiling is 1 / 0.4 = 2.5 down and 4/3 of that across,
        // which keeps the clouds' proportions on an 800 x 600 picture.
        Near(effect->Floats("Scale"), {(4.0f / 3) / 0.4f, 2.5f}, 1e-5f, "Scale");
        Near(effect->Floats("ColorK1"), {1, 0, 0}, 0, "ColorK1");
        Near(effect->Floats("ColorK2"), {0, 0, 1}, 0, "ColorK2");
        EXPECT_EQ(effect->technique, "Main");
        EXPECT_EQ(renderer.gridDraws, 1);
    }
    // A quad in the lower right quarter.
    VX_CloudFX fx;
    // The mask shift holds size then near edge, across and then down, as fractions of the picture.
    // Here 400 / 800 is 0.5 and the left edge is (600 - 200) / 800 = 0.5; likewise 300 / 600 and
    // (450 - 150) / 600. A quad covering the picture gives 1, 0, 1, 0.
    fx.placement.SetRect(400, 300, D3DXVECTOR3(600, 450, 0));
    fx.BuildQuad();
    for (float v : fx.maskShift) EXPECT_FLOAT_EQ(v, 0.5f);
}

// The parameter called Velocity is really an offset: the effect time multiplied by the reversed
// direction, so (0, -1) after 2.5 becomes (0, 2.5).
TEST_F(CloudFX, CloudsMoveAgainstTheDirectionWithTimeAndTheFrameIsKept) {
    Size(800, 600);
    VX_CloudFX fx;
    fx.angle.SetValue(90u);  // (0, -1)
    fx.threshold.SetValue(25u);
    fx.density.SetValue(50u);
    fx.scale.SetValue(0u);  // hostile: the shader still gets finite tiling
    fx.drawMode.value = 1;
    fx.effectTime = 2.5f;
    RecordingEffect* effect = Record(fx);
    RecordingRenderer renderer(800, 600);
    fx.Draw(&renderer);
    Near(effect->Floats("Velocity"), {0, 2.5f}, 1e-5f, "Velocity");
    Near(effect->Floats("Threshold"), {1.5f}, 1e-6f, "Threshold");
    Near(effect->Floats("Density"), {1.0f}, 1e-6f, "Density");
    AllFinite(*effect, "scale raw 0");
    // Draw mode 1 switches to the technique that reads the frame, bound as a texture, and covers
    // the screen with a quad. The mode 0 draws above use Main and the grid.
    EXPECT_EQ(effect->technique, "MainFX");
    EXPECT_EQ(renderer.quadDraws, 1);
    EXPECT_TRUE(effect->textures.count("Frame")) << "the frame it draws over";
}

// ---- Central distortions --------------------------------------------------------------------

class Central : public SceneSized {};

// The signed amount is split between two components: a positive one goes into the first and the
// size of a negative one into the second, leaving the other at 0. A raw step is 0.005, so the
// default raw 50 is 0.25 and 40 is 0.2. Unlike the move effect, constant mode 1 takes the back
// amplitude, so with a raw of 0 both stay 0.
TEST_F(Central, ExpandAmplitudeForEachMode) {
    struct Case {
        int mode;
        unsigned backRaw;
        float fade, effectTime;
        float out, in;  // the two "amplitude" components
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0.25f, 0}, {0, 0, 0.5f, 0, 0.125f, 0},   {1, 0, 1, 0, 0, 0},
        {1, 40, 1, 0, 0, 0.2f}, {3, 40, 1, Pi / 2, 0.25f, 0}, {3, 40, 1, -Pi / 2, 0, 0.2f},
    };
    for (const Case& c : cases) {
        Size(800, 600);
        VX_ExpandFX fx;
        fx.centre.value = D3DXVECTOR3(200, 450, 0);
        fx.expandMode.value = c.mode;
        fx.backAmplitude.SetValue(c.backRaw);
        SetFade(fx, c.fade);
        fx.effectTime = c.effectTime;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("amplitude"), {c.out, c.in}, 1e-6f, "mode " + std::to_string(c.mode));
        Near(effect->Floats("Center"), {0.25f, 0.75f}, 1e-6f, "Center");
        EXPECT_EQ(effect->Floats("Scale").size(), 2u) << "the screen quad's two floats last";
        EXPECT_EQ(renderer.quadDraws, 1);
    }
    VX_ExpandFX fresh;
    EXPECT_EQ(fresh.effectFile.GetValue(), 102);
    EXPECT_FLOAT_EQ(fresh.speed.Derived(), 1.0f);
}

TEST_F(Central, EachSizeComesFromItsOwnSource) {
    // The view state's picture, the document view's scene and the renderer's target all of
    // different sizes: the centre at (200, 100) tells which one each parameter divides by.
    view.sceneWidth = 800;
    view.sceneHeight = 600;
    SetCurrentViewState(&view);
    GetCurrentDocView().sceneWidth = 400;
    GetCurrentDocView().sceneHeight = 200;
    const D3DXVECTOR3 centre(200, 100, 0);
    // The centre's fractions by the view state, 0.25 and about 0.167. The document view would give
    // 0.5 and 0.5 for the same point, and the renderer's target 0.2 and 0.2, so a wrong divisor
    // can't pass.
    const float byView[2] = {200.0f / 800, 100.0f / 600};
    RecordingRenderer renderer(1000, 500);
    {
        VX_ExpandFX fx;
        fx.centre.value = centre;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        fx.Draw(&renderer);
        Near(effect->Floats("Center"), {byView[0], byView[1]}, 1e-6f, "expand: the view state");
    }
    {
        VX_RadialWaveFX fx;
        fx.centre.value = centre;
        RecordingEffect* effect = Record(fx);
        fx.Draw(&renderer);
        Near(effect->Floats("center"), {0.5f, 0.5f}, 1e-6f, "radial wave: the document view");
        Near(effect->Floats("bg_scale_factor"), {1.0f, 0.5f}, 1e-6f, "radial wave: the renderer");
    }
    {
        VX_RotationFX fx;
        fx.ellipseRatio.SetValue(1000u);
        fx.centre.value = centre;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        fx.Draw(&renderer);
        Near(effect->Floats("offset"), {-byView[0], -byView[1]}, 1e-6f, "rotation: the view state");
    }
    {
        VX_BendFX fx;
        fx.centre.value = centre;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        fx.Draw(&renderer);
        Near(effect->Floats("Center"), {byView[0], byView[1]}, 1e-6f, "bend: the view state");
    }
}

// The vertical factor is height over width: 600 / 800 = 0.75 and 720 / 1280 = 0.5625. Wave
// direction changes the sign of the time and nothing else here, with 0 giving the negative one.
TEST_F(Central, RadialWaveParameters) {
    struct Case {
        unsigned w, h;
        int direction;
        float fade;
        float factorY, time;
    };
    for (const Case& c :
         {Case{800, 600, 0, 1, 0.75f, -0.4f}, Case{1280, 720, 1, 0.5f, 0.5625f, 0.4f}}) {
        Size(float(c.w), float(c.h));
        VX_RadialWaveFX fx;
        fx.centre.value = D3DXVECTOR3(float(c.w) / 4, float(c.h) / 2, 0);
        fx.waveDirection.value = c.direction;
        SetFade(fx, c.fade);
        // This test lets the clock run instead of setting the effect time, so the speed is covered
        // too: 0.1 * 50 = 5, which the shader receives as 0.4 in size.
        fx.AdvanceTime(0.1f);  // speed 50: T = 5
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(c.w, c.h);
        fx.Draw(&renderer);
        Near(effect->Floats("bg_scale_factor"), {1, c.factorY}, 1e-6f, "bg_scale_factor");
        Near(effect->Floats("center"), {0.25f, 0.5f}, 1e-6f, "center");
        // The value is about 167, hence a tolerance much wider than for the parameters around it.
        Near(effect->Floats("frequency"), {1 / 0.006f}, 1e-2f, "frequency");
        Near(effect->Floats("amplitude"), {0.0125f * c.fade}, 1e-7f, "amplitude");
        Near(effect->Floats("time"), {c.time}, 1e-5f, "time");
    }
}

// The transform is a turn by the effect time in radians, with the ratio r multiplying one
// off-diagonal term and dividing the other: for r = 2, {c, 2s, -s/2, c}. The product of the two
// stays -s * s, so the determinant is 1 and areas are kept. Tilting the axis by 90 degrees swaps
// the roles, and reverse turns the other way.
TEST_F(Central, RotationTransformOnTheEllipse) {
    struct Case {
        unsigned ratioRaw, tilt;
        int reverse;
        std::initializer_list<float> transform;
    };
    const float t = 0.5f, c = std::cos(t), s = std::sin(t);
    const Case cases[] = {
        {1000, 0, 0, {c, s, -s, c}},
        {1000, 0, 1, {c, -s, s, c}},
        {0, 0, 0, {c, s, -s, c}},              // raw 0 turns on a circle
        {2000, 0, 0, {c, 2 * s, -s / 2, c}},   // stretched along x
        {2000, 90, 0, {c, s / 2, -2 * s, c}},  // the ellipse's axis turned a quarter
    };
    for (const Case& k : cases) {
        Size(800, 600);
        VX_RotationFX fx;
        fx.ellipseRatio.SetValue(k.ratioRaw);
        fx.tiltAngle.value = k.tilt;
        fx.reverse.value = k.reverse;
        fx.centre.value = D3DXVECTOR3(400, 150, 0);
        fx.effectTime = t;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("coord_transf"), k.transform, 1e-5f,
             "ratio " + std::to_string(k.ratioRaw) + " tilt " + std::to_string(k.tilt));
        // The offset moves the centre to the origin, so it is the centre's fraction of the picture
        // with the sign reversed: 400 / 800 and 150 / 600.
        Near(effect->Floats("offset"), {-0.5f, -0.25f}, 1e-6f, "offset");
        AllFinite(*effect, "rotation");
    }
}

// The fade travels in the alpha of the mix colour. A new rotation effect starts in clock mode 2,
// so by default its alpha stays 1 even while the fade is 0.3.
TEST_F(Central, RotationMixColourFollowsTheFadeOnlyInClockMode1) {
    for (int clockMode : {2, 1}) {
        VX_RotationFX fx;
        fx.timing.clockMode.value = clockMode;
        SetFade(fx, 0.3f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("mix_color"), {1, 1, 1, clockMode == 1 ? 0.3f : 1.0f}, 1e-6f,
             "clock mode " + std::to_string(clockMode));
    }
    VX_RotationFX fresh;
    EXPECT_EQ(fresh.timing.clockMode.value, 2);
    EXPECT_FLOAT_EQ(fresh.speed.Derived(), 0.005f);
}

TEST_F(Central, BendAngleForEachModeAndTheOlderRecord) {
    struct Case {
        int mode;
        float effectTime, fade;
        float angle;
    };
    const float a1 = 0.2f, a2 = 0.1f;  // raws 100 and 50
    // Both constant modes use a1, and their signs are the reverse of the move effect's: 0 bends by
    // -a1 and 1 by a1. The back angle comes in only with the swings, as the last row shows at the
    // bottom of the sine.
    const Case cases[] = {
        {0, 0, 1, -a1},     {1, 0, 1, a1},        {1, 0, 0.5f, a1 * 0.5f},
        {3, Pi / 2, 1, a1}, {3, -Pi / 2, 1, -a2},
    };
    for (const Case& c : cases) {
        Size(800, 600);
        VX_BendFX fx;
        fx.bendAngle.SetValue(100u);
        fx.backBendAngle.SetValue(50u);
        fx.bendStrength.SetValue(25u);
        fx.bendMode.value = c.mode;
        SetFade(fx, c.fade);
        fx.effectTime = c.effectTime;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("Angle"), {c.angle}, 1e-6f, "mode " + std::to_string(c.mode));
        Near(effect->Floats("Bend"), {0.5f}, 1e-6f, "Bend");
        EXPECT_EQ(renderer.gridDraws, 1) << "draw mode 0 covers the grid";
        EXPECT_EQ(effect->technique, "Main");
    }
    ArchiveWriter w;
    w.Header("VX_BendFX", 1).UInt(100).UInt(50).UInt(25).Long(0);
    CentralSection(w, 10, 20);
    auto fx = ReadAs<VX_BendFX>(w);
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->bendMode.value, 3) << "version 1's mode 0 plays as the sine";
    EXPECT_EQ(fx->centre.value, D3DXVECTOR3(10, 20, 7));
}

TEST(CentralRecords, EachLoadsItsFieldsAndTheCentre) {
    {
        ArchiveWriter w;
        w.Header("VX_ExpandFX", 1).UInt(10).UInt(20).Long(0);
        CentralSection(w, 1, 2);
        auto fx = ReadAs<VX_ExpandFX>(w);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->expandMode.value, 2) << "version 1's mode 0 plays as the triangle";
        EXPECT_FLOAT_EQ(fx->amplitude.Derived(), 0.05f);
        EXPECT_FLOAT_EQ(fx->backAmplitude.Derived(), 0.1f);
        EXPECT_EQ(fx->centre.value, D3DXVECTOR3(1, 2, 7));
    }
    // A version 1 record has none of the class's own fields, just the base's section, so the
    // constructor's amplitude of 50, ring scale of 75 and direction 0 must survive the load.
    // Version 3 stores four fields ahead of the base.
    for (int version : {1, 3}) {
        ArchiveWriter w;
        w.Header("VX_RadialWaveFX", version);
        if (version > 1) w.UInt(80).UInt(10).UInt(0).Long(1);
        CentralSection(w, 3, 4);
        auto fx = ReadAs<VX_RadialWaveFX>(w);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->amplitude.value, version > 1 ? 80u : 50u);
        EXPECT_FLOAT_EQ(fx->ringScale.Derived(), version > 1 ? 25.0f : 75.0f);
        EXPECT_EQ(fx->waveDirection.value, version > 1 ? 1 : 0);
        EXPECT_EQ(fx->centre.value, D3DXVECTOR3(3, 4, 7));
    }
    {
        ArchiveWriter w;
        w.Header("VX_RotationFX", 1).UInt(500).UInt(30).Long(1);
        CentralSection(w, 5, 6);
        auto fx = ReadAs<VX_RotationFX>(w);
        ASSERT_TRUE(fx);
        EXPECT_FLOAT_EQ(fx->EllipseRatio(), 0.5f);
        EXPECT_EQ(fx->tiltAngle.value, 30u);
        EXPECT_EQ(fx->reverse.value, 1);
        EXPECT_EQ(fx->timing.clockMode.value, 0) << "the stored timing replaces the default";
    }
}

// Version-1 modes move up onto the swing kinds (expand by 2, bend by 3). A stored mode too
// large to move, a well-formed record otherwise, stays at the top of the range and plays as
// any mode past the kinds does, the swing on a wave of 0; one at the bottom moves up and plays
// as the constant modes below 2 do. Under the sanitizers the top ones were signed overflows.
TEST(CentralRecords, OlderModesPastTheKindsPlayAsUnknownModes) {
    struct Case {
        const char* effect;
        std::int32_t stored, mode;
        float played;  // the current amplitude or angle at effect time 1, fade 1
    };
    // The swing on a wave of 0 rests halfway between its ends, so unknown modes play (0.2 - 0.05)
    // / 2 = 0.075 for expand and (0.2 - 0.1) / 2 = 0.05 for bend. The largest modes that still
    // move by the full step are INT32_MAX - 2 for expand and INT32_MAX - 3 for bend; both land
    // exactly on the top.
    const float e1 = 0.2f, e2 = 0.05f;  // expand raws 40 and 10
    const float b1 = 0.2f, b2 = 0.1f;   // bend raws 100 and 50
    const Case cases[] = {
        {"VX_ExpandFX", INT32_MAX, INT32_MAX, (e1 - e2) * 0.5f},
        {"VX_ExpandFX", INT32_MAX - 1, INT32_MAX, (e1 - e2) * 0.5f},
        {"VX_ExpandFX", INT32_MAX - 2, INT32_MAX, (e1 - e2) * 0.5f},
        {"VX_ExpandFX", 4, 6, (e1 - e2) * 0.5f},
        {"VX_ExpandFX", INT32_MIN, INT32_MIN + 2, -e2},
        {"VX_BendFX", INT32_MAX, INT32_MAX, (b1 - b2) * 0.5f},
        {"VX_BendFX", INT32_MAX - 2, INT32_MAX, (b1 - b2) * 0.5f},
        {"VX_BendFX", INT32_MAX - 3, INT32_MAX, (b1 - b2) * 0.5f},
        {"VX_BendFX", 3, 6, (b1 - b2) * 0.5f},
        {"VX_BendFX", INT32_MIN, INT32_MIN + 3, b1},
    };
    for (const Case& c : cases) {
        const bool expand = std::string(c.effect) == "VX_ExpandFX";
        const std::string what = std::string(c.effect) + " mode " + std::to_string(c.stored);
        ArchiveWriter w;
        if (expand)
            w.Header(c.effect, 1).UInt(40).UInt(10).Long(c.stored);
        else
            w.Header(c.effect, 1).UInt(100).UInt(50).UInt(25).Long(c.stored);
        CentralSection(w, 1, 2);
        // Read by hand instead of through ReadAs, so that a failure names the effect and mode, and
        // the object is held as the base class since the loop covers two classes.
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        ASSERT_FALSE(archive->Failed()) << what << ": " << archive->Error();
        auto* fx = dynamic_cast<VX_FX_Constructor*>(item.get());
        ASSERT_NE(fx, nullptr) << what;
        SetFade(*fx, 1.0f);
        // A time at which the known waves are not at rest. Had the mode landed on the sine, expand
        // would play 0.84 * 0.125 + 0.075, about 0.18, instead of 0.075.
        fx->effectTime = 1.0f;
        fx->AdvanceTime(0.0f);
        if (auto* e = dynamic_cast<VX_ExpandFX*>(fx)) {
            EXPECT_EQ(e->expandMode.value, c.mode) << what;
            EXPECT_NEAR(e->currentAmplitude, c.played, 1e-6f) << what;
        } else {
            auto* b = dynamic_cast<VX_BendFX*>(fx);
            ASSERT_NE(b, nullptr) << what;
            EXPECT_EQ(b->bendMode.value, c.mode) << what;
            EXPECT_NEAR(b->currentAngle, c.played, 1e-6f) << what;
        }
    }
}

// ---- Kestrel --------------------------------------------------------------------------------

class Kestrel : public SceneSized {};

// The shift is the time over 2 Pi with whole turns dropped, so 3 Pi, one turn and a half, gives
// 0.5.
TEST_F(Kestrel, ShiftCyclesOncePer2Pi) {
    for (auto [t, shift] : {std::pair{0.0f, 0.0f}, {3 * Pi, 0.5f}, {Pi / 2, 0.25f}}) {
        EXPECT_NEAR(KestrelShift(t), shift, 1e-5f) << t;
    }
    // After a full turn rounding may leave the fraction at 0 or just under 1. The two mean the
    // same position in the cycle, so either is accepted.
    const float back = KestrelShift(2 * Pi);
    EXPECT_TRUE(back < 1e-5f || back > 1 - 1e-5f) << back;
}

TEST_F(Kestrel, EachGeometry) {
    Size(800, 600);
    {
        VX_KestrelLinear fx;
        fx.angle.SetValue(90u);
        fx.amplitude.SetValue(500u);
        fx.effectTime = 3 * Pi;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("Direction"), {0, -1}, 1e-5f, "Direction");
        Near(effect->Floats("Shift"), {0.5f}, 1e-5f, "Shift");
        EXPECT_EQ(effect->Floats("Scale").size(), 4u);
        EXPECT_EQ(renderer.gridDraws, 1);
    }
    // The amplitude goes into one of two components and the other is 0: axis 0 fills the second,
    // axis 1 the first. Raw 100 at 0.005 a step is 0.5.
    for (int axis : {0, 1}) {
        VX_KestrelRadial fx;
        fx.amplitude.SetValue(100u);
        fx.axis.value = axis;
        fx.centre.value = D3DXVECTOR3(400, 300, 0);
        fx.drawMode.value = 1;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("Amplitude"), {axis ? 0.5f : 0.0f, axis ? 0.0f : 0.5f}, 1e-6f,
             "Amplitude axis " + std::to_string(axis));
        Near(effect->Floats("Center"), {0.5f, 0.5f}, 1e-6f, "Center");
        EXPECT_EQ(renderer.quadDraws, 1) << "draw mode 1 covers the screen";
    }
    // Only the value 1 reverses the sign; 2 plays forwards like 0, so the field is compared with 1
    // and not just tested for being set.
    for (auto [reverse, sign] : {std::pair{0, 1.0f}, {1, -1.0f}, {2, 1.0f}}) {
        VX_KestrelVortical fx;
        fx.amplitude.SetValue(100u);
        fx.deformation.SetValue(300u);
        fx.ellipseAngle.value = 90;
        fx.reverse.value = reverse;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("Amplitude"), {0.5f * sign}, 1e-6f,
             "reverse " + std::to_string(reverse));
        Near(effect->Floats("ElipsDeform"), {0.3f}, 1e-6f, "ElipsDeform");
        // The two matrices are the turn onto the ellipse's axis and the turn back, each sent as 16
        // floats row by row, so index 1 is row 1, column 2. At 90 degrees that element is 1 in the
        // first and -1 in the second.
        const std::vector<float>& m2 = effect->Floats("r_matrix2");
        const std::vector<float>& m3 = effect->Floats("r_matrix3");
        ASSERT_EQ(m2.size(), 16u);
        EXPECT_NEAR(m2[1], 1.0f, 1e-6f);   // _12 = sin 90
        EXPECT_NEAR(m3[1], -1.0f, 1e-6f);  // the turn back
    }
}

// Without a stored axis the effect keeps axis 0. A stored 5 is kept as it is: loading doesn't
// limit the axis to 0 and 1.
TEST(KestrelRecords, RadialVersion1HasNoAxis) {
    struct Case {
        int version;
        int axis;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 5}}) {
        ArchiveWriter w;
        w.Header("VX_KestrelRadial", c.version).UInt(40);
        if (c.version >= 2) w.Long(c.axis);
        CentralSection(w, 8, 9);
        auto fx = ReadAs<VX_KestrelRadial>(w);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->axis.value, c.axis);
        EXPECT_FLOAT_EQ(fx->amplitude.Derived(), 0.2f);
    }
    ArchiveWriter w;
    // This class stores nothing of its own, so the base's section follows its header directly.
    w.Header("VX_KestrelLinear", 1);
    DirectionSection(w, 20, 45);
    auto linear = ReadAs<VX_KestrelLinear>(w);
    ASSERT_TRUE(linear);
    EXPECT_FLOAT_EQ(linear->amplitude.Derived(), 0.04f);
    EXPECT_FLOAT_EQ(linear->speed.Derived(), 0.1f) << "the stored speed raw 1 at scale 0.1";
    ArchiveWriter v;
    v.Header("VX_KestrelVortical", 1).UInt(10).UInt(33).Long(1).UInt(60);
    CentralSection(v, 1, 1);
    auto vortical = ReadAs<VX_KestrelVortical>(v);
    ASSERT_TRUE(vortical);
    EXPECT_FLOAT_EQ(vortical->deformation.Derived(), 0.01f);
    EXPECT_EQ(vortical->ellipseAngle.value, 33u);
    EXPECT_EQ(vortical->reverse.value, 1);
    EXPECT_FLOAT_EQ(vortical->amplitude.Derived(), 0.3f);
}

// ---- Line effects ---------------------------------------------------------------------------

class LineEffects : public SceneSized {};

// Mode 0 holds -a2 and mode 1 holds a1, so here mode 0 is the backward one and has its own
// amplitude, unlike the move effect. A raw step is 0.01. In the first row a2 is 0, and the
// negative zero compares equal to 0.
TEST_F(LineEffects, StretchAmplitudeForEachMode) {
    struct Case {
        int mode;
        unsigned a1Raw, a2Raw;
        float fade, effectTime, expected;
    };
    const Case cases[] = {
        {0, 50, 0, 1, 0, -0.0f},
        {0, 50, 30, 1, 0, -0.3f},
        {1, 50, 30, 0.5f, 0, 0.25f},
        {3, 50, 30, 1, Pi / 2, 0.5f},
    };
    for (const Case& c : cases) {
        Size(800, 600);
        VX_StretchFX fx;
        fx.stretchMode.value = c.mode;
        fx.amplitude.SetValue(c.a1Raw);
        fx.backAmplitude.SetValue(c.a2Raw);
        SetFade(fx, c.fade);
        fx.effectTime = c.effectTime;
        fx.AdvanceTime(0.0f);
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        Near(effect->Floats("amplitude"), {c.expected}, 1e-6f, "mode " + std::to_string(c.mode));
        EXPECT_EQ(renderer.gridDraws, 1);
    }
}

TEST_F(LineEffects, PerspectiveTurnAndDepth) {
    struct Case {
        int mode;
        unsigned turnRaw, backRaw, depthRaw;
        float effectTime, fade;
        float amplitude, pAmplitude;
    };
    const Case cases[] = {
        {0, 500, 0, 1, 0, 1, std::cos(1.0f) - 1, std::sin(1.0f) * 100},
        // Backwards only: M = b = 0.5, so g = -1 and both scale by M.
        {1, 500, 250, 1, 0, 1, (std::cos(1.0f) - 1) * 0.5f, -std::sin(1.0f) * 50},
        {0, 250, 0, 2, 0, 0.5f, (std::cos(0.5f) - 1) * 0.5f, std::sin(0.5f) * 20 * 0.5f * 10},
        {3, 0, 0, 1, 1, 1, 0, 0},  // M = 0 whatever the mode
        {0, 0, 0, 1, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Size(800, 600);
        VX_PerspectiveFX fx;
        fx.turnMode.value = c.mode;
        fx.turn.SetValue(c.turnRaw);
        fx.backTurn.SetValue(c.backRaw);
        fx.depth.SetValue(c.depthRaw);
        SetFade(fx, c.fade);
        // No AdvanceTime here: this effect works out its turn during the draw from the effect time
        // alone.
        fx.effectTime = c.effectTime;
        RecordingEffect* effect = Record(fx);
        RecordingRenderer renderer(800, 600);
        fx.Draw(&renderer);
        const std::string what =
            "mode " + std::to_string(c.mode) + " turn " + std::to_string(c.turnRaw);
        Near(effect->Floats("amplitude"), {c.amplitude}, 1e-4f, what);
        Near(effect->Floats("p_amplitude"), {c.pAmplitude}, 1e-3f, what);
    }
}

// Version 1 stores a side where later versions store the mode: 0 turns forwards only, 1 backwards
// only and 2 both ways by the same amount, all three played as the sine, mode 3. Version 2 stores
// a mode but no back turn, which becomes 0. Version 3 stores both.
TEST(LineRecords, PerspectiveVersionsAndStretch) {
    struct Case {
        int version;
        std::int32_t modeOrSide;
        unsigned turnRaw;
        unsigned expectedTurn, expectedBack;
        int expectedMode;
    };
    const Case cases[] = {
        {1, 1, 300, 0, 300, 3}, {1, 0, 300, 300, 0, 3},  {1, 2, 300, 300, 300, 3},
        {2, 4, 300, 300, 0, 4}, {3, 5, 300, 300, 77, 5},
    };
    for (const Case& c : cases) {
        ArchiveWriter w;
        w.Header("VX_PerspectiveFX", c.version).UInt(c.turnRaw).UInt(2).Long(c.modeOrSide);
        if (c.version >= 3) w.UInt(77);
        LineSection(w, 90, 100, 50);
        auto fx = ReadAs<VX_PerspectiveFX>(w);
        ASSERT_TRUE(fx);
        const std::string what = "version " + std::to_string(c.version);
        EXPECT_EQ(fx->turn.value, c.expectedTurn) << what;
        EXPECT_EQ(fx->backTurn.value, c.expectedBack) << what;
        EXPECT_EQ(fx->turnMode.value, c.expectedMode) << what;
        EXPECT_FLOAT_EQ(fx->depth.Derived(), 20.0f) << what;
        EXPECT_EQ(fx->lineDirection.value, 90u);
        // Unlike the direction-based effects, the loaded object's direction already matches the
        // stored angle, with no clone needed. Its y is also positive at 90 degrees, where theirs
        // is -1.
        EXPECT_NEAR(fx->lineDirection.Direction().y, 1.0f, 1e-6f) << "the direction follows";
        EXPECT_EQ(fx->centre.value, D3DXVECTOR3(100, 50, 7));
    }
    ArchiveWriter w;
    w.Header("VX_StretchFX", 1).Long(3).UInt(40).UInt(10);
    LineSection(w, 30, 1, 2);
    auto stretch = ReadAs<VX_StretchFX>(w);
    ASSERT_TRUE(stretch);
    EXPECT_EQ(stretch->stretchMode.value, 3);
    EXPECT_FLOAT_EQ(stretch->amplitude.Derived(), 0.4f);
    EXPECT_FLOAT_EQ(stretch->backAmplitude.Derived(), 0.1f);
    EXPECT_EQ(stretch->lineDirection.value, 30u);
    EXPECT_FLOAT_EQ(stretch->speed.Derived(), 0.05f);
}

TEST(EffectRecords, TheDirectionCentreAndLineClassesAreFiled) {
    // Every class's own minimal record is read by its reader, and a record cut short fails.
    for (const char* name :
         {"VX_MoveFX", "VX_WaterfallFX", "VX_CloudFX", "VX_ExpandFX", "VX_RadialWaveFX",
          "VX_RotationFX", "VX_BendFX", "VX_KestrelLinear", "VX_KestrelRadial",
          "VX_KestrelVortical", "VX_StretchFX", "VX_PerspectiveFX"}) {
        ArchiveWriter w;
        // One number and no base section is too short for any of the classes, even those without
        // fields of their own, so the read must run out of data and return no object.
        w.Header(name, 1).UInt(0);
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_EQ(item, nullptr) << name << ": a cut record gives no object";
        EXPECT_TRUE(archive->Failed()) << name;
        // Widens the name character by character, which is enough because class names are plain
        // ASCII.
        const std::u16string key(name, name + std::strlen(name));
        EXPECT_NE(FallbackEffectFile(key.c_str()), nullptr) << name << " has a file of ours";
    }
}

// What each class writes, its reader reads back: the fields, the base's section and the
// effect section, at the class's current version.
TEST(EffectRecords, EveryClassReadsWhatItWrites) {
    // Stores the object, appends the closing scene section the reader also expects, and reads the
    // whole back. ReadAs checks that no bytes remain, so a field written but not read fails even
    // where no value is compared. The result is the base item; each block casts it and keeps read
    // alive while using r.
    auto roundTrip = [](const VX_FX_Constructor& original) -> std::unique_ptr<VX_IOF_Item> {
        scene_test::Recording out;
        original.Store(out.archive);
        SceneSection(out.writer);
        return ReadAs<VX_IOF_Item>(out.writer);
    };
    // Four different values for the fields every effect shares, so two stored in the wrong order
    // would come back swapped. checkBase compares the raws, which are what a record holds.
    auto base = [](VX_FX_Constructor& fx) {
        fx.speed.SetValue(7u);
        fx.drawMode.value = 2;
        fx.scale.SetValue(30u);
        fx.phase.SetValue(40u);
    };
    auto checkBase = [](const VX_FX_Constructor& fx, const char* what) {
        EXPECT_EQ(fx.speed.value, 7u) << what;
        EXPECT_EQ(fx.drawMode.value, 2) << what;
        EXPECT_EQ(fx.scale.value, 30u) << what;
        EXPECT_EQ(fx.phase.value, 40u) << what;
    };
    {
        VX_MoveFX fx;
        base(fx);
        fx.moveMode.value = 4;
        fx.backAmplitude.SetValue(11u);
        fx.amplitude.SetValue(12u);
        // Assigned without announcing, which is enough here: the record stores the angle, not the
        // direction derived from it.
        fx.angle.value = 33;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_MoveFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "move");
        EXPECT_EQ(r->moveMode.value, 4) << "the current version converts nothing";
        EXPECT_EQ(r->backAmplitude.value, 11u);
        EXPECT_EQ(r->amplitude.value, 12u);
        EXPECT_EQ(r->angle.value, 33u);
    }
    {
        VX_WaterfallFX fx;
        base(fx);
        fx.translucency.SetValue(5u);
        fx.layerCount.value = 3;
        fx.noiseAmplitude.SetValue(6u);
        fx.reserve.SetValue(7u);
        fx.threshold.SetValue(8u);
        fx.noiseMap.Assign(u"Q:\\n.png", 9);
        fx.baseColour.value = 0x00102030;
        fx.off.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_WaterfallFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "waterfall");
        EXPECT_EQ(r->translucency.value, 5u);
        EXPECT_EQ(r->layerCount.value, 3u);
        EXPECT_EQ(r->noiseAmplitude.value, 6u);
        EXPECT_EQ(r->reserve.value, 7u);
        EXPECT_EQ(r->threshold.value, 8u);
        EXPECT_EQ(r->noiseMap.GetValue(), 9);
        EXPECT_EQ(r->baseColour.value, 0x00102030u);
        EXPECT_EQ(r->off.value, 1);
    }
    {
        VX_CloudFX fx;
        base(fx);
        fx.firstColour.value = 0x00010203;
        fx.secondColour.value = 0x00040506;
        fx.cloudImage.Assign(u"Q:\\c.png", 1);
        fx.secondImage.Assign(u"Q:\\d.png", 2);
        fx.threshold.SetValue(3u);
        fx.density.SetValue(4u);
        fx.perspective.depth.SetValue(5u);
        fx.perspective.height.SetValue(6u);
        fx.perspective.textureOffset.SetValue(7u);
        fx.perspective.flip.value = 1;
        // The reserve fields are carried through a save even though no draw test looks at them;
        // dropping one would shift the fields stored after it.
        fx.perspective.firstReserve.SetValue(8u);
        fx.perspective.secondReserve.SetValue(9u);
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_CloudFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "cloud");
        EXPECT_EQ(r->secondColour.value, 0x00040506u);
        EXPECT_EQ(r->secondImage.GetValue(), 2);
        EXPECT_EQ(r->density.value, 4u);
        EXPECT_EQ(r->perspective.textureOffset.value, 7u);
        EXPECT_EQ(r->perspective.flip.value, 1);
        EXPECT_EQ(r->perspective.secondReserve.value, 9u);
    }
    {
        VX_ExpandFX fx;
        base(fx);
        fx.amplitude.SetValue(1u);
        fx.backAmplitude.SetValue(2u);
        // Mode 1 shows that no conversion takes place: treated as version 1 it would come back as
        // 3.
        fx.expandMode.value = 1;
        fx.centre.value = D3DXVECTOR3(4, 5, 6);
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_ExpandFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "expand");
        EXPECT_EQ(r->expandMode.value, 1) << "version 2 keeps its mode";
        EXPECT_EQ(r->backAmplitude.value, 2u);
        EXPECT_EQ(r->centre.value, D3DXVECTOR3(4, 5, 6));
    }
    {
        VX_RadialWaveFX fx;
        base(fx);
        fx.ringScale.SetValue(3u);
        fx.waveDirection.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_RadialWaveFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "radial wave");
        EXPECT_EQ(r->ringScale.value, 3u);
        EXPECT_EQ(r->waveDirection.value, 1);
    }
    {
        VX_RotationFX fx;
        base(fx);
        fx.ellipseRatio.SetValue(3u);
        fx.tiltAngle.value = 4;
        fx.reverse.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_RotationFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "rotation");
        EXPECT_EQ(r->ellipseRatio.value, 3u);
        EXPECT_EQ(r->tiltAngle.value, 4u);
        EXPECT_EQ(r->reverse.value, 1);
    }
    {
        VX_BendFX fx;
        base(fx);
        fx.backBendAngle.SetValue(3u);
        fx.bendStrength.SetValue(4u);
        // As with expand, mode 1 would come back as 4 if the record were written under version 1.
        fx.bendMode.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_BendFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "bend");
        EXPECT_EQ(r->bendMode.value, 1);
        EXPECT_EQ(r->bendStrength.value, 4u);
    }
    {
        VX_KestrelLinear fx;
        base(fx);
        fx.amplitude.SetValue(3u);
        fx.angle.value = 4;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_KestrelLinear*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "kestrel linear");
        EXPECT_EQ(r->angle.value, 4u);
    }
    {
        VX_KestrelRadial fx;
        base(fx);
        fx.axis.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_KestrelRadial*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "kestrel radial");
        EXPECT_EQ(r->axis.value, 1);
    }
    {
        VX_KestrelVortical fx;
        base(fx);
        fx.ellipseAngle.value = 3;
        fx.reverse.value = 1;
        fx.amplitude.SetValue(4u);
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_KestrelVortical*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "kestrel vortical");
        EXPECT_EQ(r->ellipseAngle.value, 3u);
        EXPECT_EQ(r->amplitude.value, 4u);
    }
    {
        VX_StretchFX fx;
        base(fx);
        // The highest of the swing modes, checked to come back as stored; this class has no older
        // modes to convert in these tests.
        fx.stretchMode.value = 5;
        fx.backAmplitude.SetValue(3u);
        fx.lineDirection.value = 4;
        fx.centre.value = D3DXVECTOR3(1, 2, 3);
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_StretchFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "stretch");
        EXPECT_EQ(r->stretchMode.value, 5);
        EXPECT_EQ(r->lineDirection.value, 4u);
        EXPECT_EQ(r->centre.value, D3DXVECTOR3(1, 2, 3));
    }
    {
        VX_PerspectiveFX fx;
        base(fx);
        fx.turn.SetValue(3u);
        fx.backTurn.SetValue(4u);
        fx.depth.SetValue(5u);
        // Had the record been read as version 1, this 1 would be taken for a side and the forward
        // turn would come back as 0.
        fx.turnMode.value = 1;
        auto read = roundTrip(fx);
        auto* r = dynamic_cast<VX_PerspectiveFX*>(read.get());
        ASSERT_NE(r, nullptr);
        checkBase(*r, "perspective");
        EXPECT_EQ(r->turn.value, 3u);
        EXPECT_EQ(r->backTurn.value, 4u);
        EXPECT_EQ(r->depth.value, 5u);
        EXPECT_EQ(r->turnMode.value, 1);
    }
}

}  // namespace
