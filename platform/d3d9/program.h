// ShaderProgram: GLSL stages that replace the fixed-function stages for the draws that
// follow its binding; the effect runtime's hook into the device.
//
// Sources are GLSL 4.50 core. A program with no vertex source gets the device's
// fixed-function vertex stage (transforms, lighting, texture-coordinate generation and
// texture matrices from the device state), so its fragment stage may read:
//   in vec4 vx_Color;     diffuse colour after lighting (vertex colour, or white)
//   in vec4 vx_Specular;  specular colour (black unless lit with specular or in the vertex)
//   in vec4 vx_Tex0 .. vx_Tex7;  stage i's coordinates; use vx_TexI.xy / vx_TexI.w
// and writes layout(location = 0) out vec4 (any name). A vertex source of its own reads
// the attributes at the locations listed in fixed_function.h and may declare the
// VxTransforms / VxFixed blocks (TransformsBlockGlsl(), FixedBlockGlsl()) to read the
// device's matrices; it must write gl_Position in GL clip space with y pointing up on
// the screen flipped as the fixed-function stage does (see FixClipPositionGlsl()).
//
// Uniforms are set by name and sent to GL at the next draw that uses the program;
// samplers read the texture (and sampler states) of the device stage they are tied to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/fixed_function.h"
#include "platform/d3d9/gl/objects.h"
#include "platform/d3d9/resource.h"

namespace platform::d3d9 {

// GLSL function `vec4 vx_FixClipPosition(vec4 d3dClip)`: Direct3D clip coordinates to what
// gl_Position needs on this device (y flip and the half-pixel offset of pixel centres).
// Needs TransformsBlockGlsl() declared before it.
const char* FixClipPositionGlsl();

class ShaderProgram final : public TrackedResource {
public:
    // Compiles and links once to check the stages (with the vertex state current on the
    // device for a fragment-only program); null with the compiler's log in *log on failure.
    // The GL program that draws is linked again by the first draw that uses it.
    static std::unique_ptr<ShaderProgram> Create(IDirect3DDevice9* device,
                                                 const std::string& vertexSource,
                                                 const std::string& fragmentSource,
                                                 std::string* log);
    ~ShaderProgram() override;

    // Writes the first `count` floats of the named uniform (float, vecN, matN and arrays of
    // them; matrices in Direct3D memory order, as D3DX hands them), leaving the rest as
    // they were. False when the program has no such uniform.
    bool SetFloats(const std::string& name, const float* values, std::size_t count);
    bool SetInts(const std::string& name, const int* values, std::size_t count);
    // The sampler uniform `name` reads device stage `stage` (0..7). False when unknown.
    bool SetSamplerStage(const std::string& name, unsigned stage);
    bool HasUniform(const std::string& name) const { return uniforms.count(name) != 0; }

    // Binds for the following draws on its device; null binds the fixed-function stages.
    static HRESULT Bind(IDirect3DDevice9* device, ShaderProgram* program);
    using TrackedResource::Bind;

    void ReleaseGl() override;

    // Device side: the linked program for this vertex state, its uniforms up to date.
    GLuint Prepare(const VertexKey& key, std::string* log);

private:
    ShaderProgram(Device* device, std::string vertexSource, std::string fragmentSource);
    struct Uniform {
        GLenum type = 0;
        int arraySize = 1;
        int components = 1;  // per element
        std::vector<float> floats;
        std::vector<int> ints;
        std::uint64_t version = 1;
    };
    struct Location {
        GLint location;
        const Uniform* uniform;  // nodes of `uniforms` stay put while the program lives
        std::uint64_t sent;      // the uniform's version last sent to this variant
    };
    struct Variant {
        gl::Program program;
        std::vector<Location> locations;
        std::uint64_t sent = 0;  // `version` when every location was last brought up to date
    };
    struct VertexKeyHash {
        std::size_t operator()(const VertexKey& k) const { return platform::d3d9::KeyHash(k); }
    };
    struct KeyEq {
        bool operator()(const VertexKey& a, const VertexKey& b) const { return KeyEquals(a, b); }
    };
    Variant* Link(const VertexKey& key, std::string* log);
    void Upload(Variant& v);

    std::string vertexSource, fragmentSource;
    std::unordered_map<std::string, Uniform> uniforms;
    std::unordered_map<VertexKey, Variant, VertexKeyHash, KeyEq> variants;
    // Counts changes to any uniform, so that a draw with nothing new skips the upload.
    std::uint64_t version = 1;
    // The variant of the last Prepare, for the draws that follow it with the same key.
    Variant* lastVariant = nullptr;
    VertexKey lastKey;
};

}  // namespace platform::d3d9
