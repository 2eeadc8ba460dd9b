// Real windows under an X server (run under xvfb-run): a window shows a colour drawn through
// OpenGL on its SDL window and closes on a key press; a preview child opens inside another
// client's window given by its id and follows it. Both are checked on screenshots.
#include <SDL.h>
#include <gtest/gtest.h>
// Xlib defines macros (None, Bool, Status ...) that must not reach the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "platform/win32/gdi.h"
#include "platform/win32/window.h"
#include "platform/win32/window/sdl_bridge.h"

namespace {

using Clock = std::chrono::steady_clock;

// The channels are ints so that a failure message prints them as numbers; unsigned chars would be
// streamed as characters.
struct Rgb {
    int r, g, b;
};

// One screenshot of the root window, as the CI would take it.
class Screenshot {
public:
    // Captures the screen through a shell pipeline that ends in raw RGB, three bytes a pixel with
    // no header. If the pipe cannot be opened, the buffer stays empty and Valid reports false.
    Screenshot() {
        FILE* pipe = popen("xwd -root -silent | convert xwd:- -depth 8 rgb:-", "r");
        if (!pipe) return;
        unsigned char buffer[65536];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        pclose(pipe);
    }
    // The size is the only evidence that the capture worked: a 1920 by 1080 screen must give
    // exactly 6,220,800 bytes. A server with another screen size therefore fails too.
    bool Valid() const { return bytes.size() == std::size_t(Width) * Height * 3; }
    // Call it only after Valid, with a point on the screen. For (260, 220) the offset is (220 *
    // 1920 + 260) * 3 = 1,267,980.
    Rgb At(int x, int y) const {
        std::size_t i = (std::size_t(y) * Width + std::size_t(x)) * 3;
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
    static constexpr int Width = 1920, Height = 1080;

private:
    std::vector<unsigned char> bytes;
};

// Allows a difference of 8 in each channel separately, so an expected 51 accepts 43 to 59.
bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

::testing::AssertionResult ColourAt(int x, int y, Rgb expected) {
    Screenshot shot;
    if (!shot.Valid()) return ::testing::AssertionFailure() << "no screenshot";
    Rgb got = shot.At(x, y);
    if (Near(got, expected)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << "," << got.b;
}

// Clears the window's drawable through an OpenGL context on its SDL window, as the
// graphics layer does.
class GlClear {
public:
    // The SDL window is borrowed from the HWND, while the context belongs to this object. Creating
    // the context also makes it current, which the function lookups after it rely on. Any step may
    // fail, so check Ready before calling Draw.
    explicit GlClear(HWND hWnd) : window(platform::window::sdl::WindowOf(hWnd)) {
        if (!window) return;
        context = SDL_GL_CreateContext(window);
        clearColor = reinterpret_cast<void (*)(float, float, float, float)>(
            SDL_GL_GetProcAddress("glClearColor"));
        clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    }
    ~GlClear() {
        if (context) SDL_GL_DeleteContext(context);
    }
    bool Ready() const { return context && clearColor && clear; }
    // OpenGL takes channels from 0 to 1, so 51 becomes 0.2. The colour reaches the screen only
    // with the buffer swap.
    void Draw(Rgb c) {
        SDL_GL_MakeCurrent(window, context);
        clearColor(float(c.r) / 255.f, float(c.g) / 255.f, float(c.b) / 255.f, 1.f);
        clear(0x4000);  // GL_COLOR_BUFFER_BIT
        SDL_GL_SwapWindow(window);
    }

private:
    SDL_Window* window;
    SDL_GLContext context = nullptr;
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
};

// Runs the message loop until `done` or the time is up, calling `frame` when idle.
bool RunUntil(const std::function<bool()>& done, const std::function<void()>& frame,
              double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        MSG msg;
        // The queue is emptied before `done` is asked, so the predicate sees the effect of all
        // pending messages. WM_QUIT is taken out like any other message and does not end the loop;
        // a predicate that always returns false simply runs the loop for the given time.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        if (frame) frame();
        SDL_Delay(10);
    }
    // One last check, since the condition may have come true during the final delay.
    return done();
}

// Messages noted by SaverProc in order of arrival. The tests search it and look at its last entry;
// SetUp empties it.
std::vector<UINT> seen;

LRESULT SaverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_KEYDOWN || m == WM_DESTROY || m == WM_SIZE) seen.push_back(m);
    // Deactivation is stored under its own value. Message numbers fit in 16 bits, so adding
    // 0x10000 cannot collide with a real one.
    if (m == WM_ACTIVATEAPP) seen.push_back(w ? WM_ACTIVATEAPP : WM_ACTIVATEAPP + 0x10000);
    if (m == WM_KEYDOWN && w == VK_ESCAPE) {
        DestroyWindow(h);
        return 0;
    }
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

void Register() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SaverProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = u"D3DSaverWndClass";
    RegisterClassW(&wc);
}

// Each test holds its own connection to the X server, apart from the one SDL uses, and through it
// plays the other client: it fakes input, creates foreign windows and moves the focus.
class X11 : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X server: run under xvfb-run";
        Register();
        seen.clear();
    }
    void TearDown() override {
        MSG msg;
        // Drains what the test left behind, including the WM_QUIT posted on WM_DESTROY, so that
        // the next test starts with an empty queue.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        XCloseDisplay(display);
    }
    Display* display = nullptr;
};

TEST_F(X11, WindowShowsItsGlColourAndClosesOnAKey) {
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, u"D3DSaverWndClass", u"Lumen Reel", WS_POPUP | WS_VISIBLE,
                        100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window) << GetLastError();
    GlClear gl(window);
    ASSERT_TRUE(gl.Ready()) << SDL_GetError();
    const Rgb blue{51, 153, 230};
    // Redraws for half a second, giving the server time to map the window and show a frame before
    // the screenshot.
    RunUntil([] { return false; }, [&] { gl.Draw(blue); }, 0.5);
    EXPECT_TRUE(ColourAt(260, 220, blue));
    // (100, 100) is the window's first pixel and (99, 99) lies just outside, so the pair pins down
    // its exact origin.
    EXPECT_TRUE(ColourAt(100, 100, blue));
    EXPECT_FALSE(ColourAt(99, 99, blue));

    // A real key press through the server, with the pointer over the window.
    XTestFakeMotionEvent(display, -1, 260, 220, 0);
    KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, 0);
    XTestFakeKeyEvent(display, escape, False, 0);
    // Xlib buffers requests; without the flush the faked key might never reach the server while
    // the loop below waits for it.
    XFlush(display);
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(window); },
                         [&] {
                             if (IsWindow(window)) gl.Draw(blue);
                         },
                         5.0));
    ASSERT_GE(seen.size(), 1u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_KEYDOWN)), seen.end());
    EXPECT_EQ(seen.back(), UINT(WM_DESTROY));
    RunUntil([] { return false; }, nullptr, 0.2);
    EXPECT_FALSE(ColourAt(260, 220, blue));
}

TEST_F(X11, PreviewChildOpensInsideAnotherClientsWindowAndFollowsIt) {
    Window root = DefaultRootWindow(display);
    Window host = XCreateSimpleWindow(display, root, 600, 300, 400, 300, 0, 0, 0xFF0000);
    XMapWindow(display, host);
    // Waits until the server has processed the creation, because the id is about to be used over a
    // different connection.
    XSync(display, False);
    // The X window id itself serves as the parent handle.
    HWND parent = reinterpret_cast<HWND>(std::uintptr_t(host));

    ASSERT_TRUE(IsWindow(parent));
    RECT rc;
    ASSERT_TRUE(GetClientRect(parent, &rc));
    EXPECT_EQ(rc.right, 400);
    EXPECT_EQ(rc.bottom, 300);
    // A plain child style has no border or caption, so the rectangle stays 400 by 300 and the
    // child covers its parent exactly.
    AdjustWindowRect(&rc, WS_CHILD | WS_VISIBLE, FALSE);
    HWND child = CreateWindowExW(0, u"D3DSaverWndClass", u"Lumen Reel", WS_CHILD | WS_VISIBLE,
                                 rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, parent,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(child) << GetLastError();
    POINT origin{0, 0};
    ClientToScreen(child, &origin);
    EXPECT_EQ(origin.x, 600);
    EXPECT_EQ(origin.y, 300);

    const Rgb green{40, 200, 60};
    {
        GlClear gl(child);
        ASSERT_TRUE(gl.Ready()) << SDL_GetError();
        RunUntil([] { return false; }, [&] { gl.Draw(green); }, 0.5);
        EXPECT_TRUE(ColourAt(800, 450, green));
        // The last pixel of the host: 600 + 400 - 1 = 999 and 300 + 300 - 1 = 599.
        EXPECT_TRUE(ColourAt(999, 599, green));
        EXPECT_FALSE(ColourAt(1001, 601, green));

        // The parent grows; the preview follows it.
        XResizeWindow(display, host, 500, 350);
        XSync(display, False);
        RECT client{};
        EXPECT_TRUE(RunUntil(
            [&] {
                return GetClientRect(child, &client) && client.right == 500 && client.bottom == 350;
            },
            nullptr, 3.0));
        RunUntil([] { return false; }, [&] { gl.Draw(green); }, 0.5);
        // At 500 by 350 the host reaches (1099, 649), so this point is covered only if the child
        // really grew.
        EXPECT_TRUE(ColourAt(1090, 640, green));
        EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_SIZE)), seen.end());
    }

    // An id that names no window is refused.
    HWND bogus = reinterpret_cast<HWND>(std::uintptr_t(host + 0x100000));
    EXPECT_FALSE(IsWindow(bogus));
    EXPECT_EQ(CreateWindowExW(0, u"D3DSaverWndClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                              bogus, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));

    // The other client closes its window: the preview ends with WM_DESTROY.
    XDestroyWindow(display, host);
    XSync(display, False);
    EXPECT_TRUE(RunUntil([&] { return !IsWindow(child); }, nullptr, 3.0));
    EXPECT_EQ(seen.back(), UINT(WM_DESTROY));
}

TEST_F(X11, FullScreenPopUpCoversTheDisplay) {
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, u"D3DSaverWndClass", u"Lumen Reel", WS_POPUP | WS_VISIBLE, 0,
                        0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window) << GetLastError();
    {
        GlClear gl(window);
        ASSERT_TRUE(gl.Ready()) << SDL_GetError();
        const Rgb orange{230, 120, 20};
        RunUntil([] { return false; }, [&] { gl.Draw(orange); }, 0.5);
        EXPECT_TRUE(ColourAt(0, 0, orange));
        // The opposite corners show that the window covers the full 1920 by 1080 pixels with no
        // offset.
        EXPECT_TRUE(ColourAt(1919, 1079, orange));
        EXPECT_TRUE(ColourAt(960, 540, orange));
    }
    DestroyWindow(window);
}

// The error box of the main loop: GDI painting presented on a real window.
LRESULT ErrorBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Only painting is handled here. The two fills together cover the whole client area, so no
    // class brush is needed.
    if (m != WM_PAINT) return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT box{10, 10, 310, 160};
    FillRect(dc, &box, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT text = box;
    // A fixed top instead of a measured one: with the window at y = 200 the text starts at screen
    // row 270, where the test begins counting ink.
    text.top = 70;
    DrawTextW(dc, u"Could not create the Direct3D device.", -1, &text, DT_WORDBREAK | DT_CENTER);
    ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
    RECT client;
    GetClientRect(h, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(h, &ps);
    return 0;
}

TEST_F(X11, ErrorBoxTextIsPaintedOnTheWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ErrorBoxProc;
    wc.lpszClassName = u"ErrorBoxX11";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"ErrorBoxX11", u"", WS_POPUP | WS_VISIBLE, 200, 200, 320, 170,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // UpdateWindow paints only while an update region is pending, so calling it on each pass costs
    // nothing once the box is drawn.
    RunUntil([] { return false; }, [&] { UpdateWindow(window); }, 0.5);
    Screenshot shot;
    ASSERT_TRUE(shot.Valid());
    // The box starts at (210, 210) on screen and its frame is one pixel thick, so two pixels
    // further in is plain window colour.
    EXPECT_TRUE(Near(shot.At(200 + 12, 200 + 12), {255, 255, 255}));  // inside the box
    EXPECT_TRUE(Near(shot.At(200 + 10, 200 + 10), {0, 0, 0}));        // its frame
    EXPECT_TRUE(Near(shot.At(200 + 315, 200 + 165), {0, 0, 0}));      // black around it
    int dark = 0;
    // Columns 215 to 504 stay clear of the frame at 210 and 509, so only text can add dark pixels.
    for (int y = 270; y < 270 + 40; ++y)
        for (int x = 215; x < 505; ++x) dark += shot.At(x, y).r < 100;
    EXPECT_GT(dark, 150);  // the text's ink
    DestroyWindow(window);
}

TEST_F(X11, FocusMovingToAnotherClientDeactivatesTheApplication) {
    HWND window =
        CreateWindowExW(WS_EX_TOPMOST, u"D3DSaverWndClass", u"Lumen Reel", WS_POPUP | WS_VISIBLE,
                        100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to learn its layout, so it must be filled in before
    // the query.
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(platform::window::sdl::WindowOf(window), &info));
    // The window must be viewable before it gets the focus: X answers XSetInputFocus on an
    // unmapped window with an error, and Xlib's default handler ends the process.
    RunUntil([] { return false; }, nullptr, 0.3);  // mapped

    // Searches the whole record, so an earlier activation stays visible; the separate value for
    // deactivation is what lets the second wait below tell them apart.
    auto has = [](UINT m) { return std::find(seen.begin(), seen.end(), m) != seen.end(); };
    XSetInputFocus(display, info.info.x11.window, RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(RunUntil([&] { return has(WM_ACTIVATEAPP); }, nullptr, 3.0));

    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 100, 100, 100, 0,
                                       0, 0x00FF00);
    XMapWindow(display, other);
    XSync(display, False);
    // The second window needs the same time to become viewable before it can take the focus.
    RunUntil([] { return false; }, nullptr, 0.2);
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(RunUntil([&] { return has(WM_ACTIVATEAPP + 0x10000); }, nullptr, 3.0));
    EXPECT_TRUE(IsWindow(window));
    XDestroyWindow(display, other);
    XSync(display, False);
    DestroyWindow(window);
}

}  // namespace
