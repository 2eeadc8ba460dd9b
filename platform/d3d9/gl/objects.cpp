#include "platform/d3d9/gl/objects.h"

#include <string>

namespace platform::d3d9::gl {
namespace {

GLuint Compile(GLenum type, const char* source, std::string* log) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string text(std::size_t(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, GLsizei(text.size()), nullptr, text.data());
        if (log) *log += (type == GL_VERTEX_SHADER ? "vertex stage: " : "fragment stage: ") + text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string text(std::size_t(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, GLsizei(text.size()), nullptr, text.data());
        if (log) *log += "link: " + text;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace platform::d3d9::gl
