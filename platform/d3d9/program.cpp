/*
 * Runs a caller's GLSL on the Direct3D device, generating the vertex stage when only a fragment
 * stage is given. Each distinct vertex state gets its own linked variant, and the variants share
 * one table of uniform values kept in memory. The setters change that table and raise a version
 * number. Prepare then finds or links the variant for a vertex state and sends it the values that
 * changed since its last upload.
 */
#include "platform/d3d9/program.h"

#include <epoxy/gl.h>

#include <cstring>
#include <new>

#include "platform/d3d9/device.h"

namespace platform::d3d9 {

// Takes Direct3D clip coordinates to GL's. Negating y turns the picture over, which Present makes
// up for when it blits to the window. The w terms become, after the divide by w, a shift of half a
// pixel: with a width of 800 in vx_Viewport.z, x moves by 1/800 where a pixel is 2/800 wide.
const char* FixClipPositionGlsl() {
    return "vec4 vx_FixClipPosition(vec4 c) {\n"
           "  return vec4(c.x + c.w / vx_Viewport.z, -c.y + c.w / vx_Viewport.w, c.z, c.w);\n"
           "}\n";
}

namespace {

// Scalars in one array element, which sizes the stored copy. Upload relies on it:
// glProgramUniform3fv with n elements reads 3n floats from that copy.
int ComponentsOf(GLenum type) {
    switch (type) {
        case GL_FLOAT:
        case GL_INT:
        case GL_BOOL:
            return 1;
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
        case GL_BOOL_VEC2:
            return 2;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
        case GL_BOOL_VEC3:
            return 3;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_BOOL_VEC4:
        case GL_FLOAT_MAT2:
            return 4;
        case GL_FLOAT_MAT3:
            return 9;
        case GL_FLOAT_MAT4:
            return 16;
        default:
            return 1;  // samplers
    }
}

bool IsSampler(GLenum type) {
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_CUBE ||
           type == GL_SAMPLER_2D_SHADOW;
}

// Decides whether a uniform's values live in ints or in floats. Samplers count as integers because
// their value is a texture unit, and bools because Upload sends them through the integer calls.
bool IsIntType(GLenum type) {
    return IsSampler(type) || type == GL_INT || type == GL_INT_VEC2 || type == GL_INT_VEC3 ||
           type == GL_INT_VEC4 || type == GL_BOOL || type == GL_BOOL_VEC2 || type == GL_BOOL_VEC3 ||
           type == GL_BOOL_VEC4;
}

}  // namespace

ShaderProgram::ShaderProgram(Device* device, std::string vs, std::string fs)
    : TrackedResource(device, D3DPOOL_DEFAULT),
      vertexSource(std::move(vs)),
      fragmentSource(std::move(fs)) {}

std::unique_ptr<ShaderProgram> ShaderProgram::Create(IDirect3DDevice9* device,
                                                     const std::string& vertexSource,
                                                     const std::string& fragmentSource,
                                                     std::string* log) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d || fragmentSource.empty()) {
        if (log) *log = "no device or no fragment stage";
        return nullptr;
    }
    try {
        std::unique_ptr<ShaderProgram> p(new ShaderProgram(d, vertexSource, fragmentSource));
        // The trial link needs some vertex state when the vertex stage is generated. This key
        // serves the trial alone; draws bring their own to Prepare.
        VertexKey key;
        if (vertexSource.empty()) {
            key.texSets = 1;
            key.texSetSize[0] = 2;
            key.hasDiffuse = 1;
            key.texOutputs = limits::Stages;
        }
        // Linking also fills the uniform table, which ReleaseGl keeps, so values can be set before
        // the first draw.
        if (!p->Link(key, log)) return nullptr;
        // The link proves the stages; the GL program is made again by the first draw that
        // uses it. A scene's effects carry many programs its frames never draw with, and
        // each one linked holds the rasteriser's compiled code.
        p->ReleaseGl();
        return p;
    } catch (const std::bad_alloc&) {
        if (log) *log = "out of memory";
        return nullptr;
    }
}

ShaderProgram::~ShaderProgram() {
    // The device must not be left pointing at a program that is going away.
    if (device && device->GetShaderProgram() == this) device->SetShaderProgram(nullptr);
    lastVariant = nullptr;
    if (Bind()) {
        variants.clear();
    } else {
        // Without its context the names cannot be deleted, so they are dropped before the map's
        // destructor would try.
        for (auto& v : variants) v.second.program.Abandon();
    }
}

// Keeps the uniform values and drops only the GL programs; Prepare links again on demand. It does
// not call Bind itself, so the context must already be current. lastVariant points into the map
// and has to be cleared with it.
void ShaderProgram::ReleaseGl() {
    lastVariant = nullptr;
    variants.clear();
}

// Links the variant for a key and stores it under that key. Locations belong to the variant, but a
// value is held once per uniform name: the first variant that has the uniform creates the entry,
// and later ones only point to it. On failure nothing is stored.
ShaderProgram::Variant* ShaderProgram::Link(const VertexKey& key, std::string* log) {
    if (!Bind()) return nullptr;
    std::string vs = vertexSource.empty() ? GenerateFixedVertex(key) : vertexSource;
    GLuint name = gl::LinkProgram(vs.c_str(), fragmentSource.c_str(), log);
    if (!name) return nullptr;
    Variant v;
    v.program = gl::Program(name);
    GLint count = 0;
    glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(name, GLuint(i), sizeof(buffer), &length, &size, &type, buffer);
        std::string uniformName(buffer, std::size_t(length));
        // GL lists an array under its first element, so lights[0] is stored as lights, the name
        // the setters look up.
        if (uniformName.size() > 3 && uniformName.compare(uniformName.size() - 3, 3, "[0]") == 0)
            uniformName.resize(uniformName.size() - 3);
        GLint location = glGetUniformLocation(name, uniformName.c_str());
        if (location < 0) continue;  // members of uniform blocks
        auto it = uniforms.find(uniformName);
        if (it == uniforms.end()) {
            Uniform u;
            u.type = type;
            u.arraySize = size;
            u.components = ComponentsOf(type);
            // Start from the program's own values: GLSL initialisers and layout(binding = n).
            bool ints = IsIntType(type);
            if (ints)
                u.ints.assign(std::size_t(size * u.components), 0);
            else
                u.floats.assign(std::size_t(size * u.components), 0.0f);
            // glGetUniform reads a single element, so each element of an array is located by its
            // own name and read in turn.
            for (GLint e = 0; e < size; ++e) {
                GLint at = size == 1
                               ? location
                               : glGetUniformLocation(
                                     name, (uniformName + "[" + std::to_string(e) + "]").c_str());
                if (at < 0) continue;
                // In an array of vec3, element 2 starts at float 6.
                std::size_t first = std::size_t(e * u.components);
                if (ints)
                    glGetUniformiv(name, at, &u.ints[first]);
                else
                    glGetUniformfv(name, at, &u.floats[first]);
            }
            // Differs from the 0 that a new location starts with, so a variant's first Upload
            // sends this value too. A variant linked later thereby takes the shared value in place
            // of its own initial one.
            u.version = 1;
            it = uniforms.emplace(uniformName, std::move(u)).first;
        }
        // Stores the address of the table entry, so uniforms must be a container whose entries
        // stay put when others are added.
        v.locations.push_back({location, &it->second, 0});
    }
    // The same holds for variants, since lastVariant keeps the returned address while further
    // variants are linked.
    auto [slot, inserted] = variants.emplace(key, std::move(v));
    return &slot->second;
}

// Returns false for an unknown name, null values or a uniform held as integers. A count beyond the
// uniform's size is cut to it; a smaller one changes only the leading values. Setting equal values
// succeeds without a new version, so it causes no upload.
bool ShaderProgram::SetFloats(const std::string& name, const float* values, std::size_t count) {
    auto it = uniforms.find(name);
    if (it == uniforms.end() || !values) return false;
    Uniform& u = it->second;
    if (u.floats.empty()) return false;
    count = std::min(count, u.floats.size());
    if (std::memcmp(u.floats.data(), values, count * sizeof(float)) == 0) return true;
    std::memcpy(u.floats.data(), values, count * sizeof(float));
    // Both numbers are needed: Prepare compares the program's to skip Upload altogether, and
    // Upload compares the uniform's to skip those that did not change.
    u.version = ++version;
    return true;
}

// Follows the rules of SetFloats but does not compare first, so a repeated value still gets a new
// version and is sent again.
bool ShaderProgram::SetInts(const std::string& name, const int* values, std::size_t count) {
    auto it = uniforms.find(name);
    if (it == uniforms.end() || !values) return false;
    Uniform& u = it->second;
    if (u.ints.empty()) return false;
    count = std::min(count, u.ints.size());
    std::memcpy(u.ints.data(), values, count * sizeof(int));
    u.version = ++version;
    return true;
}

// The texture unit is the stage number itself: stage 2 makes the sampler read unit 2.
bool ShaderProgram::SetSamplerStage(const std::string& name, unsigned stage) {
    auto it = uniforms.find(name);
    if (it == uniforms.end() || !IsSampler(it->second.type) || stage >= limits::Stages)
        return false;
    int unit = int(stage);
    return SetInts(name, &unit, 1);
}

// A program can be used only on the device it was made for. A null program is accepted and leaves
// the device with none.
HRESULT ShaderProgram::Bind(IDirect3DDevice9* device, ShaderProgram* program) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d || (program && program->device != d)) return D3DERR_INVALIDCALL;
    d->SetShaderProgram(program);
    return D3D_OK;
}

// The glProgramUniform calls name their program, so it need not be the one in use and the current
// program stays as it is.
void ShaderProgram::Upload(Variant& v) {
    GLuint name = v.program.get();
    for (Location& slot : v.locations) {
        const Uniform& u = *slot.uniform;
        if (slot.sent == u.version) continue;
        slot.sent = u.version;
        GLint loc = slot.location;
        GLsizei n = u.arraySize;
        switch (u.type) {
            case GL_FLOAT:
                glProgramUniform1fv(name, loc, n, u.floats.data());
                break;
            case GL_FLOAT_VEC2:
                glProgramUniform2fv(name, loc, n, u.floats.data());
                break;
            case GL_FLOAT_VEC3:
                glProgramUniform3fv(name, loc, n, u.floats.data());
                break;
            case GL_FLOAT_VEC4:
                glProgramUniform4fv(name, loc, n, u.floats.data());
                break;
            case GL_FLOAT_MAT2:
                // GL_FALSE means no transposing: the stored floats are taken column by column.
                glProgramUniformMatrix2fv(name, loc, n, GL_FALSE, u.floats.data());
                break;
            case GL_FLOAT_MAT3:
                glProgramUniformMatrix3fv(name, loc, n, GL_FALSE, u.floats.data());
                break;
            case GL_FLOAT_MAT4:
                glProgramUniformMatrix4fv(name, loc, n, GL_FALSE, u.floats.data());
                break;
            case GL_INT_VEC2:
            case GL_BOOL_VEC2:
                glProgramUniform2iv(name, loc, n, u.ints.data());
                break;
            case GL_INT_VEC3:
            case GL_BOOL_VEC3:
                glProgramUniform3iv(name, loc, n, u.ints.data());
                break;
            case GL_INT_VEC4:
            case GL_BOOL_VEC4:
                glProgramUniform4iv(name, loc, n, u.ints.data());
                break;
            default:
                // GL_INT, GL_BOOL and the samplers come here. The test keeps out a type without a
                // case above whose values are held as floats.
                if (!u.ints.empty()) glProgramUniform1iv(name, loc, n, u.ints.data());
                break;
        }
    }
}

// Returns the name of a program ready to draw with, or 0 when linking fails. A failure is not
// remembered, so the next call with that key links again.
GLuint ShaderProgram::Prepare(const VertexKey& vertexKey, std::string* log) {
    // A program with its own vertex stage has one variant, whatever the vertex state.
    static const VertexKey none;
    const VertexKey& key = vertexSource.empty() ? vertexKey : none;
    Variant* v = lastVariant;
    // A draw with the same key as the one before skips the map lookup.
    if (!v || !KeyEquals(lastKey, key)) {
        auto it = variants.find(key);
        v = it != variants.end() ? &it->second : Link(key, log);
        if (!v) return 0;
        lastVariant = v;
        lastKey = key;
    }
    // The variant remembers the version it was last brought up to. One that sat idle while values
    // changed for others catches up here, before its name is returned.
    if (v->sent != version) {
        Upload(*v);
        v->sent = version;
    }
    return v->program.get();
}

}  // namespace platform::d3d9
