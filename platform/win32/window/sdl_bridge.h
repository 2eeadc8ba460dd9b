// Private to the platform layer: the SDL window behind an HWND, for the graphics layer that
// creates its OpenGL context on it. Every SDL window made here has SDL_WINDOW_OPENGL (the
// preview child is made with SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL), so SDL_GL_CreateContext
// works on it directly. Windows get a double-buffered default framebuffer with 24 depth and
// 8 stencil bits (set before any window exists, as X11 requires). No SDL header is needed to
// include this one. The module is vx_win32_window (vx_module(... DEPS vx_win32_window)).
#pragma once

#include "platform/win32/types.h"

struct SDL_Window;

namespace platform::window::sdl {

// The SDL window of `hWnd`, or null for headless windows, dialog windows, children of our
// own windows and invalid handles. Only valid on the thread that owns the window, until
// the window is destroyed.
SDL_Window* WindowOf(HWND hWnd);

// Starts SDL's video subsystem on the calling thread (once per process); false when it
// cannot start or when windows are headless.
bool EnsureVideo();

}  // namespace platform::window::sdl
