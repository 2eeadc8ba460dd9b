// What the direction, centre and line effects draw, through the real layer over the
// fixture's gradient (red 4x, green 4y, so every pixel tells which picture point it shows):
// the effects' own files from common_res.dll, the frame read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "layers/VX_CloudFX.h"
#include "layers/VX_ExpandFX.h"
#include "layers/VX_KestrelFX.h"
#include "layers/VX_MoveFX.h"
#include "layers/VX_StretchFX.h"
#include "tests/layers/fx_support.h"
#include "tests/support/PixelFixture.h"

using namespace test_support;
using d3d9_test::Channel;

namespace {

constexpr float Pi = 3.14159265f;

struct Point {
    float x, y;
};
// From a pixel's centre to the picture point it should show, both in pixels.
using Mapping = std::function<Point(Point)>;

class DirectionPixels : public fx_test::EffectPixels {
protected:
    // The effect drawn in draw mode 1 over the started layer.
    template <class Fx>
    std::vector<D3DCOLOR> Draw(Fx& made, int drawMode = 1) {
        StartLayer();
        made.drawMode.value = drawMode;
        ObjectList list;
        AddEffect(list, made);
        return Frame(list);
    }

    // Every pixel whose picture point lies inside the picture shows that point; returns how
    // many were checked.
    int ExpectMapping(const std::vector<D3DCOLOR>& px, const Mapping& map, const std::string& what,
                      int tolerance = 3) {
        int checked = 0, wrong = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) {
                const Point s = map({float(x) + 0.5f, float(y) + 0.5f});
                if (s.x < 0.6f || s.y < 0.6f || s.x > float(W) - 0.6f || s.y > float(H) - 0.6f)
                    continue;
                ++checked;
                const D3DCOLOR c = At(px, x, y);
                const float red = 4 * (s.x - 0.5f), green = 4 * (s.y - 0.5f);
                if (std::fabs(Channel(c, 16) - red) > tolerance ||
                    std::fabs(Channel(c, 8) - green) > tolerance) {
                    if (++wrong <= 3)
                        ADD_FAILURE() << what << " at " << x << "," << y << ": shows "
                                      << Channel(c, 16) / 4.0f << "," << Channel(c, 8) / 4.0f
                                      << ", expected " << s.x - 0.5f << "," << s.y - 0.5f;
                }
            }
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_GT(checked, int(W * H / 4)) << what;
        return checked;
    }

    // A turn of p about the centre c by a (x' = x cos - y sin, y' = x sin + y cos).
    static Point Turn(Point p, Point c, float a) {
        const float dx = p.x - c.x, dy = p.y - c.y;
        return {c.x + dx * std::cos(a) - dy * std::sin(a),
                c.y + dx * std::sin(a) + dy * std::cos(a)};
    }
};

TEST_F(DirectionPixels, MoveShiftsThePictureAlongTheDirection) {
    struct Case {
        unsigned angle;
        int mode;
        float dx, dy;  // how far the picture moves, in pixels
    };
    // Raw 625 is 0.125 of the picture: 8 pixels across, 6 down.
    for (const Case& c : {Case{0, 0, 8, 0}, Case{90, 0, 0, -6}, Case{180, 1, 8, 0},
                          Case{270, 0, 0, 6}, Case{0, 2, -8, 0}}) {
        VX_MoveFX made;
        made.amplitude.SetValue(625u);
        made.backAmplitude.SetValue(625u);
        made.angle.SetValue(c.angle);
        made.moveMode.value = c.mode;
        const auto px = Draw(made);
        ExpectMapping(
            px,
            [&](Point p) {
                return Point{p.x - c.dx, p.y - c.dy};
            },
            "angle " + std::to_string(c.angle) + " mode " + std::to_string(c.mode));
    }
}

TEST_F(DirectionPixels, ExpandZoomsAboutTheCentre) {
    struct Case {
        int mode;
        float cx, cy, zoom;
    };
    for (const Case& c : {Case{0, 32, 24, 1.25f}, Case{1, 32, 24, 0.8f}, Case{0, 16, 12, 1.25f}}) {
        VX_ExpandFX made;  // amplitude 0.25
        made.backAmplitude.SetValue(50u);
        made.expandMode.value = c.mode;
        made.centre.value = D3DXVECTOR3(c.cx, c.cy, 0);
        const auto px = Draw(made);
        const float k = c.mode == 0 ? 1 / 1.25f : 1.25f;
        ExpectMapping(
            px,
            [&](Point p) {
                return Point{c.cx + (p.x - c.cx) * k, c.cy + (p.y - c.cy) * k};
            },
            "mode " + std::to_string(c.mode) + " centre " + std::to_string(c.cx));
    }
}

TEST_F(DirectionPixels, RotationTurnsAboutTheCentre) {
    struct Case {
        unsigned ratioRaw;
        float angle, cx, cy;
        int reverse;
    };
    // Ratio raw 0 would divide by zero: it turns on a circle like 1000.
    for (const Case& c :
         {Case{1000, Pi / 2, 32, 24, 0}, Case{0, 0.4f, 32, 24, 0}, Case{1000, 0.4f, 20, 30, 1}}) {
        VX_RotationFX made;
        made.ellipseRatio.SetValue(c.ratioRaw);
        made.reverse.value = c.reverse;
        made.centre.value = D3DXVECTOR3(c.cx, c.cy, 0);
        made.effectTime = c.angle - 0.1f * 0.005f;  // the frame's clock step brings it there
        const auto px = Draw(made);
        const float a = c.reverse ? -c.angle : c.angle;
        ExpectMapping(
            px,
            [&](Point p) {
                return Turn(p, {c.cx, c.cy}, a);
            },
            "ratio raw " + std::to_string(c.ratioRaw));
    }
}

TEST_F(DirectionPixels, BendTurnsMoreFurtherOut) {
    for (unsigned strengthRaw : {0u, 50u}) {
        VX_BendFX made;
        made.bendAngle.SetValue(250u);  // 0.5 rad
        made.bendMode.value = 1;
        made.bendStrength.SetValue(strengthRaw);  // "Bend" 0 or 1
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        made.scale.SetValue(0u);  // hostile: the shader's constants stay finite
        const auto px = Draw(made);
        const float bend = strengthRaw * 0.02f;
        ExpectMapping(
            px,
            [&](Point p) {
                const float r = std::hypot(p.x - 32, p.y - 24) / float(H);
                return Turn(p, {32, 24}, 0.5f * (1 + bend * r));
            },
            "strength raw " + std::to_string(strengthRaw));
    }
}

TEST_F(DirectionPixels, RadialWaveRingsFromTheCentre) {
    VX_RadialWaveFX made;
    made.amplitude.SetValue(250u);    // 0.0625 of the picture: 4 pixels across
    made.waveLength.SetValue(2490u);  // 0.25: four rings per picture width
    made.centre.value = D3DXVECTOR3(24, 20, 0);
    const auto px = Draw(made);  // effect time 5 at speed 50: "time" -0.4
    const float by = 48.0f * (75.0f / 75.0f) / 64.0f;
    int moved = 0;
    ExpectMapping(
        px,
        [&](Point p) {
            const float u = p.x / W, v = p.y / H;
            const float qx = u - 24.0f / W, qy = (v - 20.0f / H) * by;
            const float r = std::hypot(qx, qy);
            if (r < 1e-6f) return p;
            const float wave = std::sin(2 * Pi * (r * 4 - 0.4f));
            const float su = u + qx / r * 0.0625f * wave, sv = v + qy / r / by * 0.0625f * wave;
            // The shift points away from or towards the centre.
            if (std::fabs(wave) > 0.5f) ++moved;
            return Point{su * W, sv * H};
        },
        "radial wave", 4);
    EXPECT_GT(moved, int(W * H / 4));
}

// Where the radial shift of the drawn picture changes sign along a ray from the centre
// (32, 24), in pixels from the centre: the rings the wave draws, measured on the pixels.
std::vector<float> RingRadii(const std::vector<D3DCOLOR>& px, int dx, int dy) {
    std::vector<float> radii;
    float lastS = 0, lastShift = 0;
    for (int step = 1; step <= 19; ++step) {
        const int x = 32 + dx * step - (dx < 0 ? 1 : 0), y = 24 + dy * step - (dy < 0 ? 1 : 0);
        const D3DCOLOR c = px[std::size_t(y) * 64 + std::size_t(x)];
        // The picture point shown (red 4x, green 4y) less the pixel's own centre, away from
        // the centre counted positive.
        const float shownX = Channel(c, 16) / 4.0f + 0.5f, shownY = Channel(c, 8) / 4.0f + 0.5f;
        const float shift = dx * (shownX - (float(x) + 0.5f)) + dy * (shownY - (float(y) + 0.5f));
        const float s = dx ? std::fabs(float(x) + 0.5f - 32) : std::fabs(float(y) + 0.5f - 24);
        if (step > 1 && (lastShift > 0) != (shift > 0) && s > 1.5f)
            radii.push_back(lastS + (s - lastS) * lastShift / (lastShift - shift));
        lastS = s;
        lastShift = shift;
    }
    return radii;
}

TEST_F(DirectionPixels, RadialWaveRingsAreRoundAndRunOutwards) {
    // Four rings per picture width (16 pixels apart), a shift of up to 4 pixels, the centre
    // in the middle of the 64 x 48 frame. Two frames an effect time of 2.5 apart: the default
    // direction moves the rings 0.2 of a wave length (3.2 pixels) outwards.
    std::vector<float> before[4], after[4];
    const int rays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int frame = 0; frame < 2; ++frame) {
        VX_RadialWaveFX made;
        made.amplitude.SetValue(250u);
        made.waveLength.SetValue(2490u);
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        made.effectTime = frame * 2.5f;  // the frame's clock step adds 5
        const auto px = Draw(made);
        for (int r = 0; r < 4; ++r)
            (frame ? after : before)[r] = RingRadii(px, rays[r][0], rays[r][1]);
    }
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(testing::Message() << "ray " << rays[r][0] << "," << rays[r][1]);
        // "time" -0.4: the shift changes sign at 6.4 and 14.4 pixels whichever the axis.
        ASSERT_EQ(before[r].size(), 2u) << (before[r].empty() ? 0 : before[r][0]);
        EXPECT_NEAR(before[r][0], 6.4f, 1.0f);
        EXPECT_NEAR(before[r][1], 14.4f, 1.0f);
        ASSERT_FALSE(after[r].empty());
        // The first ring's radius grows by 3.2 pixels.
        float nearest = after[r][0];
        for (float a : after[r])
            if (std::fabs(a - before[r][0]) < std::fabs(nearest - before[r][0])) nearest = a;
        EXPECT_NEAR(nearest - before[r][0], 3.2f, 1.0f);
    }
}

TEST_F(DirectionPixels, StretchActsAboutTheLine) {
    struct Case {
        unsigned lineAngle;
        int mode;
        float k;  // how much the picture is stretched across the line
    };
    for (const Case& c : {Case{0, 1, 2}, Case{90, 1, 2}, Case{0, 0, 0.7f}}) {
        VX_StretchFX made;
        made.amplitude.SetValue(100u);     // +1
        made.backAmplitude.SetValue(30u);  // -0.3
        made.stretchMode.value = c.mode;
        made.lineDirection.SetValue(c.lineAngle);
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        const auto px = Draw(made);
        ExpectMapping(
            px,
            [&](Point p) {
                if (c.lineAngle == 0) return Point{p.x, 24 + (p.y - 24) / c.k};
                return Point{32 + (p.x - 32) / c.k, p.y};
            },
            "line angle " + std::to_string(c.lineAngle) + " mode " + std::to_string(c.mode));
    }
}

TEST_F(DirectionPixels, PerspectiveTiltsAboutTheLine) {
    for (unsigned depthRaw : {0u, 1u}) {
        VX_PerspectiveFX made;
        made.turn.SetValue(500u);  // g = 1
        made.depth.SetValue(depthRaw);
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        const auto px = Draw(made);
        const float c = std::cos(1.0f), q = depthRaw ? std::sin(1.0f) * 100 * 0.01f : 0.0f;
        ExpectMapping(
            px,
            [&](Point p) {
                const float d = p.y / H - 0.5f, b = p.x / W - 0.5f;
                const float a = d / (c - d * q);
                return Point{(0.5f + b * (1 + a * q)) * W, (0.5f + a) * H};
            },
            "depth raw " + std::to_string(depthRaw));
        // The row on the line shows itself.
        EXPECT_TRUE(ColorNear(At(px, 40, 24), GradientPixel(40, 24), 3)) << depthRaw;
        if (depthRaw) {
            // The side that turns away shrinks more: rows above and below the line are not
            // mirror images.
            const int above = Channel(At(px, 32, 24 - 6), 8) / 4 - 24;
            const int below = Channel(At(px, 32, 24 + 6), 8) / 4 - 24;
            EXPECT_GT(std::abs(above + below), 2) << above << " " << below;
        }
    }
}

TEST_F(DirectionPixels, KestrelEffectsCycleWithTheirGeometry) {
    {
        VX_KestrelLinear made;
        made.amplitude.SetValue(50u);  // 0.1 of the picture along x
        made.effectTime = Pi / 2;      // a quarter cycle: the full sway
        const auto px = Draw(made);
        ExpectMapping(
            px,
            [&](Point p) {
                return Point{p.x - 6.4f, p.y};
            },
            "linear");
    }
    for (int axis : {0, 1}) {
        VX_KestrelRadial made;
        made.amplitude.SetValue(100u);  // 0.5
        made.axis.value = axis;
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        made.effectTime = Pi / 2;
        const auto px = Draw(made);
        ExpectMapping(
            px,
            [&](Point p) {
                if (axis) return Point{32 + (p.x - 32) / 1.5f, p.y};
                return Point{p.x, 24 + (p.y - 24) / 1.5f};
            },
            "radial axis " + std::to_string(axis));
    }
    for (int reverse : {0, 1}) {
        VX_KestrelVortical made;
        made.amplitude.SetValue(200u);  // 1 rad at the centre
        made.reverse.value = reverse;
        made.centre.value = D3DXVECTOR3(32, 24, 0);
        made.effectTime = Pi / 2;
        const auto px = Draw(made);
        ExpectMapping(
            px,
            [&](Point p) {
                const float r = std::hypot(p.x - 32, p.y - 24) / float(H);
                const float a = (reverse ? -1.0f : 1.0f) * std::exp(-4 * r);
                return Turn(p, {32, 24}, a);
            },
            "vortical reverse " + std::to_string(reverse));
    }
}

TEST_F(DirectionPixels, CloudsDriftOverTheFrameAndKeepItWhereThin) {
    // A cloud picture of white columns on black, one tile per picture height (scale 1).
    auto columns = [](UINT x, UINT) -> D3DCOLOR { return x < 8 ? 0xFFFFFFFFu : 0xFF000000u; };
    auto cloudAt = [](float u) {  // white where the tile's x coordinate is in its left half
        const float f = u - std::floor(u);
        return f < 0.5f;
    };
    std::vector<D3DCOLOR> first;
    for (float t : {0.0f, 0.25f}) {
        StartLayer();
        VX_CloudFX made;
        made.cloudImage.Assign(u"Q:\\clouds.png", 4);
        SetPicture(made.cloudImage, 16, 16, columns);
        made.scale.SetValue(125u);   // 1.0
        made.density.SetValue(50u);  // 1.0: white is fully covered
        made.firstColour.value = 0x00FFFFFF;
        made.drawMode.value = 1;
        made.effectTime = t - 0.1f * 0.001f;
        ObjectList list;
        AddEffect(list, made);
        const auto px = Frame(list);
        int clouds = 0, frame = 0;
        for (UINT y = 0; y < H; y += 2)
            for (UINT x = 0; x < W; ++x) {
                // Tiles across: the width over the height; the clouds move along +x by T.
                const float u = (float(x) + 0.5f) / W * (float(W) / H) - t;
                const float edge = std::fabs((u - std::floor(u)) - 0.5f);
                if (edge < 0.06f || (u - std::floor(u)) < 0.06f || (u - std::floor(u)) > 0.94f)
                    continue;
                if (cloudAt(u)) {
                    ++clouds;
                    ASSERT_TRUE(ColorNear(At(px, x, y), 0xFFFFFFFFu, 4))
                        << t << " at " << x << "," << y;
                } else {
                    ++frame;
                    ASSERT_TRUE(ColorNear(At(px, x, y), GradientPixel(x, y), 3))
                        << "the frame below thin cloud, " << t << " at " << x << "," << y;
                }
            }
        EXPECT_GT(clouds, 100);
        EXPECT_GT(frame, 100);
        if (t == 0)
            first = px;
        else
            EXPECT_NE(first, px) << "the clouds moved";
    }
}

TEST_F(DirectionPixels, CloudsInDrawMode0CoverOnlyTheirQuad) {
    StartLayer();
    VX_CloudFX made;
    made.cloudImage.Assign(u"Q:\\white.png", 5);
    SetPicture(made.cloudImage, 4, 4, [](UINT, UINT) -> D3DCOLOR { return 0xFFFFFFFFu; });
    made.density.SetValue(50u);
    made.firstColour.value = 0x000000FF;                     // red clouds
    made.placement.SetRect(32, 24, D3DXVECTOR3(16, 12, 0));  // the top left quarter
    ObjectList list;
    AddEffect(list, made);
    const auto px = Frame(list);
    for (UINT y = 1; y < H; y += 3)
        for (UINT x = 1; x < W; x += 3) {
            const bool inside = x < 32 && y < 24;
            const D3DCOLOR expected = inside ? 0xFFFF0000u : GradientPixel(x, y);
            ASSERT_TRUE(ColorNear(At(px, x, y), expected, 3)) << x << "," << y;
        }
}

TEST_F(DirectionPixels, WaterfallSlidesCopiesInsideItsQuadAndKeepsTheFrame) {
    struct Case {
        const char* what;
        unsigned layers;
        int off, drawMode;
        bool falls;
    };
    const Case cases[] = {
        {"one layer after a swap", 1, 0, 1, true},
        {"one layer in a spare run", 1, 0, 2, true},
        {"switched off", 1, 1, 1, false},
        {"no layers and no noise", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        VX_WaterfallFX made;
        made.layerCount.value = c.layers;
        made.off.value = c.off;
        made.amplitude.SetValue(50u);  // 0.2 of the picture at full cycle
        made.angle.SetValue(270u);     // down
        made.effectTime = 0.5f;        // half way: 0.1 of the picture, fully opaque
        made.placement.SetRect(32, 48, D3DXVECTOR3(16, 24, 0));  // the left half
        const auto px = Draw(made, c.drawMode);
        ExpectMapping(
            px,
            [&](Point p) {
                if (c.falls && p.x < 32) return Point{p.x, p.y - 4.8f};
                return p;
            },
            c.what, 4);
    }
}

}  // namespace
