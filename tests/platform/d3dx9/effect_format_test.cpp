/*
 * Feeds effect text to ParseEffect and checks the description or the error that comes back; no
 * device is needed. One sample effect serves two tests: it is parsed and compared item by item,
 * then cut short and altered at random to see that the parser still ends in a sound result or an
 * error with a line. Between them a table of small faulty texts pins down the line and the wording
 * of each error. References between items are indices into the description's lists, with -1 for
 * none, so the order of declarations in the sample matters to the expected numbers.
 */
#include "platform/d3dx9/effect_format.h"

#include <gtest/gtest.h>

#include <bit>

using namespace platform::d3dx9;

namespace {

// The tests below count on this text as it stands: declaration order gives the indices and line
// breaks give the line numbers. It mixes letter case, both comment styles, a stage with and one
// without a closing semicolon, and named and unnamed passes.
const char* const Example = R"(vxfx 1 "example.vxfx";
// parameters
float Scale = 2;
float2 center = 0.5, -0.25;
float4x4 wvpMatrix;
texture TaxtImg;
texture Filling;

sampler MaskSampler {
    Texture = TaxtImg;
    addressu = CLAMP;
    MinFilter = Linear;
}
sampler FillingSampler { Texture = Filling; AddressU = Wrap; }

/* the stages */
vertex Moved """
void main() { gl_Position = wvpMatrix * vx_Position; }
""";
fragment Lit """
void main() { vx_FragColor = texture(MaskSampler, vx_Tex0.xy); }
"""

technique Background {
    pass {
        Texture[0] = TaxtImg;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture | Complement;
        AddressV[0] = Mirror;
        SrcBlend = One;
        DestBlend = InvSrcAlpha;
        TextureFactor = 0xFF00FF00;
        BumpEnvMat00[1] = 0.5;
    }
}
technique MainColorFill {
    pass P0 { vertex = Moved; fragment = Lit; CullMode = None; AlphaBlendEnable = true; }
    pass P1 { fragment = Lit; }
}
)";

}  // namespace

TEST(EffectFormat, ParsesDeclarationsStagesAndPasses) {
    EffectDesc d;
    ParseError e;
    ASSERT_TRUE(ParseEffect(Example, &d, &e)) << e.line << ": " << e.message;
    EXPECT_EQ(d.fileName, "example.vxfx");

    ASSERT_EQ(d.parameters.size(), 5u);
    EXPECT_EQ(d.parameters[0].type, ParameterType::Float);
    EXPECT_EQ(d.parameters[0].defaults[0], 2.0f);
    EXPECT_EQ(d.parameters[1].defaults[1], -0.25f);
    // Only two values are given for the float2, and the components beyond them read as 0.
    EXPECT_EQ(d.parameters[1].defaults[2], 0.0f);
    EXPECT_EQ(d.parameters[2].type, ParameterType::Float4x4);
    EXPECT_EQ(d.FindParameter("Filling"), 4);
    // Parameter names must match in case, unlike state names and their values: the sample's
    // addressu = CLAMP is accepted below as AddressU = Clamp.
    EXPECT_EQ(d.FindParameter("filling"), -1);

    ASSERT_EQ(d.samplers.size(), 2u);
    EXPECT_EQ(d.samplers[0].texture, 3);
    // Texture = TaxtImg becomes the sampler's texture index, 3, and is not counted as a state.
    // That leaves the address mode and the filter.
    ASSERT_EQ(d.samplers[0].states.size(), 2u);
    EXPECT_EQ(d.samplers[0].states[0].type, D3DSAMP_ADDRESSU);
    EXPECT_EQ(d.samplers[0].states[0].value, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(d.samplers[0].states[1].value, DWORD(D3DTEXF_LINEAR));

    ASSERT_EQ(d.stages.size(), 2u);
    EXPECT_TRUE(d.stages[0].vertex);
    EXPECT_EQ(d.stages[0].line, 17);  // the line of the opening quotes
    EXPECT_NE(d.stages[1].code.find("MaskSampler"), std::string::npos);

    ASSERT_EQ(d.techniques.size(), 2u);
    const EffectPass& bg = d.techniques[0].passes[0];
    // A pass that names no stage holds -1 for both, which marks it as fixed-function.
    EXPECT_EQ(bg.vertexStage, -1);
    EXPECT_EQ(bg.fragmentStage, -1);
    ASSERT_EQ(bg.textures.size(), 1u);
    EXPECT_EQ(bg.textures[0].stage, 0u);
    EXPECT_EQ(bg.textures[0].parameter, 3);
    // ColorOp, ColorArg1 and BumpEnvMat00 land here in the order written. Texture[0], AddressV[0]
    // and the states without an index each go to a list of their own.
    ASSERT_EQ(bg.stageStates.size(), 3u);
    EXPECT_EQ(bg.stageStates[1].type, D3DTSS_COLORARG1);
    EXPECT_EQ(bg.stageStates[1].value, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    EXPECT_EQ(bg.stageStates[2].stage, 1u);
    // States are stored as DWORDs, so a float state keeps its bit pattern, not a rounded number.
    // Reading it back needs a bit_cast.
    EXPECT_EQ(std::bit_cast<float>(bg.stageStates[2].value), 0.5f);
    ASSERT_EQ(bg.samplerStates.size(), 1u);
    EXPECT_EQ(bg.samplerStates[0].value, DWORD(D3DTADDRESS_MIRROR));
    ASSERT_EQ(bg.renderStates.size(), 3u);
    EXPECT_EQ(bg.renderStates[0].state, D3DRS_SRCBLEND);
    EXPECT_EQ(bg.renderStates[0].value, DWORD(D3DBLEND_ONE));
    EXPECT_EQ(bg.renderStates[2].value, 0xFF00FF00u);

    const EffectTechnique& fill = d.techniques[1];
    ASSERT_EQ(fill.passes.size(), 2u);
    EXPECT_EQ(fill.passes[0].name, "P0");
    // Stage indices count vertex and fragment stages in one list: Moved is 0 and Lit is 1.
    EXPECT_EQ(fill.passes[0].vertexStage, 0);
    EXPECT_EQ(fill.passes[0].fragmentStage, 1);
    // The second state is AlphaBlendEnable, after CullMode; the word true is stored as 1.
    EXPECT_EQ(fill.passes[0].renderStates[1].value, 1u);
    EXPECT_EQ(fill.passes[1].vertexStage, -1);
}

// Each text has one fault. The message is matched by a part of it, so its wording may grow around
// that part, while the line has to match exactly.
TEST(EffectFormat, ErrorsGiveTheirLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"float x;", 1, "does not start with"},
        {"vxfx 2;", 1, "version"},
        {"vxfx 1;\nfloat x;\n", 3, "no technique"},  // reported at the end of the file
        {"vxfx 1;\n\nfloat2 x = 1, 2, 3;", 3, "too many"},
        {"vxfx 1;\nfloat x = abc;", 2, "number"},
        {"vxfx 1;\nfloat x;\nfloat x;", 3, "twice"},
        {"vxfx 1;\nfloat gl_x;", 2, "reserved"},
        {"vxfx 1;\ntexture t = 1;", 2, "no default"},
        {"vxfx 1;\nsampler s { AddressU = Clamp; }", 2, "names no texture"},
        {"vxfx 1;\nfloat f;\nsampler s { Texture = f; }", 3, "not a texture"},
        {"vxfx 1;\nfragment f \"\"\"\nvoid main() {}\n", 2, "closing"},
        {"vxfx 1;\ntechnique T {\n pass { SrcBlnd = One; }\n}", 3, "unknown state 'SrcBlnd'"},
        {"vxfx 1;\ntechnique T {\n pass {\n SrcBlend = Clamp; }\n}", 4, "not a value"},
        {"vxfx 1;\ntechnique T { pass { ColorOp = Modulate; } }", 2, "needs a stage index"},
        {"vxfx 1;\ntechnique T { pass { ColorOp[8] = Modulate; } }", 2, "out of range"},
        {"vxfx 1;\ntechnique T { pass { CullMode[0] = None; } }", 2, "takes no index"},
        {"vxfx 1;\ntechnique T { pass { fragment = Missing; } }", 2, "unknown stage"},
        {"vxfx 1;\nvertex v \"\"\"\"\"\";\ntechnique T { pass { vertex = v; } }", 3,
         "needs a fragment stage"},
        {"vxfx 1;\nvertex v \"\"\"\"\"\";\ntechnique T { pass { fragment = v; } }", 3,
         "not a fragment"},
        {"vxfx 1;\ntechnique T { }", 2, "no pass"},
        {"vxfx 1;\ntechnique T { pass { } }\ntechnique T { pass { } }", 3, "twice"},
        {"vxfx 1;\n@", 2, "unexpected character"},
        {"vxfx 1;\ntechnique T { pass { AlphaRef = 1.5; } }", 2, "whole number"},
    };
    for (const Case& c : cases) {
        EffectDesc d;
        ParseError e;
        EXPECT_FALSE(ParseEffect(c.text, &d, &e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << " -> " << e.message;
        // A failed parse hands back no techniques, even when some were complete before the error,
        // as in the case where the second T repeats the first.
        EXPECT_TRUE(d.techniques.empty());
    }
}

TEST(EffectFormat, CutAndMutatedTextNeverBreaksTheParser) {
    const std::string text = Example;
    // The generator starts from a fixed value and wraps at 32 bits, so every run makes the same
    // edits and a failure can be repeated.
    std::uint32_t state = 777;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    // Mostly characters that mean something to the grammar, so that edits hit brackets, quotes,
    // comments and numbers. The index below is taken modulo sizeof - 1 to leave out the
    // terminating zero.
    const char alphabet[] = "{}[]=;,|\"/*\n 0x1.5-eAbz_";
    for (std::size_t n = 0; n < text.size(); ++n) {
        EffectDesc d;
        ParseError e;
        // A cut text may still be a valid effect, for example when it ends right after a complete
        // technique, so success is accepted and only failures are checked.
        if (!ParseEffect(std::string_view(text).substr(0, n), &d, &e)) {
            EXPECT_GT(e.line, 0);
        }
    }
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = text;
        for (int edits = 1 + int(next() % 3); edits > 0; --edits)
            mutated[next() % mutated.size()] = alphabet[next() % (sizeof(alphabet) - 1)];
        EffectDesc d;
        ParseError e;
        if (!ParseEffect(mutated, &d, &e)) {
            EXPECT_GT(e.line, 0);
            EXPECT_FALSE(e.message.empty());
            continue;
        }
        // Whatever parsed refers only to what exists.
        for (const EffectSampler& s : d.samplers)
            EXPECT_LT(std::size_t(s.texture), d.parameters.size());
        for (const EffectTechnique& t : d.techniques)
            for (const EffectPass& p : t.passes) {
                // -1 is valid here, so the comparison is signed. For samplers above, the index is
                // cast to size_t, which turns -1 into a huge number and fails: a sampler must have
                // a texture.
                EXPECT_LT(p.fragmentStage, int(d.stages.size()));
                for (const StageTexture& st : p.textures) EXPECT_LT(st.stage, 8u);
            }
    }
}
