// SDL windows, displays, cursor and screensaver inhibition.
#include "platform/win32/window/backend_sdl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/display.h"
#include "platform/win32/window/sdl_bridge.h"

namespace platform::window::sdl {
namespace {

// Backs top-level windows, and children placed inside foreign X11 windows, with SDL windows.
// SdlBackend::Start brings up SDL video on first use, and creating windows or listing displays
// goes through it. Creation records the SDL window id against the handle, in a map that the event
// code uses to route input, and returns an SdlSurface. The surface applies the window's later
// changes (visibility, title, position, pixels) to its SDL window, and removes the map entry
// before destroying it. OpenDisplay tests whether a real display answers.
SdlBackend* TheSdl() {
    if (IsHeadless()) return nullptr;
    return static_cast<SdlBackend*>(&Backend());
}

// SDL reports no driver name until video is up, so this is false before Start has succeeded.
bool IsX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

std::uint64_t ForeignId(HWND h) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(h)); }

}  // namespace

// False in headless mode, where the backend is not an SdlBackend and must not be cast to one.
bool EnsureVideo() {
    SdlBackend* backend = TheSdl();
    return backend && backend->Start();
}

// Null for an unknown or destroyed handle, in headless mode, and for a window whose surface is
// absent or of another kind. The surface keeps ownership of the SDL window returned.
SDL_Window* WindowOf(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    if (!w || w->destroyed || IsHeadless()) return nullptr;
    auto* surface = dynamic_cast<SdlSurface*>(w->surface.get());
    return surface ? surface->Window() : nullptr;
}

bool SdlBackend::Start() {
    // A failure is remembered as -1, so later calls return false without trying SDL again.
    if (started) return started > 0;
    // The desktop's screensaver stays allowed unless the player sets the screensaver-running
    // flag; painting uses the window framebuffer without a renderer of its own (the graphics
    // layer owns the GL context); termination signals keep their default action.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The hints come before SDL_InitSubSystem because SDL reads some of them, such as the
    // screensaver and signal handler ones, while it starts video.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A full-screen window stays up when the focus goes elsewhere, for example to a second
    // display.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that brings focus to a window is also delivered to it as a button event instead of
    // being swallowed.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        started = -1;
        return false;
    }
    started = 1;
    std::atexit(SDL_Quit);
    // X11 fixes a window's pixel format when the window is made: give every window a
    // default framebuffer with the depth and stencil of D3DFMT_D24S8.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SetEventThread();
    return true;
}

// Null for an id that is not in the map, as for events still queued when Forget removed their
// window.
HWND SdlBackend::HandleOf(Uint32 windowId) const {
    auto it = windows.find(windowId);
    return it == windows.end() ? nullptr : it->second;
}

// The id is read from the SDL window itself, so this must run before SDL_DestroyWindow.
void SdlBackend::Forget(SDL_Window* window) { windows.erase(SDL_GetWindowID(window)); }

// All four edges must match, with right and bottom exclusive. A 1920x1080 display at x 1920
// matches only {1920, 0, 3840, 1080}; a rectangle one pixel larger gives -1.
int SdlBackend::DisplayCovering(const RECT& screen) const {
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && b.x == screen.left && b.y == screen.top &&
            b.x + b.w == screen.right && b.y + b.h == screen.bottom)
            return i;
    }
    return -1;
}

// Starts video first, since the driver is known only afterwards. Null on other drivers such as
// Wayland, so callers must test the result.
x11::ForeignWindows* SdlBackend::Foreign() {
    if (!Start() || !IsX11()) return nullptr;
    return x11::ForeignWindows::Get();
}

// Leaves the device name and handle unset: Monitors() fills them in from the position in the list.
// The list is empty when video cannot start.
std::vector<display::Monitor> SdlBackend::QueryMonitors() {
    std::vector<display::Monitor> list;
    if (!Start()) return list;
    const char* driver = SDL_GetCurrentVideoDriver();
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        display::Monitor m;
        SDL_Rect b{}, usable{};
        SDL_GetDisplayBounds(i, &b);
        // Without usable bounds the work area is the whole display.
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = b;
        m.rect = {b.x, b.y, b.x + b.w, b.y + b.h};
        m.workRect = {usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
        m.primary = i == 0;
        m.adapterString = Utf8ToUtf16(driver ? driver : "SDL") + u" display adapter";
        const char* name = SDL_GetDisplayName(i);
        m.monitorString = Utf8ToUtf16(name ? name : "Monitor");
        auto bits = [](Uint32 format) -> DWORD {
            // 24-bit colour in a 32-bit pixel is what Direct3D calls X8R8G8B8.
            int b = SDL_BITSPERPIXEL(format);
            return b >= 24 ? 32 : DWORD(b);
        };
        SDL_DisplayMode desktop;
        // A refresh rate of 0 means that SDL does not know it, so 60 is reported. If the query
        // fails, the mode is made up from the display bounds.
        if (SDL_GetDesktopDisplayMode(i, &desktop) == 0)
            m.current = {DWORD(desktop.w), DWORD(desktop.h), bits(desktop.format),
                         DWORD(desktop.refresh_rate ? desktop.refresh_rate : 60)};
        else
            m.current = {DWORD(b.w), DWORD(b.h), 32, 60};
        for (int k = 0; k < SDL_GetNumDisplayModes(i); ++k) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(i, k, &mode) != 0) continue;
            display::Mode entry{DWORD(mode.w), DWORD(mode.h), bits(mode.format),
                                DWORD(mode.refresh_rate ? mode.refresh_rate : 60)};
            // SDL lists modes per pixel format, and formats of 24 and 32 bits both become 32 here.
            // Such modes turn into equal entries, of which one is kept.
            bool seen = std::any_of(m.modes.begin(), m.modes.end(), [&](const display::Mode& o) {
                return o.width == entry.width && o.height == entry.height &&
                       o.bitsPerPixel == entry.bitsPerPixel && o.frequency == entry.frequency;
            });
            if (!seen) m.modes.push_back(entry);
        }
        if (m.modes.empty()) m.modes.push_back(m.current);
        list.push_back(std::move(m));
    }
    return list;
}

// Reading clears the flag, so several display events between two calls are reported once.
bool SdlBackend::DisplaysChanged() {
    bool changed = displaysChanged;
    displaysChanged = false;
    return changed;
}

// The window is made hidden and appears only through VisibilityChanged. On failure the result is
// null and the last error is set.
std::unique_ptr<WindowSurface> SdlBackend::CreateTopLevel(HWND hWnd,
                                                          const platform::window::Window& w) {
    if (!Start()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    Insets in = FrameInsets(w.style, w.exStyle);
    // SDL places and sizes the client area, while w.rect includes the frame. With the rectangle at
    // 100,100 and insets of 8 left and 31 top, the client starts at 108,131.
    RECT client{w.rect.left + in.left, w.rect.top + in.top, w.rect.left + in.left + w.ClientWidth(),
                w.rect.top + in.top + w.ClientHeight()};
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared: a
    // window with WS_BORDER alone is still borderless for SDL.
    if ((w.style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (w.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (w.exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (w.exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_UTILITY;
    // An empty client area is raised to one pixel each way.
    SDL_Window* window = SDL_CreateWindow(Utf16ToUtf8(w.text).c_str(), client.left, client.top,
                                          std::max<int>(1, client.right - client.left),
                                          std::max<int>(1, client.bottom - client.top), flags);
    if (!window) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    windows[SDL_GetWindowID(window)] = hWnd;
    return std::make_unique<SdlSurface>(*this, window, 0);
}

// Makes an X11 child inside the foreign parent and wraps it in an SDL window. SDL does not own a
// window it only wraps, so the surface keeps the child's id and destroys the child itself.
std::unique_ptr<WindowSurface> SdlBackend::CreateForeignChild(HWND hWnd,
                                                              const platform::window::Window& w,
                                                              HWND parent) {
    x11::ForeignWindows* foreign = Foreign();
    if (!foreign) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::uint64_t id = ForeignId(parent);
    if (id > 0x1FFFFFFF) {  // X11 ids have 29 bits
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    unsigned long child =
        foreign->CreateChild(id, w.rect.left, w.rect.top, w.ClientWidth(), w.ClientHeight());
    if (!child) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Must be set before SDL_CreateWindowFrom, which reads it to decide whether the wrapped window
    // can be used with OpenGL.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<void*>(child));
    if (!window) {
        // No surface owns the child yet, so it has to be destroyed here.
        foreign->DestroyChild(child);
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    windows[SDL_GetWindowID(window)] = hWnd;
    // HandleForeignChanges polls only while this count is above zero. SdlSurface::Destroyed lowers
    // it again through ForeignChildGone.
    ++foreignChildren;
    return std::make_unique<SdlSurface>(*this, window, child);
}

bool SdlBackend::ForeignClientRect(HWND foreignWindow, RECT* screen) {
    std::uint64_t id = ForeignId(foreignWindow);
    // Tested before Foreign(), so a handle that cannot be an X11 id does not start SDL video.
    if (id == 0 || id > 0x1FFFFFFF) return false;
    x11::ForeignWindows* foreign = Foreign();
    return foreign && foreign->ClientRect(id, screen);
}

void SdlBackend::SetCursorVisible(bool visible) {
    if (Start()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// SDL keeps a switch and not a count: one call with false allows the screensaver again, however
// many calls with true came before.
void SdlBackend::InhibitScreenSaver(bool inhibit) {
    if (!Start()) return;
    inhibited = inhibit;
    if (inhibit)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

SdlSurface::~SdlSurface() {
    // Covers a surface dropped without a Destroyed call. After such a call the window is null and
    // nothing is released twice.
    if (window) Destroyed(nullptr);
}

void SdlSurface::Destroyed(HWND) {
    if (!window) return;
    // The order matters: the map entry goes while the SDL window can still give its id, then the
    // SDL window, and last the X11 child it wrapped.
    backend.Forget(window);
    SDL_DestroyWindow(window);
    window = nullptr;
    if (foreignChild) {
        if (x11::ForeignWindows* foreign = backend.Foreign()) foreign->DestroyChild(foreignChild);
        backend.ForeignChildGone();
    }
    foreignChild = 0;
}

void SdlSurface::ApplyFullscreen(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    // A foreign child lives inside its parent's window and does not go full screen by itself.
    if (!w || foreignChild) return;
    // A pop-up that covers a whole display is the display's full-screen window.
    bool cover = (w->style & WS_POPUP) && backend.DisplayCovering(w->rect) >= 0;
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so a plain non-zero
    // test would also accept exclusive full screen.
    bool now = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
               SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (cover != now) SDL_SetWindowFullscreen(window, cover ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void SdlSurface::VisibilityChanged(HWND hWnd, bool visible) {
    if (!window) return;
    if (visible) {
        SDL_ShowWindow(window);
        // Moved leaves the full-screen state of a hidden window alone, so it is brought up to date
        // on showing.
        ApplyFullscreen(hWnd);
    } else {
        SDL_HideWindow(window);
    }
}

void SdlSurface::ShowStateChanged(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    if (!window || !w || foreignChild) return;
    // Maximized is tested first and wins if both style bits are set.
    if (w->style & WS_MAXIMIZE)
        SDL_MaximizeWindow(window);
    else if (w->style & WS_MINIMIZE)
        SDL_MinimizeWindow(window);
    else
        SDL_RestoreWindow(window);
}

void SdlSurface::TextChanged(HWND, const WString& text) {
    if (window && !foreignChild) SDL_SetWindowTitle(window, Utf16ToUtf8(text).c_str());
}

void SdlSurface::Moved(HWND hWnd, bool topmost) {
    WindowPtr w = Find(hWnd);
    if (!window || !w) return;
    int width = std::max<int>(1, w->ClientWidth()), height = std::max<int>(1, w->ClientHeight());
    // Only the size is followed for a foreign child; its position and topmost state are left
    // alone. The X11 window and SDL's record of it are resized separately.
    if (foreignChild) {
        if (x11::ForeignWindows* foreign = backend.Foreign())
            foreign->ResizeChild(foreignChild, width, height);
        SDL_SetWindowSize(window, width, height);
        return;
    }
    Insets in = FrameInsets(w->style, w->exStyle);
    SDL_SetWindowPosition(window, w->rect.left + in.left, w->rect.top + in.top);
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowAlwaysOnTop(window, topmost ? SDL_TRUE : SDL_FALSE);
    // A pop-up shrunk from the whole display to 800x600 no longer covers it and leaves full screen
    // here.
    if (w->Visible()) ApplyFullscreen(hWnd);
}

void SdlSurface::Present(HWND, const std::uint32_t* pixels, int width, int height,
                         const RECT& dirty) {
    if (!window || width <= 0 || height <= 0) return;
    // Fetched for each call because SDL replaces the window surface after a resize.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    // The surface borrows the caller's pixels without a copy, and SDL_FreeSurface leaves them
    // alone. A row is width * 4 bytes, so 640 pixels give a pitch of 2560.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!source) return;
    SDL_Rect area{int(dirty.left), int(dirty.top), int(dirty.right - dirty.left),
                  int(dirty.bottom - dirty.top)};
    // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it gets
    // a copy and area stays intact for the update.
    SDL_Rect place = area;
    SDL_BlitSurface(source, &area, target, &place);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurfaceRects(window, &area, 1);
}

bool SdlSurface::ClientOrigin(HWND, POINT* origin) {
    if (!window) return false;
    if (foreignChild) {
        x11::ForeignWindows* foreign = backend.Foreign();
        return foreign && foreign->Origin(foreignChild, origin);
    }
    // SDL's window position is that of the client area, so no frame insets are added.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    *origin = {x, y};
    return true;
}

}  // namespace platform::window::sdl

namespace platform::window {
std::unique_ptr<VideoBackend> CreateSdlBackend() { return std::make_unique<sdl::SdlBackend>(); }
}  // namespace platform::window

namespace platform::display {

// Headless mode needs no display and succeeds without touching SDL. The reason is optional and
// written only on failure.
bool OpenDisplay(std::string* reason) {
    if (window::IsHeadless()) return true;
    // SDL falls back to its offscreen driver when no display answers: that is a display only
    // when SDL_VIDEODRIVER asks for it.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool opened = window::sdl::EnsureVideo();
    // Read only when the start itself failed. When the driver is refused below, video did start,
    // and the reason then speaks of DISPLAY alone.
    const char* error = opened ? nullptr : SDL_GetError();
    if (opened && !(asked && *asked)) {
        const char* driver = SDL_GetCurrentVideoDriver();
        opened = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    }
    if (!opened && reason) {
        const char* display = std::getenv("DISPLAY");
        *reason = display && *display ? "DISPLAY is " + std::string(display) : "DISPLAY is not set";
        if (error && *error) *reason += std::string(": ") + error;
    }
    return opened;
}

}  // namespace platform::display
