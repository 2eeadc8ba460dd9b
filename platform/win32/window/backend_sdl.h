// The SDL video backend: one SDL window (with OpenGL) per top-level window and per child of a
// foreign X11 window, SDL's displays and modes, and SDL's events as input.
#pragma once

#include <SDL.h>

#include <unordered_map>

#include "platform/win32/window/preview_x11.h"
#include "platform/win32/window/window_state.h"

namespace platform::window::sdl {

class SdlBackend;

class SdlSurface final : public WindowSurface {
public:
    SdlSurface(SdlBackend& backend, SDL_Window* window, unsigned long foreignChild)
        : backend(backend), window(window), foreignChild(foreignChild) {}
    ~SdlSurface() override;

    void Destroyed(HWND hWnd) override;
    void VisibilityChanged(HWND hWnd, bool visible) override;
    void ShowStateChanged(HWND hWnd) override;
    void TextChanged(HWND hWnd, const WString& text) override;
    void Moved(HWND hWnd, bool topmost) override;
    void Present(HWND hWnd, const std::uint32_t* pixels, int width, int height,
                 const RECT& dirty) override;
    bool ClientOrigin(HWND hWnd, POINT* origin) override;

    SDL_Window* Window() const { return window; }
    unsigned long ForeignChild() const { return foreignChild; }

private:
    void ApplyFullscreen(HWND hWnd);

    SdlBackend& backend;
    SDL_Window* window;
    unsigned long foreignChild;  // X11 child window we made inside a foreign window, or 0
};

class SdlBackend final : public VideoBackend {
public:
    const char* Name() const override { return "sdl"; }
    std::vector<display::Monitor> QueryMonitors() override;
    bool DisplaysChanged() override;
    std::unique_ptr<WindowSurface> CreateTopLevel(HWND hWnd,
                                                  const platform::window::Window& w) override;
    std::unique_ptr<WindowSurface> CreateForeignChild(HWND hWnd, const platform::window::Window& w,
                                                      HWND parent) override;
    bool ForeignClientRect(HWND foreign, RECT* screen) override;
    void PumpEvents() override;
    void SetCursorVisible(bool visible) override;
    void InhibitScreenSaver(bool inhibit) override;

    // Starts SDL video on the calling thread once; false when it cannot.
    bool Start();
    HWND HandleOf(Uint32 windowId) const;
    void Forget(SDL_Window* window);
    // The display whose bounds equal the rectangle, or -1.
    int DisplayCovering(const RECT& screen) const;
    x11::ForeignWindows* Foreign();
    void ForeignChildGone() { --foreignChildren; }

private:
    void Translate(const SDL_Event& event, bool* focusLost);
    void HandleForeignChanges();

    int started = 0;          // 0 not tried, 1 running, -1 failed
    int foreignChildren = 0;  // live children of foreign windows: their parents are watched
    bool displaysChanged = false;
    bool inhibited = false;
    std::unordered_map<Uint32, HWND> windows;  // SDL window id to handle
};

// The virtual key of an SDL key, or 0.
UINT VirtualKeyOf(const SDL_Keysym& key);

}  // namespace platform::window::sdl
