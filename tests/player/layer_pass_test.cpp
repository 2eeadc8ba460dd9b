// The layer's frame: background placement, the camera over the picture, objects that read the
// frame drawn below them, device loss. Checked on the pixels of an offscreen device.
#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/VX_SimpleMesh.h"
#include "tests/support/PixelFixture.h"

namespace test_support {
namespace {

constexpr int Tolerance = 10;

// An effect drawing the frame below through a colour function of `rgb` (the "Background"
// sample), with alpha `alpha`.
std::string BackgroundEffect(const char* expression) {
    return std::string(R"(vxfx 1 "test";
texture Background;
sampler Bg { Texture = Background; AddressU = Clamp; AddressV = Clamp;
             MinFilter = Point; MagFilter = Point; MipFilter = None; }
fragment Main """
void main() {
    vec4 s = texture(Bg, vx_Tex0.xy);
    vx_FragColor = )") +
           expression + R"(;
}
""";
technique Main { pass P0 { fragment = Main; AlphaBlendEnable = True; SrcBlend = SrcAlpha;
                          DestBlend = InvSrcAlpha; CullMode = None; } }
)";
}

D3DCOLOR Invert(D3DCOLOR c) { return (c & 0xFF000000u) | (~c & 0x00FFFFFFu); }
D3DCOLOR SwapRB(D3DCOLOR c) {
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}

// A quad mesh of one rectangle in scene units, drawn with the fixed-function sprite draw.
struct Square {
    void Make(float x, float y, float w, float h, D3DCOLOR color, IDirect3DDevice9* device) {
        mesh.SetQuadCount(1);
        auto* v = mesh.vertices.LockAs<DX_V::PCT>();
        ASSERT_TRUE(v);
        v[0] = {x, y + h, 0, color, 0, 1};
        v[1] = {x, y, 0, color, 0, 0};
        v[2] = {x + w, y + h, 0, color, 1, 1};
        v[3] = {x + w, y, 0, color, 1, 0};
        mesh.vertices.Unlock();
        white = d3d9_test::MakeTexture(device, 1, 1, {0xFFFFFFFFu});
    }
    void Draw(VX_ABRender& renderer) {
        CurrentD3DDevice()->SetTexture(0, white.get());
        renderer.DrawSpriteRangeFx(mesh, nullptr, 0, 1);
    }
    VX_IndexedMesh<DX_V::PCT> mesh;
    Ref<IDirect3DTexture9> white;
};

class PassTest : public PixelFixture {
protected:
    // An object that draws the frame below through the effect over the layer's screen quad.
    TestObject& AddReader(ObjectList& list, ComHolder<ID3DXEffect>& fx) {
        TestObject& o = Add(list);
        o.readsFrame = true;
        o.draw = [&fx](VX_ABRender& r) {
            fx->SetTexture("Background", r.GetTargetTexture().Get());
            r.DrawFx(r.GetScreenQuad(), &fx);
        };
        return o;
    }
    TestObject& AddSquare(ObjectList& list, Square& square) {
        TestObject& o = Add(list);
        o.draw = [&square](VX_ABRender& r) { square.Draw(r); };
        return o;
    }
    // Every sampled pixel of the back buffer is `expected` of the picture pixel there.
    void ExpectPicture(const std::vector<D3DCOLOR>& pixels,
                       const std::function<D3DCOLOR(UINT, UINT)>& expected,
                       const std::function<bool(UINT, UINT)>& skip = nullptr) {
        for (UINT y = 4; y < H; y += 8)
            for (UINT x = 4; x < W; x += 8) {
                if (skip && skip(x, y)) continue;
                EXPECT_TRUE(ColorNear(At(pixels, x, y), expected(x, y), Tolerance))
                    << "at " << x << ", " << y;
            }
    }
};

// ---- Background placement -----------------------------------------------------------------

TEST_F(PassTest, BackgroundIsPlacedByEachViewMode) {
    // A 64 x 16 picture in a 64 x 48 back buffer: four vertical stripes of 16 pixels.
    const D3DCOLOR stripes[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Case {
        int mode;
        // Expected colour at (x, y) of the back buffer.
        std::function<D3DCOLOR(UINT, UINT)> expected;
    };
    const Case cases[] = {
        // Stretch: the stripes over the whole back buffer.
        {0, [&](UINT x, UINT) { return stripes[x / 16]; }},
        // Fit: a 64 x 16 band in the middle, opaque black borders above and below.
        {1, [&](UINT x, UINT y) { return y >= 16 && y < 32 ? stripes[x / 16] : 0xFF000000u; }},
        // Fill: height 48, width 192 centred: only the middle of stripes 1 and 2 shows.
        {2, [&](UINT x, UINT) { return x < 32 ? stripes[1] : stripes[2]; }},
    };
    for (const Case& c : cases) {
        StartLayer(64, 16, nullptr, [&](UINT x, UINT) { return stripes[x / 16]; });
        layer->SetViewMode(c.mode);
        DrawFrame();
        const auto pixels = BackBuffer();
        for (UINT y = 2; y < H; y += 4)
            for (UINT x = 2; x < W; x += 4) {
                // Skip the pixels next to a stripe or border edge, where filtering mixes.
                if ((x + 2) % 16 < 4 && x > 4) continue;
                if (c.mode == 1 && (y == 14 || y == 18 || y == 30 || y == 34)) continue;
                EXPECT_TRUE(ColorNear(At(pixels, x, y), c.expected(x, y), Tolerance))
                    << "mode " << c.mode << " at " << x << ", " << y;
            }
    }
}

TEST_F(PassTest, BackgroundOnAMultisampledBackBufferReachesEveryEdgePixel) {
    // As above, on a device with an antialiased back buffer, every pixel checked, the first
    // and last rows and columns among them: the picture covers its own edge pixels whole and
    // the border strips do not reach into them. The picture is sampled at its texel centres,
    // so only Fill, which magnifies it threefold, mixes the two stripes in its middle.
    device = d3d9_test::MakeMultisampledDevice(d3d.get(), W, H);
    ASSERT_TRUE(device);
    MakeDeviceCurrent(device.get());
    const D3DCOLOR stripes[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    struct Case {
        int mode;
        std::function<D3DCOLOR(UINT, UINT)> expected;
        std::function<bool(UINT, UINT)> mixed;
    };
    const Case cases[] = {
        {0, [&](UINT x, UINT) { return stripes[x / 16]; }, [](UINT, UINT) { return false; }},
        {1, [&](UINT x, UINT y) { return y >= 16 && y < 32 ? stripes[x / 16] : 0xFF000000u; },
         [](UINT, UINT) { return false; }},
        {2, [&](UINT x, UINT) { return x < 32 ? stripes[1] : stripes[2]; },
         [](UINT x, UINT) { return x >= 31 && x <= 32; }},
    };
    for (const Case& c : cases) {
        StartLayer(64, 16, nullptr, [&](UINT x, UINT) { return stripes[x / 16]; });
        layer->SetViewMode(c.mode);
        DrawFrame();
        const auto pixels = BackBuffer();
        int wrong = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x) {
                if (c.mixed(x, y)) continue;
                if (!ColorNear(At(pixels, x, y), c.expected(x, y), Tolerance) && ++wrong <= 4)
                    ADD_FAILURE() << "mode " << c.mode << " at " << x << ", " << y << ": "
                                  << std::hex << At(pixels, x, y);
            }
        EXPECT_EQ(wrong, 0) << "mode " << c.mode;
    }
    // A reader that replaces the frame over the screen quad reaches the edges as well.
    StartLayer();
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    ObjectList objects;
    AddReader(objects, invert);
    DrawFrame(objects);
    const auto pixels = BackBuffer();
    for (UINT y = 0; y < H; ++y)
        for (UINT x = 0; x < W; ++x)
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                ASSERT_TRUE(ColorNear(At(pixels, x, y), Invert(GradientPixel(x, y)), Tolerance))
                    << "reader at " << x << ", " << y << ": " << std::hex << At(pixels, x, y); }
}

TEST_F(PassTest, FrameWithoutReadersStaysOnTheBackBuffer) {
    StartLayer();
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    AddSquare(objects, square);
    DrawFrame(objects);
    EXPECT_FALSE(layer->IsOffscreen());
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        return x >= 8 && x < 24 && y >= 8 && y < 24 ? 0xFFFF0000u : GradientPixel(x, y);
    });
}

// ---- The camera over the picture ----------------------------------------------------------

struct Vec2 {
    Vec2(float x, float y) : x(x), y(y) {}
    Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(float f) const { return {x * f, y * f}; }
    float x, y;
};

// The picture coordinate a back-buffer pixel shows, decoded from the gradient.
Vec2 Shown(D3DCOLOR c) {
    return Vec2(((c >> 16) & 0xFF) / 4.0f + 0.5f, ((c >> 8) & 0xFF) / 4.0f + 0.5f);
}

TEST_F(PassTest, StaticCameraKeepsTheViewStill) {
    StartLayer();
    for (int frame = 0; frame < 10; ++frame) {
        layer->Update(0.1f * frame);
        DrawFrame();
        const Vec2 centre = Shown(At(BackBuffer(), 32, 24));
        EXPECT_NEAR(centre.x, 32.0f, 1.5f);
        EXPECT_NEAR(centre.y, 24.0f, 1.5f);
    }
}

TEST_F(PassTest, PathCameraMovesAndZoomsAsItsFormulaSays) {
    auto made = std::make_unique<VX_2D_Light>();
    VXM_Camera& camera = made->camera;
    camera.mode.value = 2;
    camera.speed.SetValue(50);
    auto point = [](float x, float y, float duration, unsigned int zoom) {
        VX_SafePtr<DX_CamPathPnt> p(new DX_CamPathPnt());
        p->value = D3DXVECTOR3(x, y, 0);
        p->travelTime.value = duration;
        p->scalePercent.value = zoom;
        return p;
    };
    camera.path.points = {point(24, 18, 1.0f, 100), point(40, 30, 1.0f, 200)};
    StartLayer(W, H, std::move(made));
    layer->ResetView();  // the extent: 80 % of the picture
    // The picture is laid out at its extent, so the scene is 51 x 38 units.
    ASSERT_EQ(layer->camera.extentWidth.value, 51u);
    for (int frame = 0; frame <= 25; ++frame) {
        const float t = 0.1f * frame;
        layer->Update(t);
        DrawFrame();
        // Camera time T = t (speed 1, steps of 0.1 s). The first segment runs P0 -> P1 over
        // [0, 1], the second P1 -> P0 over [1, 2], then P0 -> P1 again.
        const float T = layer->camera.speed.running;
        ASSERT_NEAR(T, t, 1e-4f);
        const int segment = std::min(int(T / 1.0f + 1e-4f), 2);
        const float start = float(segment);
        const bool toP1 = segment % 2 == 0;
        const Vec2 a = toP1 ? Vec2(24, 18) : Vec2(40, 30);
        const Vec2 b = toP1 ? Vec2(40, 30) : Vec2(24, 18);
        const float za = toP1 ? 1.0f : 2.0f, zb = toP1 ? 2.0f : 1.0f;
        const float u = (T - start) * 3.1415927f / 1.0f;
        const float e = float((1.0 - std::cos(double(u))) * 0.5);
        const Vec2 focus = a + (b - a) * e;
        const float zoom = za + (zb - za) * e;
        // The screen centre shows the focus point; 8 pixels right of it shows a point
        // 8 x (scene units per pixel) / zoom further right.
        const auto pixels = BackBuffer();
        const Vec2 centre = Shown(At(pixels, 32, 24));
        EXPECT_NEAR(centre.x, focus.x, 1.5f) << "t " << t;
        EXPECT_NEAR(centre.y, focus.y, 1.5f) << "t " << t;
        const float unitsPerPixel = 51.0f / 64.0f;
        const Vec2 right = Shown(At(pixels, 40, 24));
        EXPECT_NEAR(right.x - centre.x, 8 * unitsPerPixel / zoom, 1.2f) << "t " << t;
    }
}

TEST_F(PassTest, WanderingCameraFollowsItsRandomTargets) {
    auto made = std::make_unique<VX_2D_Light>();
    made->camera.mode.value = 1;
    made->camera.zoom.SetValue(150);
    StartLayer(W, H, std::move(made));
    platform::SeedRand(11);
    std::vector<int> draws;
    for (int i = 0; i < 256; ++i) draws.push_back(platform::Rand());
    platform::SeedRand(11);
    // Replays the camera: a segment starts at the first frame whose camera time reaches the
    // end of the previous one.
    Vec2 from(32, 24), to(32, 24);
    float start = 0.0f, end = 0.0f;
    std::size_t next = 0;
    const float x = 1.5f;
    float T = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        layer->Update(0.2f * frame);
        if (frame > 0) T += 0.2f;  // frames of 0.2 s at speed 1
        ASSERT_NEAR(layer->camera.speed.running, T, 1e-3f);
        T = layer->camera.speed.running;
        if (T >= end) {
            from = to;
            start = T;
            if (draws[next++] % 2 == 0) {
                end = start + 0.5f;
            } else {
                const float r1 = draws[next++] / 32767.0f, r2 = draws[next++] / 32767.0f,
                            r3 = draws[next++] / 32767.0f;
                to = Vec2(((1 - x) * (2 * r1 - 1) / x + 1) * 64 * 0.5f,
                          ((2 * r2 - 1) * (1 - x) / x + 1) * 48 * 0.5f);
                end = 2 * r3 + 5 + start;
            }
        }
        const float u = (T - start) * 3.1415927f / (end - start);
        const float e = float((1.0 - std::cos(double(u))) * 0.5);
        const Vec2 focus = from + (to - from) * e;
        if (frame % 4 != 0) continue;
        DrawFrame();
        // The scene is the picture laid out as if 1/1.5 of its size, and the screen centre
        // shows the focus point.
        const Vec2 centre = Shown(At(BackBuffer(), 32, 24));
        EXPECT_NEAR(centre.x, focus.x, 1.5f) << "T " << T;
        EXPECT_NEAR(centre.y, focus.y, 1.5f) << "T " << T;
    }
    EXPECT_GT(next, 4u);  // the run held moves, not only pauses
}

// ---- Objects that read the frame below ----------------------------------------------------

TEST_F(PassTest, ReaderGetsTheFrameAndReplacesTheBackBuffer) {
    StartLayer();
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    AddReader(objects, invert);  // drawn last: inverts everything below
    AddSquare(objects, square);  // drawn first, off-screen
    DrawFrame(objects);
    EXPECT_FALSE(layer->IsOffscreen());
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        return Invert(x >= 8 && x < 24 && y >= 8 && y < 24 ? 0xFFFF0000u : GradientPixel(x, y));
    });
}

TEST_F(PassTest, ReaderWithoutKeepStartsFromThePreviousTargetTexture) {
    StartLayer();
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    Square mark;
    mark.Make(40, 24, 8, 8, 0xFF00FF00u, device.get());
    TestObject& reader = Add(objects);
    reader.readsFrame = true;
    reader.keep = false;
    ComHolder<IDirect3DTexture9> seen;
    reader.draw = [&](VX_ABRender& r) {
        seen = r.GetTargetTexture();
        mark.Draw(r);
    };
    AddSquare(objects, square);
    DrawFrame(objects);
    // The back buffer got the picture (the target texture before the swap) and the reader's
    // own mark; the reader was handed the whole frame, square included.
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        return x >= 40 && x < 48 && y >= 24 && y < 32 ? 0xFF00FF00u : GradientPixel(x, y);
    });
    ASSERT_TRUE(seen);
    const auto frame = TexturePixels(seen.Get());
    const UINT tw = layer->Targets().width;
    EXPECT_EQ(tw, 3 * W);
    EXPECT_TRUE(ColorNear(At(frame, 16 * 3, 16 * 3, tw), 0xFFFF0000u, Tolerance));
}

TEST_F(PassTest, ChainedReadersEachSeeThePreviousResult) {
    StartLayer();
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    auto swap = MakeEffect(BackgroundEffect("vec4(s.b, s.g, s.r, 1.0)"));
    ObjectList objects;
    Square square;
    square.Make(40, 8, 16, 16, 0xFFFF0000u, device.get());
    AddReader(objects, invert);  // third: inverts (swapped picture + square)
    AddSquare(objects, square);  // second: drawn into the target after the swap
    AddReader(objects, swap);    // first: swaps red and blue of the picture
    DrawFrame(objects);
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        if (x >= 40 && x < 56 && y >= 8 && y < 24) return Invert(0xFFFF0000u);
        return Invert(SwapRB(GradientPixel(x, y)));
    });
}

TEST_F(PassTest, SpareTargetRunWorksOnTheObjectAloneAndCompositesOverTheFrame) {
    StartLayer();
    // The run's first effect turns red into blue in place (copy mode keeps the alpha of the
    // object alone); the last one composites what it reads with that alpha.
    auto first = MakeEffect(BackgroundEffect("vec4(s.b, s.g, s.r, s.a)"));
    auto last = MakeEffect(BackgroundEffect("vec4(s.rgb, s.a)"));
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    Square after;
    after.Make(40, 32, 8, 8, 0xFF00FF00u, device.get());
    AddSquare(objects, after);  // drawn after the run, straight onto the frame
    TestObject& s2 = AddReader(objects, last);
    TestObject& s1 = AddReader(objects, first);
    for (TestObject* s : {&s1, &s2}) {
        s->spare = true;
        s->swapsItself = false;  // the layer swaps for spare-target objects
    }
    AddSquare(objects, square);  // the ordinary object before the run
    DrawFrame(objects);
    EXPECT_FALSE(layer->IsOffscreen());
    EXPECT_EQ(layer->Flags(), 0u);
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        if (x >= 8 && x < 24 && y >= 8 && y < 24) return 0xFF0000FFu;  // red became blue
        if (x >= 40 && x < 48 && y >= 32 && y < 40) return 0xFF00FF00u;
        return GradientPixel(x, y);
    });
}

TEST_F(PassTest, LookAheadSkipsInvisibleSpareObjectsOnly) {
    // Looked ahead from the ordinary object: an invisible spare-target object is skipped, so
    // the visible one behind it opens a run (the square is drawn alone and recoloured); an
    // invisible ordinary object stops the scan (no run: the square lands on the frame).
    for (bool stopper : {false, true}) {
        StartLayer();
        auto recolor = MakeEffect(BackgroundEffect("vec4(s.b, s.g, s.r, s.a)"));
        ObjectList objects;
        TestObject& run = AddReader(objects, recolor);
        run.spare = true;
        run.swapsItself = false;
        TestObject& hidden = Add(objects);
        hidden.spare = !stopper;
        hidden.SetVisible(false);
        Square square;
        square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
        AddSquare(objects, square);
        DrawFrame(objects);
        EXPECT_EQ(hidden.draws, 0);
        const auto pixels = BackBuffer();
        const D3DCOLOR inside = At(pixels, 16, 16);
        if (stopper) {
            // The square was drawn onto the frame; the run read what came after it (nothing).
            EXPECT_TRUE(ColorNear(inside, 0xFFFF0000u, Tolerance));
            EXPECT_TRUE(ColorNear(At(pixels, 44, 36), GradientPixel(44, 36), Tolerance));
        } else {
            EXPECT_TRUE(ColorNear(inside, 0xFF0000FFu, Tolerance));
            EXPECT_TRUE(ColorNear(At(pixels, 44, 36), GradientPixel(44, 36), Tolerance));
        }
    }
}

TEST_F(PassTest, FrameOfAReaderThatNeverSwapsStillReachesTheBackBuffer) {
    StartLayer();
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    TestObject& o = AddSquare(objects, square);
    o.readsFrame = true;
    o.swapsItself = false;
    DrawFrame(objects);
    EXPECT_FALSE(layer->IsOffscreen());
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        return x >= 8 && x < 24 && y >= 8 && y < 24 ? 0xFFFF0000u : GradientPixel(x, y);
    });
}

TEST_F(PassTest, ParallaxShiftsObjectsByTheZoomOffset) {
    StartLayer();
    view.zoomOffset = D3DXVECTOR3(10, -6, 0);
    struct Case {
        unsigned int percent;
        float factor;
    };
    const Case cases[] = {{100, 0.0f}, {50, 1.0f}, {200, -0.5f}, {0, 0.0f}};
    for (const Case& c : cases) {
        ObjectList objects;
        TestObject& o = Add(objects);
        o.SetParallax(c.percent);
        D3DXMATRIX seen;
        o.draw = [&](VX_ABRender&) { seen = view.parallax; };
        layer->RenderObjects(objects, 0);
        EXPECT_FLOAT_EQ(seen._41, 10 * c.factor) << c.percent;
        EXPECT_FLOAT_EQ(seen._42, -6 * c.factor) << c.percent;
    }
}

TEST_F(PassTest, ReaderWithoutKeepDrawsWithItsOwnParallaxUnderAMovingCamera) {
    auto made = std::make_unique<VX_2D_Light>();
    VXM_Camera& camera = made->camera;
    camera.mode.value = 2;
    camera.speed.SetValue(50);
    auto point = [](float x, float y, unsigned int zoom) {
        VX_SafePtr<DX_CamPathPnt> p(new DX_CamPathPnt());
        p->value = D3DXVECTOR3(x, y, 0);
        p->travelTime.value = 1.0f;
        p->scalePercent.value = zoom;
        return p;
    };
    camera.path.points = {point(24, 18, 100), point(40, 30, 200)};
    StartLayer(W, H, std::move(made));
    ObjectList objects;
    TestObject& reader = Add(objects);
    reader.readsFrame = true;
    reader.keep = false;     // the swap draws the previous target over the back buffer first
    reader.SetParallax(50);  // shifts by the zoom offset x 1
    D3DXVECTOR3 offset;
    D3DXMATRIX seen;
    reader.draw = [&](VX_ABRender&) {
        offset = view.zoomOffset;
        seen = view.parallax;
    };
    bool moved = false;
    for (int frame = 1; frame <= 6; ++frame) {
        layer->Update(0.1f * float(frame));
        DrawFrame(objects);
        moved = moved || offset.x != 0 || offset.y != 0;
        EXPECT_FLOAT_EQ(seen._41, offset.x) << "frame " << frame;
        EXPECT_FLOAT_EQ(seen._42, offset.y) << "frame " << frame;
    }
    EXPECT_TRUE(moved) << "the camera never moved the view off the picture's centre";
}

// A layer that keeps every frame off-screen and finishes it itself, drawing it inverted.
class OffscreenLayer : public VX_2D_Light {
public:
    bool WantsOffscreen() override { return true; }
    void DrawViewBorders(int argument) override {
        stillOffscreen = IsOffscreen();
        ComHolder<IDirect3DTexture9> frame = EndOffscreen(false);
        (*fx)->SetTexture("Background", frame.Get());
        DrawFx(GetScreenQuad(), fx);
        VX_2D_Light::DrawViewBorders(argument);
    }
    ComHolder<ID3DXEffect>* fx = nullptr;
    bool stillOffscreen = false;
};

TEST_F(PassTest, LayerThatWantsTheFrameOffscreenFinishesItInItsBorders) {
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    auto made = std::make_unique<OffscreenLayer>();
    made->fx = &invert;
    OffscreenLayer* offscreenLayer = made.get();
    StartLayer(W, H, std::move(made));
    ObjectList objects;
    Square square;
    square.Make(8, 8, 16, 16, 0xFFFF0000u, device.get());
    AddSquare(objects, square);
    DrawFrame(objects);
    EXPECT_TRUE(offscreenLayer->stillOffscreen);  // the pass left the unit to the layer
    EXPECT_FALSE(layer->IsOffscreen());
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) {
        return Invert(x >= 8 && x < 24 && y >= 8 && y < 24 ? 0xFFFF0000u : GradientPixel(x, y));
    });
}

TEST_F(PassTest, LayerWithoutPictureStillDrawsItsObjects) {
    // No image for the link: the picture has no size and no texture.
    layer = std::make_unique<VX_2D_Light>();
    layer->backgroundLink.Assign(u"C:\\missing\\picture.png", 0);
    layer->RestoreDeviceResources();
    QuadGeometry full;
    full.SetRect(0, 0, float(W), float(H));
    layer->ApplyView(full);
    layer->SetCameraRunning(true);
    layer->SetDefaultStates();
    EXPECT_EQ(layer->GetWidth(), 0u);
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    ObjectList objects;
    AddReader(objects, invert);
    for (int frame = 0; frame < 3; ++frame) {
        layer->Update(0.1f * frame);
        DrawFrame(objects);
    }
    EXPECT_FALSE(layer->IsOffscreen());
    EXPECT_EQ(static_cast<TestObject*>(objects[0].Get())->draws, 3);
}

// ---- Device loss --------------------------------------------------------------------------

TEST_F(PassTest, DeviceLossInTheMiddleOfAShow) {
    StartLayer();
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    ObjectList objects;
    AddReader(objects, invert);
    DrawFrame(objects);
    // Lost: the objects release, then the layer; the device resets and the show restores the
    // current slide's states, which make the targets again.
    layer->ReleaseDeviceResources();
    EXPECT_FALSE(layer->Targets().current);
    invert->OnLostDevice();
    D3DPRESENT_PARAMETERS pp = d3d9_test::WindowedParams(W, H);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    invert->OnResetDevice();
    layer->SetDefaultStates();
    ASSERT_TRUE(layer->Targets().current);
    layer->Update(1.0f);
    DrawFrame(objects);
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) { return Invert(GradientPixel(x, y)); });
}

TEST_F(PassTest, TargetsOfASlideThatGivesWayAreMadeAgainWhenItStarts) {
    StartLayer();
    ASSERT_TRUE(layer->Targets().current);
    layer->PopView();  // the slide show pops the leaving slide without a push
    layer->ReleaseTargets();
    EXPECT_FALSE(layer->Targets().current);
    EXPECT_FALSE(layer->GetTargetTexture());
    layer->SetDefaultStates();  // the slide starts again
    auto invert = MakeEffect(BackgroundEffect("vec4(1.0 - s.rgb, 1.0)"));
    ObjectList objects;
    AddReader(objects, invert);
    DrawFrame(objects);
    ExpectPicture(BackBuffer(), [](UINT x, UINT y) { return Invert(GradientPixel(x, y)); });
}

}  // namespace
}  // namespace test_support
