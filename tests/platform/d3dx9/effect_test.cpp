/*
 * Runs effects through the D3DX interface on an offscreen device and judges them by the pixels
 * they leave. The effect texts come first, then a fixture that sets pixel-sized transforms,
 * creates an effect and draws a quad inside the Begin, BeginPass, EndPass, End sequence. The tests
 * choose a technique, set parameters by name, draw, and read the back buffer. Others check that
 * device states return to what they were after End, that a lost device closes an open pass, and
 * that errors carry file and line. Expected colours follow from the parameter defaults in the
 * effect texts, so changing a default changes the tests.
 */
#include <string>

#include "platform/d3dx9/d3dx9.h"
#include "tests/platform/d3dx9/device_fixture.h"

using namespace d3dx9_test;

namespace {

// Scale and scale are separate parameters that differ only in case, and Solid multiplies by both.
// With the defaults, Color's 0.2, 0.4, 0.6 come out as 0x33, 0x66, 0x99, the 0xFF336699 that many
// tests expect. The parameter called Texture also shows that a name may equal a state keyword.
const char* const LayerEffect = R"(vxfx 1 "layer.vxfx";
float4 Color = 0.2, 0.4, 0.6, 1.0;
float4 Tint = 1, 1, 1, 1;
float Scale = 1;
float scale = 1;
texture Texture;
sampler TexSampler { Texture = Texture; AddressU = Clamp; AddressV = Clamp; MinFilter = Point; MagFilter = Point; }

fragment Solid """
void main() { vx_FragColor = vec4(Color.rgb * Scale * scale, Color.a); }
""";
fragment Textured """
void main() { vx_FragColor = texture(TexSampler, vx_Tex0.xy) * Tint; }
""";
fragment Coordinates """
void main() { vx_FragColor = vec4(vx_Tex0.xy, 0.0, 1.0); }
""";

technique Main { pass { fragment = Solid; AlphaBlendEnable = False; } }
technique MainFX {
    pass { fragment = Textured; AlphaBlendEnable = True; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; }
}
technique Coords { pass { fragment = Coordinates; } }
technique Background {
    pass {
        Texture[0] = Texture;
        ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
        AlphaOp[0] = SelectArg1; AlphaArg1[0] = Texture;
        AlphaBlendEnable = False;
        Lighting = False;
    }
}
)";

// A vertex stage of its own: positions go through a matrix parameter, or through the
// device's WORLD x VIEW x PROJECTION, shifted by an offset.
const char* const MatrixEffect = R"(vxfx 1 "matrix.vxfx";
float4x4 WorldViewProj;
float2 Offset;
vertex ByParameter """
void main() { gl_Position = WorldViewProj * vx_Position; vx_Tex0 = vx_TexCoord0; }
""";
vertex ByDevice """
void main() { gl_Position = vx_WorldViewProj * (vx_Position + vec4(Offset, 0.0, 0.0)); }
""";
fragment White """
void main() { vx_FragColor = vec4(1.0); }
""";
technique Param { pass { vertex = ByParameter; fragment = White; } }
technique Device { pass { vertex = ByDevice; fragment = White; } }
)";

// The member order is fixed by LayerFvf: position first, then one pair of texture coordinates. The
// size of the struct is passed as the vertex stride.
struct LayerVertex {
    float x, y, z;
    float u, v;
};
constexpr DWORD LayerFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// As LayerVertex, with the diffuse colour between position and texture coordinates, where the
// vertex format puts it.
struct ColoredVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD ColoredFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Each test starts with a fresh device from the base fixture, with the layer's transforms and
// states already set.
class EffectTest : public DeviceTest {
protected:
    void SetUp() override {
        // The device has to exist first, since the states are set on it.
        DeviceTest::SetUp();
        SetLayerStates();
    }

    // The layer's view (scene pixels, y down), no culling, no depth, a black target.
    void SetLayerStates() {
        // Quads are drawn at z = 0, which a depth range of -5000 to 5000 puts in the middle, so
        // nothing is clipped.
        SetPixelTransforms(dev.get(), Width, Height, -5000, 5000);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    }

    // Passes the text's length without its terminating zero. A failure is recorded but does not
    // stop the test, because a function that returns a value cannot use ASSERT; callers check the
    // result themselves.
    Ref<ID3DXEffect> Create(const char* text) {
        Ref<ID3DXEffect> fx;
        EXPECT_EQ(D3DXCreateEffect(dev.get(), text, UINT(std::strlen(text)), nullptr, nullptr, 0,
                                   nullptr, fx.out(), nullptr),
                  D3D_OK);
        return fx;
    }

    // The layer quad over [x0, x1) x [y0, y1), uv 0..1 with (0, 0) top left.
    void DrawQuad(float x0, float y0, float x1, float y1) {
        // Strip order is bottom left, top left, bottom right, top right, so that two triangles
        // cover the rectangle.
        LayerVertex v[4] = {
            {x0, y1, 0, 0, 1}, {x0, y0, 0, 0, 0}, {x1, y1, 0, 1, 1}, {x1, y0, 0, 1, 0}};
        dev->SetFVF(LayerFvf);
        // A failed ASSERT in this helper leaves only the helper; the calling test carries on.
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LayerVertex)), D3D_OK);
    }

    // The effect loop of the layer, drawing one quad per pass.
    void DrawWith(ID3DXEffect* fx, float x0, float y0, float x1, float y1) {
        // Begin reports how many passes the current technique has. Every BeginPass is matched by
        // an EndPass before the next, and End comes last.
        UINT passes = 0;
        ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
        for (UINT i = 0; i < passes; ++i) {
            ASSERT_EQ(fx->BeginPass(i), D3D_OK);
            DrawQuad(x0, y0, x1, y1);
            ASSERT_EQ(fx->EndPass(), D3D_OK);
        }
        ASSERT_EQ(fx->End(), D3D_OK);
    }
};

}  // namespace

TEST_F(EffectTest, MainAndMainFXWithNamedParameters) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    EXPECT_STREQ(fx->GetCurrentTechnique(), "Main");  // the first technique is current
    Ref<IDirect3DTexture9> tex = MakeTexture(2, 2, std::vector<D3DCOLOR>(4, 0xFF804020));

    // The left half is drawn with the first technique, the right half with the second, so that
    // both results can be read from one frame.
    DrawWith(fx.get(), 0, 0, 32, 64);
    ASSERT_EQ(fx->SetTechnique("MainFX"), D3D_OK);
    ASSERT_EQ(fx->SetTexture("Texture", tex.get()), D3D_OK);
    const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    ASSERT_EQ(fx->SetFloatArray("Tint", tint, 4), D3D_OK);
    DrawWith(fx.get(), 32, 0, 64, 64);
    // The left half is Color's default. On the right the texel 0x804020 has its green halved by
    // Tint, 0x40 to 0x20; alpha is 1, so the blend replaces the target entirely.
    EXPECT_TRUE(ColorNear(BackBufferAt(10, 10), 0xFF336699, 1));
    EXPECT_TRUE(ColorNear(BackBufferAt(50, 10), 0xFF802020, 1));

    // Next frame: nothing set again; technique and parameters persist on the effect.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawWith(fx.get(), 0, 0, 64, 64);
    EXPECT_TRUE(ColorNear(BackBufferAt(5, 40), 0xFF802020, 1));

    // The technique handle the effect returned works as well as its name.
    ASSERT_EQ(fx->SetTechnique("Main"), D3D_OK);
    // The handle is taken while Main is current, and MainFX is then selected, so setting the
    // handle has to switch back for the last check to pass.
    D3DXHANDLE main = fx->GetCurrentTechnique();
    ASSERT_EQ(fx->SetTechnique("MainFX"), D3D_OK);
    ASSERT_EQ(fx->SetTechnique(main), D3D_OK);
    EXPECT_STREQ(fx->GetCurrentTechnique(), "Main");
}

TEST_F(EffectTest, FragmentOnlyPassTakesTheDeviceTransformsAndCoordinates) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->SetTechnique("Coords"), D3D_OK);
    D3DXMATRIX scaling, translation, world;
    D3DXMatrixScaling(&scaling, 20, 10, 1);
    D3DXMatrixTranslation(&translation, 16, 8, 0);
    // D3DX matrices apply from left to right: the unit quad's far corner (1, 1) is scaled to (20,
    // 10) and then moved to (36, 18). The other order would scale the offset too.
    D3DXMatrixMultiply(&world, &scaling, &translation);
    dev->SetTransform(D3DTS_WORLD, &world);
    DrawWith(fx.get(), 0, 0, 1, 1);  // lands on [16, 36) x [8, 18)
    std::vector<D3DCOLOR> px = ReadBackBuffer();
    // The four black pixels lie just outside the quad, one beyond each side.
    EXPECT_EQ(px[12 * Width + 15], 0xFF000000u);
    EXPECT_EQ(px[12 * Width + 36], 0xFF000000u);
    EXPECT_EQ(px[7 * Width + 20], 0xFF000000u);
    EXPECT_EQ(px[18 * Width + 20], 0xFF000000u);
    // Pixel centre (26, 13) is half way across and half way down: uv (0.5, 0.5).
    EXPECT_TRUE(ColorNear(px[13 * Width + 26], 0xFF808000, 2));
    // Pixel centre (16, 8) is the top-left corner.
    EXPECT_TRUE(ColorNear(px[8 * Width + 16], 0xFF000000 | (0 << 16) | (0 << 8), 2));
    // The last pixel covered: (35 - 16) / 20 = 0.95 across and (17 - 8) / 10 = 0.9 down.
    EXPECT_TRUE(ColorNear(px[17 * Width + 35], 0xFFF3E600, 2));  // (0.95, 0.9)
}

TEST_F(EffectTest, BlendSetAfterBeginPassOverridesThePassAndEndRestores) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    Ref<IDirect3DTexture9> tex = MakeTexture(1, 1, {0x80FF0000});
    fx->SetTechnique("MainFX");
    fx->SetTexture("Texture", tex.get());
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // These values differ from what the pass sets, and the source blend also from the device's
    // default. The checks at the end can therefore tell a true restore from a state that was left
    // alone or put back to its default.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);

    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    DrawQuad(0, 0, 32, 64);                             // the pass's own blend: half red over green
    // Set on the device between BeginPass and EndPass, so it must win over the pass for the next
    // draw, and the effect must still restore the earlier values at the end.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);  // copy mode
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawQuad(32, 0, 64, 64);
    ASSERT_EQ(fx->EndPass(), D3D_OK);
    ASSERT_EQ(fx->End(), D3D_OK);

    std::vector<D3DCOLOR> px = ReadBackBuffer();
    // Alpha 0x80 mixes about half of the red with half of the green underneath: 0x80 and 0x7F. The
    // target's alpha is blended as well, so it is forced to 0xFF before comparing.
    EXPECT_TRUE(ColorNear(px[10 * Width + 10] | 0xFF000000, 0xFF807F00, 2));
    // With One and Zero the texel is copied as it is, including its alpha of 0x80.
    EXPECT_TRUE(ColorNear(px[10 * Width + 50], 0x80FF0000, 1));
    DWORD v = 0;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
    EXPECT_EQ(v, DWORD(FALSE));
    dev->GetRenderState(D3DRS_SRCBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_DESTCOLOR));
    dev->GetRenderState(D3DRS_DESTBLEND, &v);
    EXPECT_EQ(v, DWORD(D3DBLEND_ZERO));  // the default, as it was before Begin
    Ref<IDirect3DBaseTexture9> bound;
    dev->GetTexture(0, bound.out());
    EXPECT_FALSE(bound);  // the sampler's stage is put back too
}

TEST_F(EffectTest, ShortFloatArrayKeepsTheOtherComponents) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    const float two[2] = {1.0f, 0.0f};
    ASSERT_EQ(fx->SetFloatArray("Color", two, 2), D3D_OK);
    DrawWith(fx.get(), 0, 0, 32, 64);
    ASSERT_EQ(fx->SetFloat("Color", 0.5f), D3D_OK);  // only the first component
    DrawWith(fx.get(), 32, 0, 64, 64);
    // Color starts as (0.2, 0.4, 0.6, 1). Two floats make it (1, 0, 0.6, 1), and the single float
    // then (0.5, 0, 0.6, 1); blue stays 0x99 throughout.
    EXPECT_TRUE(ColorNear(BackBufferAt(10, 10), 0xFFFF0099, 1));
    EXPECT_TRUE(ColorNear(BackBufferAt(50, 10), 0xFF800099, 1));
}

TEST_F(EffectTest, NamesAreCaseSensitiveAndUnknownOnesChangeNothing) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->SetFloat("scale", 0.5f), D3D_OK);
    ASSERT_EQ(fx->SetFloat("Scale", 2.0f), D3D_OK);
    // Scale and scale both exist, so a lookup that ignored case would find one of them and change
    // the picture drawn at the end.
    EXPECT_EQ(fx->SetFloat("SCALE", 9.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->SetFloat("Nothing", 9.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->SetTexture("Nothing", nullptr), D3DERR_INVALIDCALL);
    // Known names of the wrong type are refused too: Color is a float4, neither a texture nor a
    // matrix.
    EXPECT_EQ(fx->SetTexture("Color", nullptr), D3DERR_INVALIDCALL);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    EXPECT_EQ(fx->SetMatrix("Color", &m), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->SetTechnique("main"), D3DERR_INVALIDCALL);
    EXPECT_STREQ(fx->GetCurrentTechnique(), "Main");
    // A null texture is a valid value for a texture parameter, unlike for a parameter of another
    // type.
    EXPECT_EQ(fx->SetTexture("Texture", nullptr), D3D_OK);
    DrawWith(fx.get(), 0, 0, 64, 64);
    EXPECT_TRUE(ColorNear(BackBufferAt(10, 10), 0xFF336699, 1));  // 0.5 x 2 = 1
}

TEST_F(EffectTest, ValueSetInsideAPassReachesTheNextDraw) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    UINT passes = 0;
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    // The colour is set after BeginPass has already applied the pass, and no separate commit call
    // comes before the draw. The effect has to send changed values to the program by itself.
    fx->SetFloatArray("Color", red, 4);
    DrawQuad(0, 0, 32, 64);
    fx->SetFloatArray("Color", blue, 4);
    DrawQuad(32, 0, 64, 64);
    fx->EndPass();
    fx->End();
    // The first quad must also keep its red: the second value applies only to draws made after it.
    EXPECT_EQ(BackBufferAt(10, 10), 0xFFFF0000u);
    EXPECT_EQ(BackBufferAt(50, 10), 0xFF0000FFu);
}

TEST_F(EffectTest, FixedFunctionPassSamplesATextureParameter) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    Ref<IDirect3DTexture9> tex = MakeTexture(1, 1, {0xFF4080C0});
    fx->SetTechnique("Background");
    fx->SetTexture("Texture", tex.get());
    UINT passes = 0;
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
    // The diffuse colour runs from white at the left edge to grey at x = 32. The check reads x =
    // 0, where white leaves the texel unchanged.
    ColoredVertex v[4] = {{0, 64, 0, 0xFFFFFFFF, 0, 1},
                          {0, 0, 0, 0xFFFFFFFF, 0, 0},
                          {32, 64, 0, 0xFF808080, 1, 1},
                          {32, 0, 0, 0xFF808080, 1, 0}};
    dev->SetFVF(ColoredFvf);
    // No fragment stage is involved here, so the texture reaches the quad only through the pass's
    // Texture[0] entry and its stage states.
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColoredVertex)), D3D_OK);
    fx->EndPass();
    fx->End();
    EXPECT_TRUE(ColorNear(BackBufferAt(0, 10), 0xFF4080C0, 2));
    DWORD op = 0;
    dev->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));  // the default again
    DWORD arg = 0;
    dev->GetTextureStageState(0, D3DTSS_ALPHAARG1, &arg);
    EXPECT_EQ(arg, D3DTA_TEXTURE);
    // The texture that the pass put on stage 0 must be gone after End, since nothing was bound
    // there before Begin.
    Ref<IDirect3DBaseTexture9> bound;
    dev->GetTexture(0, bound.out());
    EXPECT_FALSE(bound);
}

TEST_F(EffectTest, VertexStagesTakeAMatrixParameterOrTheDeviceTransforms) {
    Ref<ID3DXEffect> fx = Create(MatrixEffect);
    ASSERT_TRUE(fx);
    D3DXMATRIX translation, projection, wvp;
    D3DXMatrixTranslation(&translation, 40, 0, 0);
    D3DXMatrixOrthoOffCenterLH(&projection, 0, float(Width), float(Height), 0, -5000, 5000);
    // The product moves by 40 pixels first and then projects. It is built for row vectors, while
    // the vertex stage multiplies the matrix by a column vector, so SetMatrix has to deliver it in
    // a form where both mean the same transform.
    D3DXMatrixMultiply(&wvp, &translation, &projection);
    ASSERT_EQ(fx->SetMatrix("WorldViewProj", &wvp), D3D_OK);
    DrawWith(fx.get(), 0, 0, 8, 8);  // lands on [40, 48) x [0, 8)
    std::vector<D3DCOLOR> px = ReadBackBuffer();
    // The pixels at x = 39 and x = 40 pin the left edge, and those at (47, 7) and row 8 the far
    // corner and the bottom, so a shift of a single pixel is caught.
    EXPECT_EQ(px[4 * Width + 39], 0xFF000000u);
    EXPECT_EQ(px[4 * Width + 40], 0xFFFFFFFFu);
    EXPECT_EQ(px[7 * Width + 47], 0xFFFFFFFFu);
    EXPECT_EQ(px[8 * Width + 44], 0xFF000000u);

    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // This technique reads the device's transforms, which the fixture set without a translation.
    // The quad must move by Offset alone, to x = 10; the 40 pixels still held in WorldViewProj
    // must not show.
    fx->SetTechnique("Device");
    const float offset[2] = {10, 20};
    fx->SetFloatArray("Offset", offset, 2);
    DrawWith(fx.get(), 0, 0, 8, 8);  // [10, 18) x [20, 28)
    px = ReadBackBuffer();
    // The first two checks are the first and last pixels of the quad; the next two are the rows
    // and columns just outside it.
    EXPECT_EQ(px[20 * Width + 10], 0xFFFFFFFFu);
    EXPECT_EQ(px[27 * Width + 17], 0xFFFFFFFFu);
    EXPECT_EQ(px[19 * Width + 12], 0xFF000000u);
    EXPECT_EQ(px[24 * Width + 18], 0xFF000000u);
}

TEST_F(EffectTest, CompileFailuresNameTheFileAndLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"vxfx 1 \"bad.vxfx\";\nfloat x;\nfragment F \"\"\"\nvoid main() {\n  vx_FragColor = "
         "nope;\n}\n\"\"\";\n"
         "technique T { pass { fragment = F; } }\n",
         "bad.vxfx:5: fragment stage: error: `nope' undeclared"},
        {"vxfx 1 \"bad.vxfx\";\ntechnique T {\n pass { SrcBlend = Sideways; }\n}\n",
         "bad.vxfx:3: "},
        {"float4 Scale; // another effect language", "effect:1: "},
    };
    for (const Case& c : cases) {
        Ref<ID3DXEffect> fx;
        Ref<ID3DXBuffer> errors;
        // Standard error is captured around the call because the message is expected there as well
        // as in the returned buffer.
        testing::internal::CaptureStderr();
        HRESULT hr = D3DXCreateEffect(dev.get(), c.text, UINT(std::strlen(c.text)), nullptr,
                                      nullptr, 0, nullptr, fx.out(), errors.out());
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA);
        EXPECT_FALSE(fx);
        ASSERT_TRUE(errors);
        std::string message(static_cast<const char*>(errors->GetBufferPointer()));
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the expected text.
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        // The first line break found must be the last character, so a message without one or with
        // several fails.
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;  // one message, one line
        EXPECT_NE(printed.find(c.expected), std::string::npos) << printed;
    }
}

TEST_F(EffectTest, DefinesReachTheStagesAndATrailingZeroEndsTheText) {
    const char* text =
        "vxfx 1;\nfragment F \"\"\"\nvoid main() { vx_FragColor = vec4(LEVEL, 0.0, 0.0, 1.0); "
        "}\n\"\"\";\n"
        "technique T { pass { fragment = F; } }\n";
    // The list ends with a pair of null pointers. LEVEL is declared nowhere in the text, so the
    // stage compiles only if the define reaches it, and 1.0 makes the quad fully red.
    const D3DXMACRO defines[] = {{"LEVEL", "1.0"}, {nullptr, nullptr}};
    Ref<ID3DXEffect> fx;
    // The terminating zero comes along, as it does from some resource files.
    ASSERT_EQ(D3DXCreateEffect(dev.get(), text, UINT(std::strlen(text) + 1), defines, nullptr, 0,
                               nullptr, fx.out(), nullptr),
              D3D_OK);
    DrawWith(fx.get(), 0, 0, 64, 64);
    EXPECT_EQ(BackBufferAt(3, 3), 0xFFFF0000u);
}

namespace {

// The built-in scene's text effect, as the scene describes it, written in our format.
const char* const TextEffect = R"(vxfx 1 "text.vxfx";
float4x4 wvpMatrix;
texture TaxtImg;
texture TextEffect;
texture Filling;
float4 Shift;
float4 Color = 1, 1, 1, 1;
float2 fill_tex_scale = 1, 1;
float Fade_Alpha = 1;
float4 fade_pos;

sampler MaskSampler { Texture = TaxtImg; AddressU = Clamp; AddressV = Clamp;
                      MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; }
sampler EffectSampler { Texture = TextEffect; AddressU = Clamp; AddressV = Clamp;
                        MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; }
sampler FillingSampler { Texture = Filling; AddressU = Wrap; AddressV = Wrap;
                         MinFilter = Linear; MagFilter = Linear; MipFilter = Linear; }

vertex Text """
void main() {
    vec2 p = vx_Position.xy * (1.0 - fade_pos.xy) + fade_pos.xy * fade_pos.zw;
    gl_Position = wvpMatrix * vec4(p, vx_Position.zw);
    vx_Tex0 = vec4(vx_TexCoord0.xy - Shift.xy, 0.0, 1.0);
    vx_Tex1 = vec4((vx_Position.xy - Shift.zw) * fill_tex_scale, 0.0, 1.0);
}
""";
fragment ColorFill """
void main() {
    vec4 m = texture(MaskSampler, vx_Tex0.xy);
    vec4 e = texture(EffectSampler, vx_Tex0.xy);
    vx_FragColor = vec4(Color.rgb * m.a * Color.a + e.rgb * (1.0 - m.a), m.a * Color.a + e.a * (1.0 - m.a)) * Fade_Alpha;
}
""";
fragment Shadow """
void main() {
    if (any(lessThan(vx_Tex0.xy, vec2(0.0))) || any(greaterThan(vx_Tex0.xy, vec2(1.0)))) discard;
    vec4 m = texture(MaskSampler, vx_Tex0.xy);
    vec4 e = texture(EffectSampler, vx_Tex0.xy);
    vx_FragColor = vec4(Color.rgb, (e.a + (1.0 - e.a) * m.a) * Color.a * Fade_Alpha);
}
""";

technique Background {
    pass { Texture[0] = TaxtImg; ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
           AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse; Lighting = False;
           AlphaBlendEnable = True; SrcBlend = One; DestBlend = InvSrcAlpha; CullMode = None; }
}
technique Shadow {
    pass { vertex = Text; fragment = Shadow; AlphaBlendEnable = True; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
           CullMode = None; }
}
technique MainColorFill {
    pass { vertex = Text; fragment = ColorFill; AlphaBlendEnable = True; SrcBlend = One; DestBlend = InvSrcAlpha;
           CullMode = None; }
}
)";

}  // namespace

// Draws two techniques of the text effect into separate parts of the target. The mask is opaque
// and the effect texture fully transparent, which reduces the formulas to Color times the mask's
// alpha.
TEST_F(EffectTest, TheSceneTextEffectFitsTheFormat) {
    Ref<ID3DXEffect> fx = Create(TextEffect);
    ASSERT_TRUE(fx);
    D3DXMATRIX projection;
    D3DXMatrixOrthoOffCenterLH(&projection, 0, float(Width), float(Height), 0, -5000, 5000);
    // The vertex stage uses this parameter, not the device's transforms, so without it the quads
    // would not land in pixel coordinates.
    fx->SetMatrix("wvpMatrix", &projection);
    Ref<IDirect3DTexture9> mask = MakeTexture(1, 1, {0xFFFFFFFF});
    Ref<IDirect3DTexture9> clear = MakeTexture(1, 1, {0x00000000});
    fx->SetTexture("TaxtImg", mask.get());
    fx->SetTexture("TextEffect", clear.get());
    const float red[4] = {1, 0, 0, 1};
    fx->SetFloatArray("Color", red, 4);

    // MainColorFill over [0, 32): the mask's colour, premultiplied.
    fx->SetTechnique("MainColorFill");
    DrawWith(fx.get(), 0, 0, 32, 32);
    // A fade position of (1, 1) collapses the quad onto its centre: nothing is drawn.
    const float collapsed[4] = {1, 1, 48, 48};
    // The stage computes p x (1 - 1) + 1 x 48 for both x and y, so all four corners become (48,
    // 48) and the triangles have no area.
    fx->SetFloatArray("fade_pos", collapsed, 4);
    DrawWith(fx.get(), 32, 32, 64, 64);
    // The shadow, shifted by a quarter: texels shifted outside 0..1 are discarded.
    const float none[4] = {0, 0, 0, 0}, quarter[4] = {-0.25f, 0, 0, 0}, blue[4] = {0, 0, 1, 0.5f};
    // The fade position has to go back to zero first, because parameters persist and the shadow
    // would collapse as well.
    fx->SetFloatArray("fade_pos", none, 4);
    // The stage subtracts Shift from the coordinates, so -0.25 adds a quarter to u.
    fx->SetFloatArray("Shift", quarter, 4);
    fx->SetFloatArray("Color", blue, 4);
    fx->SetTechnique("Shadow");
    DrawWith(fx.get(), 32, 0, 64, 32);

    std::vector<D3DCOLOR> px = ReadBackBuffer();
    EXPECT_TRUE(ColorNear(px[10 * Width + 10] | 0xFF000000, 0xFFFF0000, 1));
    // This pixel lies inside the quad before it is collapsed, and must still hold the clear
    // colour.
    EXPECT_EQ(px[48 * Width + 40], 0xFF000000u);
    EXPECT_TRUE(
        ColorNear(px[10 * Width + 40] | 0xFF000000, 0xFF000080, 2));  // u = 0.25 + 0.25: half blue
    EXPECT_EQ(px[10 * Width + 60] & 0x00FFFFFF, 0u);                  // u = 0.875 + 0.25: discarded
}

TEST_F(EffectTest, LostDeviceClosesAnOpenBeginAndTheEffectDrawsAfterReset) {
    Ref<ID3DXEffect> fx = Create(LayerEffect);
    ASSERT_TRUE(fx);
    fx->SetTechnique("MainFX");
    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(fx->BeginPass(0), D3D_OK);
    // Called with a pass still open, as when the device is lost in the middle of a frame. It has
    // to do the work of EndPass and End, including putting the blend state back.
    ASSERT_EQ(fx->OnLostDevice(), D3D_OK);
    // Starts as 1 so that a read which wrote nothing would fail the check.
    DWORD blend = 1;
    dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE));
    // The pass is already closed, so a late EndPass from the interrupted drawing loop is refused
    // and must not restore states a second time.
    EXPECT_EQ(fx->EndPass(), D3DERR_INVALIDCALL);

    D3DPRESENT_PARAMETERS pp = d3d9_test::WindowedParams(Width, Height, /*depth=*/false);
    // The order matters: the effect lets go through OnLostDevice before the reset and is told
    // through OnResetDevice after it, before it draws again.
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(fx->OnResetDevice(), D3D_OK);
    SetLayerStates();  // Reset put every state back to its default
    fx->SetTechnique("Main");
    DrawWith(fx.get(), 0, 0, 64, 64);
    // Color's default survives the reset along with the effect, so nothing has to be set again.
    EXPECT_TRUE(ColorNear(BackBufferAt(30, 30), 0xFF336699, 1));
}

// The alpha test of a pass (or of the device) applies to a pass with its own fragment stage;
// a sampler whose texture parameter is unset reads (0, 0, 0, 1).
TEST_F(EffectTest, AlphaTestAndUnsetTexturesInPassesWithTheirOwnFragmentStage) {
    // Tested brings its own alpha test, Plain leaves it to the device, and Unbound reads a texture
    // parameter that is never set.
    const char* const text = R"(vxfx 1 "alpha.vxfx";
float4 Color = 1, 1, 1, 0.25;
texture Unset;
sampler UnsetSampler { Texture = Unset; }
fragment Solid """
void main() { vx_FragColor = Color; }
""";
fragment ReadUnset """
void main() { vx_FragColor = texture(UnsetSampler, vx_Tex0.xy); }
""";
technique Tested {
    pass { fragment = Solid; AlphaBlendEnable = False; AlphaTestEnable = True;
           AlphaFunc = Greater; AlphaRef = 0x80; }
}
technique Plain { pass { fragment = Solid; AlphaBlendEnable = False; } }
technique Unbound { pass { fragment = ReadUnset; AlphaBlendEnable = False; } }
)";
    Ref<ID3DXEffect> fx = Create(text);
    ASSERT_TRUE(fx);
    struct Case {
        const char* technique;
        float alpha;
        bool deviceTest;  // the device's own alpha test (Less, ref 0x40) left on
        bool drawn;
    };
    // Tested keeps alpha above 0x80: 0.25 is about 0x40 and is dropped, 0.75 is about 0xBF and is
    // drawn. Plain follows the device: without the test 0.25 is drawn; with Less than 0x40, 0.5
    // (0x80) is dropped and 0.2 (0x33) is drawn.
    const Case cases[] = {
        {"Tested", 0.25f, false, false}, {"Tested", 0.75f, false, true},
        {"Plain", 0.25f, false, true},   {"Plain", 0.5f, true, false},
        {"Plain", 0.2f, true, true},
    };
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Set again for every case. The Tested cases also have the device's Less and 0x40 in
        // place, which the pass must override with its own values.
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, c.deviceTest);
        dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        dev->SetRenderState(D3DRS_ALPHAREF, 0x40);
        const float color[4] = {1, 1, 1, c.alpha};
        ASSERT_EQ(fx->SetFloatArray("Color", color, 4), D3D_OK);
        ASSERT_EQ(fx->SetTechnique(c.technique), D3D_OK);
        DrawWith(fx.get(), 0, 0, 16, 16);
        // The fragment stage writes white and the target is cleared to black, so any colour at all
        // means that the pixel passed the test.
        EXPECT_EQ((BackBufferAt(8, 8) & 0xFFFFFF) != 0, c.drawn)
            << c.technique << " alpha " << c.alpha;
    }
    // The last case left the device's test on. It would drop the opaque pixel expected next, since
    // 0xFF is not less than 0x40.
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // The target is grey this time: black is the expected result, so a draw that did nothing must
    // not look the same.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
    ASSERT_EQ(fx->SetTechnique("Unbound"), D3D_OK);
    DrawWith(fx.get(), 0, 0, 16, 16);
    EXPECT_EQ(BackBufferAt(8, 8), 0xFF000000u);
}
