/*
 * Turns a pair of GLSL sources into a linked program name. LinkProgram sends both stages through
 * Compile, links them and lets go of the shader objects, so that on success the program is the one
 * name the caller has to delete. A failure at either step is appended to the same log and ends in
 * 0. The calls act on the current GL context, so one must be current beforehand.
 */
#include "platform/d3d9/gl/objects.h"

#include <string>

namespace platform::d3d9::gl {
namespace {

// The info log of a shader or a program: get reads its length, read its text.
template <class Get, class Read>
std::string InfoLog(GLuint name, Get get, Read read) {
    GLint length = 0;
    get(name, GL_INFO_LOG_LENGTH, &length);
    // A driver with no log reports length 0; the buffer still gets one byte, room for the
    // terminator that the read writes.
    std::string text(std::size_t(length > 0 ? length : 1), '\0');
    read(name, GLsizei(text.size()), nullptr, text.data());
    return text;
}

GLuint Compile(GLenum type, const char* source, std::string* log) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        const std::string text = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
        if (log) *log += (type == GL_VERTEX_SHADER ? "vertex stage: " : "fragment stage: ") + text;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint LinkProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, log);
    // Both stages are compiled before either is tested, so one call logs the errors of both.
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
    // GL keeps a deleted shader alive while it is attached, so detaching first lets the deletes
    // below take effect.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log) *log += "link: " + InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace platform::d3d9::gl
