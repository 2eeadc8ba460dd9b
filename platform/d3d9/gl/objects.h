// Move-only owners of GL object names; the name is deleted when the owner goes. The
// owning device makes its context current before any owner is destroyed or reset.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <utility>

namespace platform::d3d9::gl {

enum class Kind { Buffer, Texture, Sampler, Program, VertexArray, Framebuffer };

template <Kind K>
class Name {
public:
    Name() = default;
    explicit Name(GLuint id) : id(id) {}
    Name(Name&& o) noexcept : id(std::exchange(o.id, 0)) {}
    Name& operator=(Name&& o) noexcept {
        if (this != &o) {
            Reset();
            id = std::exchange(o.id, 0);
        }
        return *this;
    }
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;
    ~Name() { Reset(); }

    static Name Create() {
        GLuint n = 0;
        if constexpr (K == Kind::Buffer) glCreateBuffers(1, &n);
        if constexpr (K == Kind::Sampler) glCreateSamplers(1, &n);
        if constexpr (K == Kind::Program) n = glCreateProgram();
        if constexpr (K == Kind::VertexArray) glCreateVertexArrays(1, &n);
        if constexpr (K == Kind::Framebuffer) glCreateFramebuffers(1, &n);
        return Name(n);
    }
    static Name CreateTexture(GLenum target) {
        GLuint n = 0;
        glCreateTextures(target, 1, &n);
        return Name(n);
    }

    // Forgets the name without deleting it: for when its context cannot be made current
    // (deleting then would hit whichever context is current).
    void Abandon() { id = 0; }
    GLuint get() const { return id; }
    explicit operator bool() const { return id != 0; }
    void Reset() {
        if (!id) return;
        if constexpr (K == Kind::Buffer) glDeleteBuffers(1, &id);
        if constexpr (K == Kind::Texture) glDeleteTextures(1, &id);
        if constexpr (K == Kind::Sampler) glDeleteSamplers(1, &id);
        if constexpr (K == Kind::Program) glDeleteProgram(id);
        if constexpr (K == Kind::VertexArray) glDeleteVertexArrays(1, &id);
        if constexpr (K == Kind::Framebuffer) glDeleteFramebuffers(1, &id);
        id = 0;
    }

private:
    GLuint id = 0;
};

using Buffer = Name<Kind::Buffer>;
using Texture = Name<Kind::Texture>;
using Sampler = Name<Kind::Sampler>;
using Program = Name<Kind::Program>;
using VertexArray = Name<Kind::VertexArray>;
using Framebuffer = Name<Kind::Framebuffer>;

// Compiles and links; on failure returns 0 and puts the info log in *log.
GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* log);

}  // namespace platform::d3d9::gl
