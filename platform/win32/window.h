// Windows, window classes, window procedures, the message queue, timers and cursors, with
// the numeric values of the public API. The backends (SDL windows, simulated windows for
// tests, the dialog module's GTK or headless windows) live behind platform::window below.
//
// The object model:
// - An HWND is a handle value into the process's window table, never a pointer, so a stale
//   handle is detected (IsWindow, ERROR_INVALID_WINDOW_HANDLE) rather than dereferenced.
//   Our handle values are 0x40000000 and above; X11 window ids have 29 bits, so a decimal
//   X11 id from the command line is never mistaken for one of ours (see "foreign windows").
// - Every window has the state that all kinds share (class, procedure, styles, text, owner,
//   parent and children, control id, rectangles, visibility, enabled state, update region,
//   extra bytes and user data) and one WindowSurface: the backend object that shows it.
//   Top-level windows get an SDL window (or a simulated one when VX_HEADLESS=1); a child of
//   a foreign X11 window gets an X11 child with an SDL window on it; a child of one of our
//   windows is a plain record drawn by its parent. A module that shows windows its own way
//   (the dialog module: GTK widgets or headless controls) registers a SurfaceFactory for its
//   window classes, and CreateWindowExW then builds those windows with its surfaces, so
//   SendMessageW, ShowWindow, EnableWindow, SetWindowTextW and DestroyWindow work on them
//   like on any other window.
// - Windows belong to the thread that made them; each thread has its own message queue,
//   made on first use. PostMessageW may be called from any thread (audio callbacks post
//   their notifications this way); SendMessageW to another thread's window waits until
//   that thread takes its messages. GetMessageW and PeekMessageW read the calling thread's
//   queue in the Win32 order: sent messages, posted and input messages in arrival order,
//   WM_QUIT, WM_PAINT for windows with an update region, then due WM_TIMER messages.
// - Foreign windows: a parent handle that is not in the table is taken as the id of a
//   window of the display server (the preview parent given by the /p switch). A WS_CHILD
//   window made on it is an X11 child window sized to the parent's client area that follows
//   the parent's size; a foreign id that names no window is refused with
//   ERROR_INVALID_WINDOW_HANDLE. GetClientRect, IsWindow and GetWindowRect accept such ids.
// - A window procedure that throws is caught at DispatchMessageW and SendMessageW, and the
//   message answers 1.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/wstring.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_POWERBROADCAST = 0x0218;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_POWERBROADCAST events.
constexpr WPARAM PBT_APMSUSPEND = 0x0004;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x0007;

// WM_SYSCOMMAND commands (the low four bits are used by the system and masked off).
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_NEXTWINDOW = 0xF040;
constexpr WPARAM SC_PREVWINDOW = 0xF050;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_SCREENSAVE = 0xF140;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SETCURSOR hit-test code of the client area.
constexpr WORD HTCLIENT = 1;

// Mouse-message key state (wParam).
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys; letters and digits are their upper-case ASCII codes.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_CAPITAL = 0x14;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_SNAPSHOT = 0x2C;
constexpr UINT VK_INSERT = 0x2D;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_LWIN = 0x5B;
constexpr UINT VK_RWIN = 0x5C;
constexpr UINT VK_APPS = 0x5D;
constexpr UINT VK_NUMPAD0 = 0x60;
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_F1 = 0x70;
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_F24 = 0x87;
constexpr UINT VK_NUMLOCK = 0x90;
constexpr UINT VK_SCROLL = 0x91;
constexpr UINT VK_OEM_1 = 0xBA;       // ;:
constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
constexpr UINT VK_OEM_2 = 0xBF;       // /?
constexpr UINT VK_OEM_3 = 0xC0;       // `~
constexpr UINT VK_OEM_4 = 0xDB;       // [{
constexpr UINT VK_OEM_5 = 0xDC;       // \|
constexpr UINT VK_OEM_6 = 0xDD;       // ]}
constexpr UINT VK_OEM_7 = 0xDE;       // '"

// Class styles.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_CAPTION = 0x00C00000;  // WS_BORDER | WS_DLGFRAME
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Extended window styles.
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = reinterpret_cast<HWND>(0);
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);

// PeekMessageW options.
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// GetWindowLongPtrW / SetWindowLongPtrW indices; 0 and above address the class's extra bytes.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
// Dialog windows' extra bytes, as laid out on 64-bit Windows.
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = int(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + int(sizeof(void*));
constexpr int DLGWINDOWEXTRA = 30;

// GetWindow relations.
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_HWNDNEXT = 2;

// Stock cursors and icons (LoadCursorW / LoadIconW with a null instance).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)

constexpr LONG ERROR_NOT_SUPPORTED = 50;
constexpr LONG ERROR_INVALID_FLAGS = 1004;
constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;
constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr LONG ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr LONG ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr LONG ERROR_INVALID_INDEX = 1413;
constexpr LONG ERROR_CONTROL_ID_NOT_FOUND = 1421;
constexpr LONG ERROR_INVALID_MONITOR_HANDLE = 1461;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct WNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

// Classes. A class name may be an atom (MAKEINTRESOURCEW of the value RegisterClass returned).
ATOM RegisterClassW(const WNDCLASSW* wndClass);
ATOM RegisterClassExW(const WNDCLASSEXW* wndClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wndClass);

// Windows. x and y of a child are in its parent's client coordinates, of a top-level window
// in screen coordinates; width and height are the outer size (AdjustWindowRectEx gives the
// frame our windows use for captions and borders).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the window, then to its children and owned windows, then WM_NCDESTROY;
// the handle is invalid afterwards.
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
// Returns whether the window was visible before.
BOOL ShowWindow(HWND hWnd, int cmdShow);
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hWnd, BOOL enable);
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND hWnd, LPRECT rect);
// In screen coordinates.
BOOL GetWindowRect(HWND hWnd, LPRECT rect);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL ScreenToClient(HWND hWnd, LPPOINT point);
BOOL ClientToScreen(HWND hWnd, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND GetParent(HWND hWnd);
HWND GetWindow(HWND hWnd, UINT relation);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hWnd);
// The update region: a null rectangle means the whole client area. WM_PAINT is generated
// while a visible window has one; UpdateWindow sends it at once.
BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hWnd, const RECT* rect);
BOOL UpdateWindow(HWND hWnd);
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text);
int GetWindowTextW(HWND hWnd, LPWSTR text, int maxCount);
int GetWindowTextLengthW(HWND hWnd);
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hWnd, int index);
LONG SetWindowLongW(HWND hWnd, int index, LONG value);
HWND SetFocus(HWND hWnd);
HWND GetFocus();

// Window procedures and messages.
LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Safe from any thread. A null window posts to the calling thread's queue.
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits for a message. Returns 0 for WM_QUIT, -1 when the filter window is not (or no
// longer) a window, with ERROR_INVALID_WINDOW_HANDLE, and non-zero otherwise.
BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL WaitMessage();
// Waits until a message is queued for the calling thread or the time has passed: returns
// WAIT_OBJECT_0 + count (0 here: waiting on objects is not supported, count must be 0) for a
// message, WAIT_TIMEOUT after the time. Messages sent from other threads are answered meanwhile.
constexpr DWORD QS_ALLINPUT = 0x04FF;
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask);
// Posts WM_CHAR (WM_SYSCHAR) after a key-down of a key that types a character.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);

// Timers: WM_TIMER with wParam = id (and lParam = the callback, which DispatchMessageW calls).
// A null window gets a new id; the same window and id replace the earlier timer.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hWnd, UINT_PTR id);

// Cursors and icons. SetCursor(NULL) hides the pointer over our windows.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);

namespace platform::window {

// The backend object behind one window. The shared state (text, rectangles, visibility ...)
// is already updated when a notification arrives.
class WindowSurface {
public:
    virtual ~WindowSurface() = default;
    // After WM_CREATE succeeded; a surface shows the window only from then on.
    virtual void Created(HWND hWnd) {}
    // Before the record goes away (after WM_NCDESTROY).
    virtual void Destroyed(HWND hWnd) {}
    virtual void VisibilityChanged(HWND hWnd, bool visible) {}
    // ShowWindow maximised, minimised or restored a visible top-level window (its style has
    // WS_MAXIMIZE or WS_MINIMIZE, or neither).
    virtual void ShowStateChanged(HWND hWnd) {}
    virtual void EnabledChanged(HWND hWnd, bool enabled) {}
    virtual void TextChanged(HWND hWnd, const WString& text) {}
    // The window rectangle or z-order changed (GetWindowRect gives the new rectangle).
    virtual void Moved(HWND hWnd, bool topmost) {}
    virtual void FocusChanged(HWND hWnd, bool focused) {}
    // Pixels of the client area, 0x00RRGGBB rows of `width`, after painting changed `dirty`.
    virtual void Present(HWND hWnd, const std::uint32_t* pixels, int width, int height,
                         const RECT& dirty) {}
    // Screen position of the client area's origin when the backend knows it better than the
    // window table (a child inside a foreign window); false to use the table's.
    virtual bool ClientOrigin(HWND hWnd, POINT* origin) { return false; }
};

// Builds the surface of a new window of a registered class (after the record exists, before
// WM_NCCREATE); returning null makes CreateWindowExW fail.
using SurfaceFactory =
    std::function<std::unique_ptr<WindowSurface>(HWND hWnd, const CREATESTRUCTW& create)>;
// Windows of class `className` are built with `factory` (the dialog module's kinds).
void RegisterSurfaceKind(const WString& className, SurfaceFactory factory);

// Runs `pump` on the calling thread whenever that thread looks for messages (PeekMessageW,
// GetMessageW, WaitMessage), so a toolkit's own events keep flowing while our loops run.
void AddEventPump(std::function<void()> pump);

// True when windows are simulated (VX_HEADLESS=1): no display server is used at all.
bool IsHeadless();

// Stores text that the user changed in a backend control, without notifying the surface.
void StoreWindowText(HWND hWnd, const WString& text);
// The class name of a window (empty for an invalid handle).
WString ClassNameOf(HWND hWnd);
// The pixels last painted into the client area (0x00RRGGBB); false for an invalid window.
bool ReadClientPixels(HWND hWnd, std::vector<std::uint32_t>* pixels, int* width, int* height);
// The cursor state that SetCursor/ShowCursor left for our windows.
bool IsCursorShown();

// Input as the backends deliver it: SDL's events come through these calls too. Each entry
// joins the queue of the window's thread in arrival order and becomes that window's messages
// when taken (WM_SETCURSOR is sent before each mouse message, as on Win32). Mouse positions
// are in the window's client coordinates.
void InjectKey(HWND hWnd, UINT virtualKey, bool down, bool altHeld = false);
void InjectMouseMove(HWND hWnd, int x, int y);
// button: 0 left, 1 right, 2 middle.
void InjectMouseButton(HWND hWnd, int button, bool down, int x, int y);
// The application gains or loses the input focus (WM_ACTIVATEAPP to its top-level windows).
void InjectActivation(bool active);
// The user asks to close a window (title-bar button): WM_SYSCOMMAND SC_CLOSE.
void InjectCloseRequest(HWND hWnd);
// The system is about to suspend: WM_POWERBROADCAST PBT_APMSUSPEND to every top-level window.
void InjectSuspend();
// The window's size changed from outside (a foreign parent resized, the user resized it).
void InjectResize(HWND hWnd, int clientWidth, int clientHeight);

// Simulated foreign windows (headless mode): `id` then names a window whose client area is
// `screenRect`; removing it destroys our children of it, as the display server would.
void AddForeignWindowForTesting(HWND id, const RECT& screenRect);
void ResizeForeignWindowForTesting(HWND id, const RECT& screenRect);
void RemoveForeignWindowForTesting(HWND id);

}  // namespace platform::window
