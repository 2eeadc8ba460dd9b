// The SDL backend without a display server (SDL's offscreen driver): SDL windows with an
// OpenGL context, SDL's events as messages, SDL's displays as monitors.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "platform/win32/window/sdl_bridge.h"

namespace {

// Pushes SDL events at a real backend window and checks which window messages come out, and that
// titles, sizes, displays and pixels agree between the two interfaces. The fixture creates one
// visible window, drains its start-up messages and then clears the shared list, so a test sees
// just what it caused. Events carry the window's SDL id; Pump empties the queue, and the window
// procedure stores the chosen kinds before DefWindowProcW acts on them. The screensaver test has
// no fixture window and starts SDL video itself.
std::vector<MSG> received;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN ||
        m == WM_SYSCOMMAND || m == WM_SIZE || m == WM_ACTIVATEAPP)
        received.push_back(MSG{h, m, w, l, 0, {}});
    return DefWindowProcW(h, m, w, l);
}

class SdlWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(platform::window::IsHeadless());
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"SdlTest";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"SdlTest", u"test", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50,
                                 50, 326, 222, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window) << GetLastError();
        Pump();
        // Cleared after the pump, not before, since creation and activation leave messages that
        // would otherwise be counted as a test's own.
        received.clear();
    }
    void TearDown() override {
        // The event test closes the window through its close event, so the handle may already be
        // dead here.
        if (IsWindow(window)) DestroyWindow(window);
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    Uint32 Id() { return SDL_GetWindowID(platform::window::sdl::WindowOf(window)); }
    // A key pressed over the window.
    void PushKeyDown(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        // SDL events name their target by id; this is how the backend can tell which window a key
        // belongs to.
        e.key.windowID = Id();
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    HWND window = nullptr;
};

TEST_F(SdlWindows, EveryWindowCanTakeAnOpenGLContext) {
    SDL_Window* sdlWindow = platform::window::sdl::WindowOf(window);
    ASSERT_NE(sdlWindow, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL);
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "test");
    SetWindowTextW(window, u"Lumen Reel \u2013 test");
    // The en dash U+2013 is one UTF-16 unit but the three bytes E2 80 93 in UTF-8, so this catches
    // a title that is copied without conversion.
    EXPECT_STREQ(SDL_GetWindowTitle(sdlWindow), "Lumen Reel \xE2\x80\x93 test");
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    RECT client;
    GetClientRect(window, &client);
    // SDL's window size leaves out the caption and frame, so it has to match the client area,
    // whose left and top are 0.
    EXPECT_EQ(w, client.right);
    EXPECT_EQ(h, client.bottom);
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    SDL_GL_DeleteContext(context);
    EXPECT_EQ(platform::window::sdl::WindowOf(reinterpret_cast<HWND>(0x1234)), nullptr);
}

TEST_F(SdlWindows, SdlEventsBecomeTheMessagesOfTheWindow) {
    PushKeyDown(SDLK_x, SDL_SCANCODE_X);
    // With Alt held, Return has to arrive as WM_SYSKEYDOWN instead of WM_KEYDOWN.
    PushKeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = Id();
    e.motion.x = 12;
    e.motion.y = 34;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so it is zeroed between uses to keep motion fields from showing
    // through as button fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = Id();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 3;
    e.button.y = 4;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = Id();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    Pump();
    std::vector<MSG> input;
    for (const MSG& m : received)
        if (m.message != WM_SIZE && m.message != WM_ACTIVATEAPP) input.push_back(m);
    ASSERT_EQ(input.size(), 5u);
    EXPECT_EQ(input[0].message, WM_KEYDOWN);
    // Virtual-key codes of letters are the capital ASCII codes: SDLK_x is 0x78, but 0x58 has to
    // arrive.
    EXPECT_EQ(input[0].wParam, WPARAM('X'));
    EXPECT_EQ(input[1].message, WM_SYSKEYDOWN);
    EXPECT_EQ(input[1].wParam, WPARAM(VK_RETURN));
    EXPECT_EQ(input[2].message, WM_MOUSEMOVE);
    // x goes in the low word and y in the high word: 34 * 65536 + 12 = 2228236.
    EXPECT_EQ(input[2].lParam, MAKELPARAM(12, 34));
    EXPECT_EQ(input[3].message, WM_LBUTTONDOWN);
    EXPECT_EQ(input[3].lParam, MAKELPARAM(3, 4));
    EXPECT_EQ(input[4].message, WM_SYSCOMMAND);
    EXPECT_EQ(input[4].wParam, SC_CLOSE);
    EXPECT_FALSE(IsWindow(window));  // DefWindowProcW closed it
}

TEST_F(SdlWindows, DisplaysComeFromSdl) {
    int count = SDL_GetNumVideoDisplays();
    ASSERT_GE(count, 1);
    DISPLAY_DEVICEW dd{};
    dd.cb = sizeof dd;
    int listed = 0;
    while (EnumDisplayDevicesW(nullptr, DWORD(listed), &dd, 0)) ++listed;
    EXPECT_EQ(listed, count);
    SDL_Rect b;
    SDL_GetDisplayBounds(0, &b);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(platform::display::MonitorHandle(0), &info));
    EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, b.w);
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST),
              platform::display::MonitorHandle(0));
}

TEST_F(SdlWindows, PaintingReachesTheWindowFramebuffer) {
    static bool painted = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT r{0, 0, 64, 64};
        // A system colour index can stand in for a brush when 1 is added, which keeps index 0
        // apart from a null handle. The window colour is expected to be white.
        FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
        EndPaint(h, &ps);
        painted = true;
        return 0;
    };
    wc.lpszClassName = u"SdlPaint";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"SdlPaint", u"", WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // UpdateWindow sends WM_PAINT straight to the procedure, so the flag is set without pumping.
    UpdateWindow(w);
    EXPECT_TRUE(painted);
    SDL_Surface* surface = SDL_GetWindowSurface(platform::window::sdl::WindowOf(w));
    ASSERT_NE(surface, nullptr);
    Uint8 r, g, b;
    // The pitch counts bytes, and a pixel takes 4. With a pitch of 256 the index is 10 * 256 / 4 +
    // 10 = 650, which is pixel (10, 10), well inside the filled square.
    SDL_GetRGB(static_cast<Uint32*>(surface->pixels)[10 * surface->pitch / 4 + 10], surface->format,
               &r, &g, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    DestroyWindow(w);
}

}  // namespace

namespace {

TEST(SdlSystemParameters, TheScreensaverRunningFlagDisablesTheDesktopSaver) {
    ASSERT_TRUE(platform::window::sdl::EnsureVideo());
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());  // ordinary windows leave it alone
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0));
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0));
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

}  // namespace
