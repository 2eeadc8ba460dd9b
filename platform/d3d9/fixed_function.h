// Fixed-function emulation: the packed keys that describe a vertex and a pixel stage
// configuration, and the GLSL generated from them. A key is the generator's only input.
//
// Names shared with programs installed through program.h (GLSL 4.50):
//   vertex inputs   layout(location = 0) vx_Position (xyz1, or x y z rhw when pre-transformed)
//                   1 vx_Normal, 2 vx_Diffuse, 3 vx_SpecularIn, 4 + i vx_TexCoord<i> (i < 8)
//   vertex outputs  vx_Color (diffuse after lighting), vx_Specular, vx_Tex0 .. vx_Tex7
//                   (stage i's coordinates after generation and the texture matrix; for
//                   projected coordinates the divisor is in w)
//   uniform blocks  VxTransforms (binding 0) and VxFixed (binding 1), declared by
//                   TransformsBlockGlsl() and FixedBlockGlsl()
//   fragment        vx_FragColor; stage i samples unit i (vx_Sampler<i>)
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/d3d9/state.h"

namespace platform::d3d9 {

// Vertex attribute locations.
namespace attrib {
constexpr unsigned Position = 0;
constexpr unsigned Normal = 1;
constexpr unsigned Diffuse = 2;
constexpr unsigned Specular = 3;
constexpr unsigned TexCoord0 = 4;
}  // namespace attrib

struct VertexTexOutput {
    std::uint8_t source;     // vertex texture-coordinate set
    std::uint8_t gen;        // 0 pass-through, 1 camera normal, 2 camera position, 3 reflection
    std::uint8_t count;      // 0: no texture matrix, else D3DTTFF_COUNTn
    std::uint8_t projected;  // D3DTTFF_PROJECTED
};

struct VertexKey {
    VertexKey() { std::memset(this, 0, sizeof(*this)); }  // padding takes part in hashing
    std::uint8_t rhw;
    std::uint8_t hasNormal;
    std::uint8_t hasDiffuse;
    std::uint8_t hasSpecular;
    std::uint8_t texSets;
    std::uint8_t texSetSize[8];  // 1..4 floats
    std::uint8_t lighting;
    std::uint8_t specularEnable;
    std::uint8_t localViewer;
    std::uint8_t normalize;
    std::uint8_t diffuseSource;  // D3DMCS_*, already resolved against the vertex format
    std::uint8_t specularSource;
    std::uint8_t ambientSource;
    std::uint8_t emissiveSource;
    std::uint8_t flat;
    std::uint8_t clipMask;
    std::uint8_t lightCount;
    std::uint8_t lightTypes[limits::Lights];  // D3DLIGHT_* of the enabled lights, in order
    std::uint8_t texOutputs;
    VertexTexOutput tex[limits::Stages];
};

struct StageKey {
    std::uint8_t colorOp, colorArg1, colorArg2;
    std::uint8_t alphaOp, alphaArg1, alphaArg2;
    std::uint8_t bumpInput;  // the previous stage is a bump-map stage: perturb coordinates
    std::uint8_t bumpLuminance;
    std::uint8_t sampled;    // some operation of the stage reads its texture
    std::uint8_t projected;  // divide the coordinates by w (D3DTTFF_PROJECTED)
};

struct FragmentKey {
    FragmentKey() { std::memset(this, 0, sizeof(*this)); }
    std::uint8_t stageCount;  // stages before the first D3DTOP_DISABLE colour operation
    StageKey stages[limits::Stages];
    std::uint8_t specularAdd;
    std::uint8_t alphaFunc;  // D3DCMP_*, 0 when the alpha test is off
    std::uint8_t flat;
};

template <class Key>
bool KeyEquals(const Key& a, const Key& b) {
    return std::memcmp(&a, &b, sizeof(Key)) == 0;
}
template <class Key>
std::size_t KeyHash(const Key& k) {
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof(Key); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return std::size_t(h);
}

// std140 layouts of the two uniform blocks.
struct TransformsBlock {
    float world[16];
    float worldView[16];
    float worldViewProj[16];
    float normalMatrix[16];
    float viewport[4];    // x, y, width, height of the viewport in pixels
    float depthRange[4];  // MinZ, MaxZ
};

struct FixedBlock {
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float globalAmbient[4];
    float textureFactor[4];
    float alphaRef[4];
    float lightDiffuse[limits::Lights][4];
    float lightSpecular[limits::Lights][4];
    float lightAmbient[limits::Lights][4];
    float lightPosition[limits::Lights][4];   // camera space; w = range
    float lightDirection[limits::Lights][4];  // camera space, towards the light
    float lightAttenuation[limits::Lights][4];
    float bumpEnvMat[limits::Stages][4];  // 00, 01, 10, 11
    float bumpEnvLum[limits::Stages][4];  // scale, offset
    float clipPlanes[limits::ClipPlanes][4];
    float textureMatrices[limits::Stages][16];
};

const char* TransformsBlockGlsl();
const char* FixedBlockGlsl();

// Complete shaders. The vertex stage writes vx_Tex0 .. vx_Tex<texOutputs - 1>; programs
// with their own fragment stage get a key with all eight outputs.
std::string GenerateFixedVertex(const VertexKey& key);
std::string GenerateFixedFragment(const FragmentKey& key);

// Does a colour or alpha operation with these arguments read the stage's texture?
bool ReadsTexture(DWORD op, DWORD arg1, DWORD arg2);

}  // namespace platform::d3d9
