// One OpenGL 4.5 core context per device: on a window (SDL) or offscreen (EGL, no
// display server needed). The device draws into its own framebuffers either way;
// Present shows the back buffer in the window.
#pragma once

#include <memory>
#include <string>

#include "platform/win32/types.h"

namespace platform::d3d9::gl {

class Context {
public:
    virtual ~Context() = default;
    // Makes this context current on the calling thread, unless it already is. Every switch
    // made through a Context is recorded per thread, so that record answers on the draw
    // path without asking the window system. Contexts also change behind it through SDL
    // (SDL_GL_CreateContext makes its context current, whoever calls it): an SDL context
    // asks SDL's own record, which is cheap, and an EGL one asks EGL (a system call with
    // the GL dispatch library) only while SDL holds a current context of its own.
    bool MakeCurrent();
    // Shows the framebuffer `fbo` (width x height, Direct3D's top row first) in the window
    // in one blit and swaps; offscreen contexts only flush. With `check`, a blit that GL
    // refuses is not swapped and the answer is false.
    virtual bool Present(unsigned fbo, int width, int height, bool check) = 0;
    // The window's drawable size; false when the context has no window.
    virtual bool WindowSize(int* width, int* height) = 0;
    // Has each swap wait for `interval` refreshes (0: none); false when the window system
    // cannot be made to (the swap then returns at once). Offscreen contexts show nothing and
    // answer true.
    virtual bool SetSwapInterval(int interval) { return true; }

protected:
    virtual bool IsCurrent() = 0;
    virtual bool MakeCurrentNow() = 0;
    // Records that this context became current (SDL_GL_CreateContext does so implicitly).
    void NoteCurrent();
    // Call from derived destructors before the context goes.
    void ForgetCurrent();
    // SDL's record of the calling thread names a current GL context (SDL's video running).
    static bool SdlHasCurrentContext();
};

std::unique_ptr<Context> CreateOffscreenContext(std::string* error);
// A context on the window behind hWnd; null (and no error) when the window system does not
// know the handle.
std::unique_ptr<Context> CreateWindowContext(HWND hWnd, std::string* error);

}  // namespace platform::d3d9::gl
