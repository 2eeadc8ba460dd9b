// Offscreen contexts through EGL on the surfaceless platform: no window, no display
// server. The device renders into its own framebuffer objects.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <mutex>

#include "platform/d3d9/gl/context.h"

namespace platform::d3d9::gl {
namespace {

// One record per thread, shared by every kind of context through the base class methods below. It
// does not own the context, so it must be cleared before that object goes.
thread_local Context* currentContext = nullptr;

// The display is opened once per process and a failure is not retried, but each failing call still
// reports its error. The static is set only after eglInitialize succeeds, so a display that is not
// ready is never returned.
EGLDisplay SurfacelessDisplay(std::string* error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    std::call_once(once, [] {
        EGLDisplay d =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor)) display = d;
    });
    if (display == EGL_NO_DISPLAY && error) *error = "no EGL surfaceless display";
    return display;
}

class EglContext final : public Context {
public:
    EglContext(EGLDisplay d, EGLContext c) : display(d), context(c) {}
    ~EglContext() override {
        // EGL puts off destroying a context that is still current, so it is released from this
        // thread first.
        if (eglGetCurrentContext() == context)
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        ForgetCurrent();
        eglDestroyContext(display, context);
    }
    // There is no window to show, so flushing just hands the queued commands to GL.
    bool Present(unsigned, int, int, bool) override {
        glFlush();
        return true;
    }
    bool WindowSize(int*, int*) override { return false; }

protected:
    // Only SDL (on EGL, or on GLX for the same thread) makes contexts current behind our
    // record; while it has none, the record is the answer.
    bool IsCurrent() override {
        return !SdlHasCurrentContext() || eglGetCurrentContext() == context;
    }
    bool MakeCurrentNow() override {
        return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    }

private:
    EGLDisplay display;
    EGLContext context;
};

}  // namespace

bool Context::MakeCurrent() {
    // The record alone is not enough, since it can be out of date; IsCurrent confirms it. The
    // record changes only after a successful switch, so a failure leaves the old one in place.
    if (currentContext == this && IsCurrent()) return true;
    if (!MakeCurrentNow()) return false;
    currentContext = this;
    return true;
}

void Context::NoteCurrent() { currentContext = this; }

// The comparison keeps the destruction of one context from erasing the record of another. Only the
// calling thread's record is touched.
void Context::ForgetCurrent() {
    if (currentContext == this) currentContext = nullptr;
}

std::unique_ptr<Context> CreateOffscreenContext(std::string* error) {
    EGLDisplay display = SurfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // The bound API is per-thread state that defaults to OpenGL ES, so this must come before
    // eglCreateContext.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (error) *error = "EGL cannot bind OpenGL";
        return nullptr;
    }
    // Robust buffer access keeps any stray vertex fetch inside its buffer.
    const EGLint robust[] = {EGL_CONTEXT_MAJOR_VERSION,
                             4,
                             EGL_CONTEXT_MINOR_VERSION,
                             5,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_ROBUST_ACCESS,
                             EGL_TRUE,
                             EGL_NONE};
    const EGLint plain[] = {EGL_CONTEXT_MAJOR_VERSION,
                            4,
                            EGL_CONTEXT_MINOR_VERSION,
                            5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
    // No config is given because the context never draws to an EGL surface. If the robust request
    // is refused, the same version and profile are tried without it.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, robust);
    if (context == EGL_NO_CONTEXT)
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, plain);
    if (context == EGL_NO_CONTEXT) {
        if (error) *error = "EGL cannot make an OpenGL 4.5 core context";
        return nullptr;
    }
    // The returned object owns the context but has not made it current; the caller does that
    // through MakeCurrent.
    return std::make_unique<EglContext>(display, context);
}

}  // namespace platform::d3d9::gl
