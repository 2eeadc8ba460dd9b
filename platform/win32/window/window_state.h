// Window table, classes, message queues and the video backend interface shared by the
// files of this folder. Nothing outside platform/win32/window/ includes it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/window.h"

namespace platform::window {

struct WindowClass {
    WString name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

class MessageQueue;

// Frame thickness around the client area, from the styles (what AdjustWindowRectEx adds).
struct Insets {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};
Insets FrameInsets(DWORD style, DWORD exStyle);

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<const WindowClass> windowClass;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    WString text;
    HWND parent = nullptr;  // our window, a foreign window id, or null for top-level windows
    bool foreignParent = false;
    HWND owner = nullptr;
    LONG_PTR id = 0;  // control id of a child
    HINSTANCE instance = nullptr;
    RECT rect{};  // outer rectangle: parent client coordinates for children, else screen
    bool enabled = true;
    int showState = SW_SHOWNORMAL;  // maximised or minimised state of a top-level window
    bool destroying = false;
    std::atomic<bool> destroyed{false};  // read by other threads posting to the window
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    std::vector<HWND> children;  // in creation order
    std::shared_ptr<MessageQueue> queue;
    std::unique_ptr<WindowSurface> surface;

    // Update region, kept as its bounding rectangle.
    bool updatePending = false;
    bool updateErase = false;
    RECT update{};

    // Client pixels that painting draws into (0x00RRGGBB), pixelWidth x pixelHeight. Empty
    // while nothing but black was drawn: a full-screen window the device draws over, only ever
    // erased to black, holds no copy of the screen's size.
    std::vector<std::uint32_t> pixels;
    int pixelWidth = 0;
    int pixelHeight = 0;

    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool IsChild() const { return (style & WS_CHILD) != 0; }
    LONG ClientWidth() const;
    LONG ClientHeight() const;
};

using WindowPtr = std::shared_ptr<Window>;

// Window table; lookups are safe from any thread.
WindowPtr Find(HWND hWnd);
// Same, but sets ERROR_INVALID_WINDOW_HANDLE when the handle is not a live window.
WindowPtr FindOrFail(HWND hWnd);
std::vector<WindowPtr> AllWindows();
bool IsOurHandle(HWND hWnd);
// Top-level windows (no WS_CHILD) of one queue, in creation order.
std::vector<WindowPtr> TopLevelWindowsOf(const MessageQueue* queue);
// Whether `child` is `ancestor` or lies below it.
bool IsSelfOrDescendant(HWND ancestor, HWND child);
// Screen position of the client area's origin.
POINT ClientOrigin(const Window& w);
void SetClientSize(Window& w, LONG width, LONG height);

// Input events and posted messages, in arrival order.
struct QueueEntry {
    enum class Kind {
        Posted,       // msg as posted
        Key,          // msg.hwnd, wParam = virtual key, lParam bit 0 = down, bit 1 = Alt held
        MouseMove,    // msg.hwnd, lParam = MAKELPARAM(x, y)
        MouseButton,  // msg.hwnd, wParam = button | down << 8, lParam = MAKELPARAM(x, y)
        Close,        // msg.hwnd
        Activation,   // wParam = active; sent to every top-level window of the queue
        Suspend,      // sent to every top-level window of the queue
        Resize,       // msg.hwnd, lParam = MAKELPARAM(width, height)
    };
    Kind kind = Kind::Posted;
    MSG msg{};
};

// A message sent from another thread, answered by the queue's thread.
struct CrossThreadSend {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::promise<LRESULT> result;
};

struct Timer {
    HWND hWnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    std::chrono::steady_clock::time_point due;
};

class MessageQueue {
public:
    explicit MessageQueue(std::thread::id owner) : owner(owner) {}

    const std::thread::id owner;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueueEntry> entries;
    std::deque<CrossThreadSend*> sends;
    std::vector<Timer> timers;
    bool quitPosted = false;
    int quitCode = 0;
    UINT_PTR nextThreadTimerId = 1;

    void Push(const QueueEntry& entry);
};

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> ThisThreadQueue();
// Removes the timers of a window that is going away.
void KillWindowTimers(HWND hWnd);
// Calls the window procedure; an exception answers 1.
LRESULT CallProcedure(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers WM_PAINT (from UpdateWindow) and the paint-side of DefWindowProcW.
void PaintNow(const WindowPtr& w);
// Resizes the client pixels to the window's client size, keeping what overlaps.
void FitPixels(Window& w);
// Erases the update region with the class brush (DefWindowProcW's WM_ERASEBKGND).
LRESULT EraseBackground(HWND hWnd, HDC hdc);
// The application has no window left, so it is no longer the active one (no message).
void ForgetActivation();
// Cursor bookkeeping: the handle SetCursor last set and the ShowCursor count.
void ApplyCursor();
// Records the last mouse position (screen coordinates) for MSG.pt.
void NoteMousePosition(POINT screen);
POINT LastMousePosition();

// The video backend: SDL (real windows and displays) or simulated (headless).
class VideoBackend {
public:
    virtual ~VideoBackend() = default;
    virtual const char* Name() const = 0;
    // The display devices with their monitors and modes.
    virtual std::vector<display::Monitor> QueryMonitors() = 0;
    // True once after the displays changed (hot-plug), so the list is read again.
    virtual bool DisplaysChanged() { return false; }
    // Surface of a top-level window; null (with the last error set) when it cannot be made.
    virtual std::unique_ptr<WindowSurface> CreateTopLevel(HWND hWnd, const Window& w) = 0;
    // Surface of a child of a foreign window; null with ERROR_INVALID_WINDOW_HANDLE when
    // `parent` names no window.
    virtual std::unique_ptr<WindowSurface> CreateForeignChild(HWND hWnd, const Window& w,
                                                              HWND parent) = 0;
    // The client rectangle of a foreign window in screen coordinates; false when none.
    virtual bool ForeignClientRect(HWND foreign, RECT* screen) = 0;
    // Turns pending system events into input (InjectKey ...); runs on the event thread.
    virtual void PumpEvents() = 0;
    virtual void SetCursorVisible(bool visible) = 0;
    virtual void InhibitScreenSaver(bool inhibit) = 0;
};

// The backend chosen at first use: headless when VX_HEADLESS=1, else SDL.
VideoBackend& Backend();
// Runs the backend's event pump when the calling thread is the one that owns its events.
void PumpBackendEvents();
// Marks the calling thread as the one whose message calls pump the backend's events.
void SetEventThread();

std::unique_ptr<VideoBackend> CreateHeadlessBackend();
std::unique_ptr<VideoBackend> CreateSdlBackend();

}  // namespace platform::window

namespace platform::display {
// The simulated devices: ConfigureHeadless's list, else VX_HEADLESS_MONITORS, else one
// 1920x1080 monitor; modes filled in.
std::vector<Monitor> HeadlessMonitors();
}  // namespace platform::display
