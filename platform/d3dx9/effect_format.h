// Our effect format, parsed: parameters with defaults, samplers with their states, GLSL
// stages, and techniques whose passes carry render, texture-stage and sampler states.
// effect_format.md describes the text; this is what the runtime builds programs from.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3dx9 {

enum class ParameterType { Float, Float2, Float3, Float4, Float4x4, Texture };

// Number of floats a parameter of this type holds (0 for textures).
unsigned FloatCount(ParameterType type);

struct EffectParameter {
    std::string name;
    ParameterType type = ParameterType::Float;
    std::array<float, 16> defaults{};
};

struct SamplerStateValue {
    D3DSAMPLERSTATETYPE type;
    DWORD value;
};

struct EffectSampler {
    std::string name;
    int texture = -1;  // index of the texture parameter it reads
    std::vector<SamplerStateValue> states;
};

struct EffectStage {
    std::string name;
    bool vertex = false;
    std::string code;
    int line = 0;  // line of the file where the code starts
};

struct RenderStateValue {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct StageStateValue {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
};

struct StageSamplerValue {
    DWORD stage;
    D3DSAMPLERSTATETYPE type;
    DWORD value;
};

struct StageTexture {
    DWORD stage;
    int parameter;  // a texture parameter
};

struct EffectPass {
    std::string name;
    int vertexStage = -1;  // indices into EffectDesc::stages; -1: fixed function
    int fragmentStage = -1;
    std::vector<RenderStateValue> renderStates;
    std::vector<StageStateValue> stageStates;
    std::vector<StageSamplerValue> samplerStates;
    std::vector<StageTexture> textures;
};

struct EffectTechnique {
    std::string name;
    std::vector<EffectPass> passes;
};

struct EffectDesc {
    std::string fileName;  // from the header, "effect" when it names none
    std::vector<EffectParameter> parameters;
    std::vector<EffectSampler> samplers;  // sampler i reads device stage i
    std::vector<EffectStage> stages;
    std::vector<EffectTechnique> techniques;

    int FindParameter(std::string_view name) const;
};

struct ParseError {
    int line = 0;
    std::string message;
};

// Parses the text of an effect file. False with the line and a message on error.
bool ParseEffect(std::string_view text, EffectDesc* out, ParseError* error);

// The first bytes of every file in our format.
constexpr std::string_view EffectMagic = "vxfx";

}  // namespace platform::d3dx9
