// Programs installed for effects: a fragment stage fed by the fixed-function vertex
// stage, uniforms set by name (short writes leave the rest), samplers tied to stages.
#include "platform/d3d9/program.h"

#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3d9_test {
namespace {

using ProgramTest = DeviceTest;

TEST_F(ProgramTest, FragmentStageReadsFixedFunctionOutputsAndNamedUniforms) {
    const char* fragment = R"(#version 450 core
in vec4 vx_Color;
in vec4 vx_Tex0;
uniform sampler2D Texture;
uniform vec4 Scale;
layout(location = 0) out vec4 color;
void main() { color = texture(Texture, vx_Tex0.xy / vx_Tex0.w) * vx_Color * Scale; })";
    std::string log;
    auto program = platform::d3d9::ShaderProgram::Create(dev.get(), "", fragment, &log);
    ASSERT_TRUE(program) << log;
    // The second source does not compile, so Create has to return an empty result and leave the
    // compiler's message in log.
    EXPECT_FALSE(
        platform::d3d9::ShaderProgram::Create(dev.get(), "", "#version 450 core\nnot glsl", &log));
    EXPECT_FALSE(log.empty());

    auto tex = MakeTexture(dev.get(), 2, 1, {0xFFFF8040, 0xFF00FF00});
    dev->SetTexture(2, tex.get());
    // The texture sits on stage 2 alone, so the draw shows its texels only if the sampler named
    // Texture is really tied to that stage.
    ASSERT_TRUE(program->SetSamplerStage("Texture", 2));
    const float scale4[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    const float scale2[2] = {0.5f, 1.0f};
    ASSERT_TRUE(program->SetFloats("Scale", scale4, 4));
    ASSERT_TRUE(program->SetFloats("Scale", scale2, 2));   // writes x, y; keeps z, w
    EXPECT_FALSE(program->SetFloats("scale", scale2, 2));  // names are case-sensitive
    ASSERT_EQ(platform::d3d9::ShaderProgram::Bind(dev.get(), program.get()), D3D_OK);

    const auto quad = RhwColorTexSquare(8, 0xFF808080);
    dev->SetFVF(RhwColorTexFvf);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(quad[0])), D3D_OK);
    auto px = ReadBackBuffer(dev.get());
    // Left texel (r 0xFF, g 0x80, b 0x40) x diffuse 0x80/0xFF x scale (0.5, 1, 1, 1).
    EXPECT_TRUE(ColorNear(px[2 * Width + 1], D3DCOLOR_ARGB(0xFF, 0x40, 0x40, 0x20), 1));
    // Two texels cover eight pixels, so x = 1 reads the left texel and x = 6 the right one. Here
    // green is 0xFF x 0x80/0xFF x 1, which is 0x80: the y of Scale is back at 1 after the second,
    // shorter write.
    EXPECT_TRUE(ColorNear(px[2 * Width + 6], D3DCOLOR_ARGB(0xFF, 0x00, 0x80, 0x00), 1));

    // Unbound, the fixed-function stages draw again; a released program unbinds itself.
    platform::d3d9::ShaderProgram::Bind(dev.get(), nullptr);
    // The fixed-function stages sample stage 0, not stage 2 where the program read. By default
    // they multiply texture and diffuse, so red comes out as 0x80, not the 0x40 that Scale made of
    // it.
    dev->SetTexture(0, tex.get());
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(quad[0]));
    EXPECT_TRUE(ColorNear(ReadBackBuffer(dev.get())[2 * Width + 1],
                          D3DCOLOR_ARGB(0xFF, 0x80, 0x40, 0x20), 1));
    platform::d3d9::ShaderProgram::Bind(dev.get(), program.get());
    // The program is destroyed while it is still bound. The draw after it must succeed, which it
    // could not if the device went on using the released program.
    program.reset();
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(quad[0])), D3D_OK);
}

TEST_F(ProgramTest, UniformsStartFromTheProgramsOwnValues) {
    const char* fragment = R"(#version 450 core
layout(binding = 1) uniform sampler2D Second;
uniform vec4 Tint = vec4(0.0, 1.0, 0.0, 1.0);
layout(location = 0) out vec4 color;
void main() { color = texture(Second, vec2(0.5)) * Tint; })";
    std::string log;
    auto program = platform::d3d9::ShaderProgram::Create(dev.get(), "", fragment, &log);
    ASSERT_TRUE(program) << log;
    auto tex = MakeTexture(dev.get(), 1, 1, {0xFFFFFFFF});
    dev->SetTexture(1, tex.get());
    platform::d3d9::ShaderProgram::Bind(dev.get(), program.get());
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Nothing sets Tint or ties Second to a stage: the initializer and the layout binding in the
    // source have to do both. White x (0, 1, 0, 1) gives pure green, whereas a uniform left at
    // zero would give black.
    DrawRhwColorQuad(dev.get(), 0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(ReadBackBuffer(dev.get())[Width + 1], 0xFF00FF00u);
}

}  // namespace
}  // namespace d3d9_test
