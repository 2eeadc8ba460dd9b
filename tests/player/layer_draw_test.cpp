// The layer's drawing operations, each drawn for real and checked on the pixels, and its view
// stack, archive form and target sizes.
#include "player/ScreenQuad.h"
#include "player/TexturedGrid.h"
#include "player/VX_SimpleMesh.h"
#include "scene/MeshPart.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/support/PixelFixture.h"
#include "tools/ArchiveWriter.h"

namespace test_support {
namespace {

constexpr int Tolerance = 6;
constexpr D3DCOLOR Grey = 0xFF404040u;

// An effect whose one pass draws the vertex colour, blended by its alpha.
const char* const VertexColorEffect = R"(vxfx 1 "colour";
fragment Main """
void main() { vx_FragColor = vx_Color; }
""";
technique Main { pass P0 { fragment = Main; AlphaBlendEnable = True; SrcBlend = SrcAlpha;
                          DestBlend = InvSrcAlpha; CullMode = None; } }
)";

// Two techniques drawing a constant colour each.
const char* const TwoTechniques = R"(vxfx 1 "two";
fragment Red """
void main() { vx_FragColor = vec4(1.0, 0.0, 0.0, 0.5); }
""";
fragment Green """
void main() { vx_FragColor = vec4(0.0, 1.0, 0.0, 0.5); }
""";
technique A { pass P0 { fragment = Red; AlphaBlendEnable = True; SrcBlend = SrcAlpha;
                       DestBlend = InvSrcAlpha; CullMode = None; } }
technique B { pass P0 { fragment = Green; AlphaBlendEnable = True; SrcBlend = SrcAlpha;
                       DestBlend = InvSrcAlpha; CullMode = None; } }
)";

// a over b with a's alpha (source alpha, inverse source alpha), every channel alpha included.
D3DCOLOR Blend(D3DCOLOR a, D3DCOLOR b) {
    const int alpha = int(a >> 24);
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        out |= D3DCOLOR((ca * alpha + cb * (255 - alpha)) / 255) << shift;
    }
    return out;
}
// a x its alpha added to b (source alpha, one).
D3DCOLOR Additive(D3DCOLOR a, D3DCOLOR b) {
    const int alpha = int(a >> 24);
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        out |= D3DCOLOR(std::min(ca * alpha / 255 + cb, 255)) << shift;
    }
    return out;
}

// n quads of 8 x 8 scene units side by side from (x, y), quad i coloured colors[i].
void WriteQuads(VX_IndexedMesh<DX_V::PCT>& mesh, float x, float y,
                const std::vector<D3DCOLOR>& colors) {
    mesh.SetQuadCount(UINT(colors.size()));
    auto* v = mesh.vertices.LockAs<DX_V::PCT>();
    ASSERT_TRUE(v);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const float l = x + 8.0f * i, r = l + 8.0f;
        const D3DCOLOR c = colors[i];
        v[4 * i + 0] = {l, y + 8, 0, c, 0, 1};
        v[4 * i + 1] = {l, y, 0, c, 0, 0};
        v[4 * i + 2] = {r, y + 8, 0, c, 1, 1};
        v[4 * i + 3] = {r, y, 0, c, 1, 0};
    }
    mesh.vertices.Unlock();
}

class DrawTest : public PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer(W, H, nullptr, [](UINT, UINT) { return Grey; });
        white = d3d9_test::MakeTexture(device.get(), 1, 1, {0xFFFFFFFFu});
    }
    // Draws one frame whose only object runs `draw`.
    void Frame(std::function<void(VX_ABRender&)> draw, bool readsFrame = false) {
        ObjectList objects;
        TestObject& o = Add(objects);
        o.draw = std::move(draw);
        o.readsFrame = readsFrame;
        DrawFrame(objects);
        pixels = BackBuffer();
    }
    D3DCOLOR Pixel(UINT x, UINT y) const { return At(pixels, x, y); }
    // Two cells over x 8..40, y 8..24: row 0 at y 24, row 1 at y 8.
    static void TwoCells(TexturedGrid& grid) {
        grid.SetGridSize(2, 1);
        auto* v = grid.vertices.LockAs<GridVertex>();
        ASSERT_TRUE(v);
        for (int i = 0; i <= 1; ++i)
            for (int j = 0; j <= 2; ++j) v[i * 3 + j] = {8.0f + 16 * j, 24.0f - 16 * i, 0, 0, 0};
        grid.vertices.Unlock();
    }

    Ref<IDirect3DTexture9> white;
    std::vector<D3DCOLOR> pixels;
};

TEST_F(DrawTest, SpriteRangeDrawsOnlyTheQuadsAskedFor) {
    auto fx = MakeEffect(VertexColorEffect);
    const std::vector<D3DCOLOR> colors = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                          0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (bool withEffect : {false, true}) {
        VX_IndexedMesh<DX_V::PCT> mesh;
        WriteQuads(mesh, 8, 16, colors);
        Frame([&](VX_ABRender& r) {
            device->SetTexture(0, white.get());
            r.DrawSpriteRangeFx(mesh, withEffect ? &fx : nullptr, 3, 2);
        });
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const D3DCOLOR expected = i == 3 || i == 4 ? colors[i] : Grey;
            EXPECT_TRUE(ColorNear(Pixel(UINT(12 + 8 * i), 20), expected, Tolerance))
                << "quad " << i << (withEffect ? " with effect" : " fixed function");
        }
    }
}

TEST_F(DrawTest, ColoredIndexedAndTechniqueDraws) {
    VX_IndexedMesh<DX_V::PCT> mesh;
    WriteQuads(mesh, 8, 16, {0x80FF0000u, 0xFF0000FFu});
    auto colors = MakeEffect(VertexColorEffect);
    Frame([&](VX_ABRender& r) { r.DrawColoredIndexedFx(mesh, &colors); });
    EXPECT_TRUE(ColorNear(Pixel(12, 20), Blend(0x80FF0000u, Grey), Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(20, 20), 0xFF0000FFu, Tolerance));
    // The technique is selected by name and only the given primitives are drawn.
    auto two = MakeEffect(TwoTechniques);
    Frame([&](VX_ABRender& r) { r.DrawTechnique(mesh, &two, "B", 2); });
    EXPECT_TRUE(ColorNear(Pixel(12, 20), Blend(0x8000FF00u, Grey), Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(20, 20), Grey, Tolerance));
}

TEST_F(DrawTest, CopyModeReplacesTheTargetRightAfterASwap) {
    // Inside a reading object's draw (its swap kept the frame) a half-transparent draw
    // replaces the cleared back buffer, alpha included; outside it blends over the picture.
    VX_IndexedMesh<DX_V::PCT> mesh;
    WriteQuads(mesh, 8, 16, {0x80FF0000u});
    auto two = MakeEffect(TwoTechniques);
    auto fx = MakeEffect(VertexColorEffect);
    LayerQuad quad;
    const struct {
        const char* name;
        std::function<void(VX_ABRender&)> draw;
        D3DCOLOR replaced;
    } cases[] = {
        {"DrawTechnique", [&](VX_ABRender& r) { r.DrawTechnique(mesh, &two, "A", 2); },
         0x80FF0000u},
        {"DrawFx",
         [&](VX_ABRender& r) {
             // The screen quad with a half-transparent red effect.
             two->SetTechnique("A");
             r.DrawFx(r.GetScreenQuad(), &two);
         },
         0x80FF0000u},
    };
    for (const auto& c : cases) {
        Frame(c.draw, /*readsFrame=*/true);
        EXPECT_TRUE(ColorNear(Pixel(12, 20), c.replaced, Tolerance)) << c.name;
        Frame(c.draw, false);
        EXPECT_TRUE(ColorNear(Pixel(12, 20), Blend(c.replaced, Grey), Tolerance)) << c.name;
    }
}

TEST_F(DrawTest, IndexedFxDrawsTheGrid) {
    TexturedGrid grid;
    ASSERT_NO_FATAL_FAILURE(TwoCells(grid));
    auto fx = MakeEffect(R"(vxfx 1 "g";
fragment Main """
void main() { vx_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }
""";
technique Main { pass P0 { fragment = Main; CullMode = None; } }
)");
    Frame([&](VX_ABRender& r) { r.DrawIndexedFx(grid, &fx); });
    EXPECT_TRUE(ColorNear(Pixel(12, 12), 0xFF0000FFu, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(36, 20), 0xFF0000FFu, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(44, 12), Grey, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(12, 28), Grey, Tolerance));
}

TEST_F(DrawTest, TheClearedBackBufferShowsThroughAReaderThatIsNotOpaque) {
    // A reader draws a half-transparent blue over its grid, blended (the grid draw has no
    // copy mode): the back buffer it draws on was cleared to white with alpha 0 when its
    // swap brought the frame back.
    TexturedGrid grid;
    ASSERT_NO_FATAL_FAILURE(TwoCells(grid));
    auto fx = MakeEffect(R"(vxfx 1 "g";
fragment Main """
void main() { vx_FragColor = vec4(0.0, 0.0, 1.0, 0.5); }
""";
technique Main { pass P0 { fragment = Main; AlphaBlendEnable = True; SrcBlend = SrcAlpha;
                           DestBlend = InvSrcAlpha; CullMode = None; } }
)");
    Frame([&](VX_ABRender& r) { r.DrawIndexedFx(grid, &fx); }, /*readsFrame=*/true);
    EXPECT_TRUE(ColorNear(Pixel(12, 12) & 0xFFFFFFu, 0x8080FFu, Tolerance))
        << std::hex << Pixel(12, 12);
    EXPECT_TRUE(ColorNear(Pixel(44, 12), 0x00FFFFFFu, Tolerance)) << std::hex << Pixel(44, 12);
}

TEST_F(DrawTest, BackgroundClearsFirstUnlessThePictureReplacesEverySample) {
    struct Case {
        const char* what;
        D3DCOLOR texel;
        DWORD destBlend;
        D3DCOLOR shown;
    };
    // Over a target left red: an opaque picture laid over it replaces every pixel (the
    // first and last rows and columns among them) whether cleared or not; a picture that lets
    // the target through, or a blend that adds to it, shows the clear's black below.
    const Case cases[] = {
        {"opaque, laid over", Grey, D3DBLEND_INVSRCALPHA, Grey},
        {"half transparent, laid over", 0x80404040u, D3DBLEND_INVSRCALPHA, 0xFF202020u},
        {"opaque, added", Grey, D3DBLEND_ONE, Grey},
    };
    for (const Case& c : cases) {
        StartLayer(W, H, nullptr, [&](UINT, UINT) { return c.texel; });
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, c.destBlend);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
        device->BeginScene();
        layer->DrawBackground(0);
        device->EndScene();
        pixels = BackBuffer();
        int wrong = 0;
        for (UINT y = 0; y < H; ++y)
            for (UINT x = 0; x < W; ++x)
                if (!ColorNear(Pixel(x, y) | 0xFF000000u, c.shown, 3)) ++wrong;
        EXPECT_EQ(wrong, 0) << c.what << ": " << std::hex << Pixel(0, 0) << " " << Pixel(W - 1, H - 1);
    }
}

// A mesh part of one square, clockwise on screen, drawn at frames translated along x.
struct PartFixture {
    void Make(IDirect3DDevice9* device, D3DCOLOR color) {
        part.mesh.CreateVertexBuffer(4);
        auto* v = part.mesh.vertices.LockAs<MeshPartVertex>();
        ASSERT_TRUE(v);
        // Triangles 0 1 2 and 2 1 3 of the strip order: clockwise with y down.
        v[0] = {0, 8, 0, 0, 0, -1, 0, 1};
        v[1] = {0, 0, 0, 0, 0, -1, 0, 0};
        v[2] = {8, 8, 0, 0, 0, -1, 1, 1};
        v[3] = {8, 0, 0, 0, 0, -1, 1, 0};
        part.mesh.vertices.Unlock();
        bool kept = false;
        ASSERT_TRUE(CreateIndexBuffer16(part.mesh.indexBuffer, capacity, 12, &kept));
        void* data = nullptr;
        ASSERT_EQ(part.mesh.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        const std::uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(data, indices, sizeof(indices));
        part.mesh.indexBuffer->Unlock();
        part.mesh.primitiveType = D3DPT_TRIANGLELIST;
        part.mesh.indexedPrimitiveCount = 2;
        texture = d3d9_test::MakeTexture(device, 1, 1, {color});
        texture->AddRef();
        part.texture.Attach(texture.get());
    }
    VX_Frame& FrameAt(float x, std::int32_t mirrored) {
        frames.emplace_back(std::make_unique<VX_Frame>());
        VX_Frame& f = *frames.back();
        D3DXMatrixTranslation(&f.world, x, 16, 0);
        f.visible = mirrored;
        return f;
    }
    MeshPart part;
    UINT capacity = 0;
    Ref<IDirect3DTexture9> texture;
    std::vector<std::unique_ptr<VX_Frame>> frames;
};

TEST_F(DrawTest, PartsAreCulledByEachFramesFlag) {
    // A clockwise square survives counter-clockwise culling only: a frame whose mirrored
    // byte is set shows it; a transparent part's second pass shows it at every frame.
    const struct {
        int twoSided;
        bool shownPlain, shownMirrored;
    } cases[] = {{0, false, true}, {1, true, true}};
    for (const auto& c : cases) {
        PartFixture f;
        f.Make(device.get(), 0xFFFF0000u);
        f.part.twoSided = c.twoSided;
        f.part.frames = {&f.FrameAt(8, 0), &f.FrameAt(24, 1)};
        Frame([&](VX_ABRender& r) { r.DrawParts(f.part); });
        EXPECT_TRUE(ColorNear(Pixel(12, 20), c.shownPlain ? 0xFFFF0000u : Grey, Tolerance))
            << "two-sided " << c.twoSided;
        EXPECT_TRUE(ColorNear(Pixel(28, 20), c.shownMirrored ? 0xFFFF0000u : Grey, Tolerance))
            << "two-sided " << c.twoSided;
        DWORD cull = 0, blend = 1;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
        EXPECT_EQ(blend, DWORD(FALSE));
    }
}

TEST_F(DrawTest, TwoSidedDrawsEveryInstanceAndNothingWithoutOne) {
    PartFixture f;
    f.Make(device.get(), 0xFF00FF00u);
    f.part.mesh.children = {&f.FrameAt(8, 0), &f.FrameAt(40, 1)};
    Frame([&](VX_ABRender& r) { r.DrawTwoSided(f.part); });
    EXPECT_TRUE(ColorNear(Pixel(12, 20), 0xFF00FF00u, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(44, 20), 0xFF00FF00u, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(28, 20), Grey, Tolerance));
    f.part.mesh.children.clear();
    Frame([&](VX_ABRender& r) { r.DrawTwoSided(f.part); });
    EXPECT_TRUE(ColorNear(Pixel(12, 20), Grey, Tolerance));
}

class GridObject : public TexturedGridObject {
public:
    void Prepare(int argument) override {
        prepared = argument;
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, float(argument), 0, 0);
        GetCurrentViewState()->SetWorldTransform(world);
    }
    IDirect3DTexture9* GridTexture() override { return texture.get(); }
    TexturedGrid& Grid() override { return grid; }

    TexturedGrid grid;
    Ref<IDirect3DTexture9> texture;
    int prepared = -1;
};

TEST_F(DrawTest, TexturedMeshLetsTheObjectPrepareThenDrawsItsGrid) {
    GridObject object;
    object.texture = d3d9_test::MakeTexture(device.get(), 1, 1, {0xFF00FFFFu});
    object.grid.SetGridSize(1, 1);
    auto* v = object.grid.vertices.LockAs<GridVertex>();
    ASSERT_TRUE(v);
    v[0] = {0, 16, 0, 0, 1};
    v[1] = {8, 16, 0, 1, 1};
    v[2] = {0, 8, 0, 0, 0};
    v[3] = {8, 8, 0, 1, 0};
    object.grid.vertices.Unlock();
    Frame([&](VX_ABRender& r) { r.DrawTexturedMesh(object, 32); });
    EXPECT_EQ(object.prepared, 32);
    EXPECT_TRUE(ColorNear(Pixel(36, 12), 0xFF00FFFFu, Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(4, 12), Grey, Tolerance));
}

// A sprite array as the layer reads it.
class Sprites : public SpriteArrayDrawSource {
public:
    SpriteArrayDraw GetDrawData() override {
        SpriteArrayDraw d;
        d.mesh = &mesh;
        d.frameTexture = frame.get();
        if (second) {
            second->AddRef();
            d.secondTexture.Attach(second.get());
        }
        d.blendMode = blend;
        d.spriteCount = count;
        return d;
    }

    VX_IndexedMesh<DX_V::PCT> mesh;
    Ref<IDirect3DTexture9> frame, second;
    int blend = 0;
    unsigned int count = 1;
};

TEST_F(DrawTest, MeshObjectBlendsItsFrameAndSecondTexture) {
    constexpr D3DCOLOR Red = 0x80FF0000u, Green = 0x8000FF00u;
    const struct {
        bool second;
        int blend;
        D3DCOLOR expected;
    } cases[] = {
        {false, 0, Blend(Red, Grey)},
        {false, 1, Additive(Red, Grey)},               // additive
        {true, 0, Blend(Green, Blend(Red, Grey))},     // the second pass shows its texture alone
        {true, 1, Additive(Green, Blend(Red, Grey))},  // blended first pass, additive second
    };
    for (const auto& c : cases) {
        Sprites sprites;
        WriteQuads(sprites.mesh, 8, 16, {0xFFFFFFFFu, 0xFFFFFFFFu});
        sprites.frame = d3d9_test::MakeTexture(device.get(), 1, 1, {Red});
        if (c.second) sprites.second = d3d9_test::MakeTexture(device.get(), 1, 1, {Green});
        sprites.blend = c.blend;
        Frame([&](VX_ABRender& r) { r.DrawMeshObject(sprites); });
        EXPECT_TRUE(ColorNear(Pixel(12, 20) | 0xFF000000u, c.expected | 0xFF000000u, Tolerance))
            << "second " << c.second << " blend " << c.blend;
        // Only the control's sprite count is drawn.
        EXPECT_TRUE(ColorNear(Pixel(20, 20), Grey, Tolerance));
    }
    // Right after a swap that kept the frame, the sprites replace the target, alpha included.
    Sprites sprites;
    WriteQuads(sprites.mesh, 8, 16, {0xFFFFFFFFu});
    sprites.frame = d3d9_test::MakeTexture(device.get(), 1, 1, {Red});
    Frame([&](VX_ABRender& r) { r.DrawMeshObject(sprites); }, /*readsFrame=*/true);
    EXPECT_TRUE(ColorNear(Pixel(12, 20), Red, Tolerance));
}

TEST_F(DrawTest, ScreenColoredAndScreenSprites) {
    QuadGeometry rect;
    rect.SetRect(8, 8, 16, 16);
    ScreenQuad overlay;
    overlay.SetGeometryColor(rect, 0x80000000u);
    DrawFrame();
    device->BeginScene();
    layer->DrawScreenColored(nullptr);  // draws nothing
    layer->DrawScreenColored(&overlay);
    device->EndScene();
    pixels = BackBuffer();
    EXPECT_TRUE(ColorNear(Pixel(16, 16), Blend(0x80000000u, Grey), Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(32, 32), Grey, Tolerance));
    DWORD arg = 0;
    device->GetTextureStageState(0, D3DTSS_COLORARG1, &arg);
    EXPECT_EQ(arg, DWORD(D3DTA_TEXTURE));

    Ref<IDirect3DTexture9> blue = d3d9_test::MakeTexture(device.get(), 1, 1, {0xFF0000FFu});
    TexturedScreenQuad sprite;
    rect.SetRect(32, 8, 16, 16);
    sprite.SetTextureAndGeometry(blue.get(), rect);
    sprite.SetAlpha(0.5f);
    DrawFrame();
    device->BeginScene();
    layer->DrawScreenSprites(sprite);
    device->EndScene();
    pixels = BackBuffer();
    EXPECT_TRUE(ColorNear(Pixel(40, 16), Blend(0x7F0000FFu, Grey), Tolerance));
    EXPECT_TRUE(ColorNear(Pixel(16, 16), Grey, Tolerance));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &arg);
    EXPECT_EQ(arg, DWORD(D3DTOP_SELECTARG1));
}

TEST_F(DrawTest, ApplyViewWritesTheDocumentsView) {
    // A 100 x 25 picture placed in 32 x 16 of the 64 x 48 back buffer: every size differs.
    StartLayer(100, 25);
    QuadGeometry placement;
    placement.SetRect(0, 0, 32, 16);
    layer->ApplyView(placement);
    const DocView& doc = GetCurrentDocView();
    EXPECT_FLOAT_EQ(doc.scaleX, 64.0f / 32);
    EXPECT_FLOAT_EQ(doc.scaleY, 48.0f / 16);
    EXPECT_EQ(doc.sceneWidth, 100);
    EXPECT_EQ(doc.sceneHeight, 25);
    // The picture fitted whole into 32 x 16 (32 x 8, centred), scaled to the back buffer.
    EXPECT_FLOAT_EQ(doc.quad.Left(), 0.0f);
    EXPECT_FLOAT_EQ(doc.quad.Right(), 64.0f);
    EXPECT_FLOAT_EQ(doc.quad.Top(), 12.0f);
    EXPECT_FLOAT_EQ(doc.quad.Bottom(), 36.0f);
}

TEST_F(DrawTest, ViewsPushAndPopInPairs) {
    const QuadGeometry start = layer->Placement();
    const bool startPushed = layer->IsPushed();
    const int startMode = view.placementMode;
    // Popping with nothing pushed leaves the layer as it is.
    layer->PopView();
    EXPECT_EQ(layer->Placement().corners[3].x, start.corners[3].x);
    EXPECT_EQ(layer->IsPushed(), startPushed);
    EXPECT_EQ(layer->PushedViews(), 0u);
    layer->PushView(100, 50, 3);
    EXPECT_TRUE(layer->IsPushed());
    EXPECT_EQ(layer->Placement().corners[QuadGeometry::TopRight].x, 100.0f);
    EXPECT_EQ(view.placementMode, 3);
    // ApplyView while pushed keeps the pushed placement.
    QuadGeometry other;
    other.SetRect(0, 0, 7, 7);
    layer->ApplyView(other);
    EXPECT_EQ(layer->Placement().corners[QuadGeometry::BottomRight].y, 50.0f);
    layer->PushView(30, 20, 2);
    EXPECT_EQ(layer->PushedViews(), 2u);
    layer->PopView();
    EXPECT_EQ(layer->Placement().corners[QuadGeometry::TopRight].x, 100.0f);
    EXPECT_EQ(view.placementMode, 3);
    EXPECT_TRUE(layer->IsPushed());
    layer->PopView();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layer->Placement().corners[i].x, start.corners[i].x);
        EXPECT_EQ(layer->Placement().corners[i].y, start.corners[i].y);
    }
    EXPECT_EQ(layer->IsPushed(), startPushed);
    EXPECT_EQ(view.placementMode, startMode);
    // The layer still draws the picture after all this.
    DrawFrame();
    EXPECT_TRUE(ColorNear(At(BackBuffer(), 32, 24), Grey, Tolerance));
}

TEST_F(DrawTest, TargetsAreTriedAtThreeTwoAndOneTimesTheBackBuffer) {
    EXPECT_EQ(layer->Targets().width, 3 * W);
    EXPECT_EQ(layer->Targets().height, 3 * H);
    // A back buffer whose triple is beyond the device's largest texture gets the double.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    const UINT wide = caps.MaxTextureWidth / 2 - 8;
    layer.reset();
    Ref<IDirect3DDevice9> big = d3d9_test::MakeDevice(d3d.get(), wide, 8);
    ASSERT_TRUE(big);
    MakeDeviceCurrent(big.get());
    VX_2D_Light l;
    l.SetDefaultStates();
    EXPECT_EQ(l.Targets().width, 2 * wide);
    // No back buffer: no size succeeds, the set stays empty and a reading frame stays on the
    // back buffer.
    GetCurrentDevice().backBufferWidth = 0;
    l.SetDefaultStates();
    EXPECT_FALSE(l.Targets().current);
    l.BeginOffscreen();
    EXPECT_FALSE(l.IsOffscreen());
    int d = 1;
    l.SwapTarget(d, true);
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(l.IsOffscreen());
    MakeDeviceCurrent(device.get());
}

TEST(LayerArchive, ReadsVersionsOneToThree) {
    {
        tools::ArchiveWriter w;
        w.Header("VX_2D_Light", 1);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> l(archive->Read2DLight());
        ASSERT_TRUE(l);
        EXPECT_EQ(l->backgroundLink.GetPath(), u"common_res.dll");
        EXPECT_EQ(l->backgroundLink.GetValue(), 5);
        EXPECT_EQ(l->camera.mode.value, 0);
        EXPECT_FLOAT_EQ(l->camera.zoom.Derived(), 1.2f);
    }
    {
        tools::ArchiveWriter w;
        w.Header("VX_2D_Light", 3).WString("C:\\p\\sky.jpg").Int64(77);
        w.Header("VXM_Camera", 3).Int(1).UInt(10).UInt(20).Int(0).UInt(140).UInt(100);
        w.WString("common_res.dll").Int64(6);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        std::unique_ptr<VX_2D_Light> l(archive->Read2DLight());
        ASSERT_TRUE(l);
        EXPECT_EQ(archive->Remaining(), 0u);
        EXPECT_EQ(l->backgroundLink.GetValue(), 77);
        EXPECT_EQ(l->camera.mode.value, 1);
        EXPECT_FLOAT_EQ(l->camera.zoom.Derived(), 1.4f);
        EXPECT_FLOAT_EQ(l->camera.speed.Derived(), 2.0f);
    }
    {
        tools::ArchiveWriter w;
        w.Header("VX_NoSuchLight", 1).Int(5);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        EXPECT_EQ(archive->Read2DLight(), nullptr);
    }
    {
        // A camera section cut short fails the layer.
        tools::ArchiveWriter w;
        w.Header("VX_2D_Light", 3).WString("x").Int64(0).Header("VXM_Camera", 3).Int(2);
        MemoryArchive archive(w.Data().data(), w.Data().size());
        EXPECT_EQ(archive->Read2DLight(), nullptr);
    }
}

}  // namespace
}  // namespace test_support
