// Window classes, the window table, creation and destruction, and the window properties
// (styles, text, rectangles, visibility, parent and control ids).
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/win32/window/window_state.h"

namespace platform::window {
namespace {

// Our handles start above every X11 window id (29 bits) and step by 2 like Win32's.
constexpr std::uintptr_t FirstHandle = 0x40000000;

// One process-wide table. `windows` and `order` must change together under one hold of `mutex`,
// because AllWindows looks up each handle of `order` with at(), which throws when the record is
// gone.
struct Table {
    // Not recursive, so it must be released before calling Find, AllWindows, FindClass or a window
    // procedure, all of which may come back for it.
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, WindowPtr> windows;
    std::vector<HWND> order;  // creation order, for enumerations
    // Moves forward by 2 and is not wound back, so the handle of a destroyed window stays dead
    // instead of naming a later one. IsOurHandle relies on this too.
    std::uintptr_t nextHandle = FirstHandle;
    std::map<WString, std::shared_ptr<const WindowClass>> classes;  // by lower-case name
    ATOM nextAtom = 0xC000;
    // Surface factories by lower-case class name. An entry does not need the class itself to be
    // registered.
    std::map<WString, SurfaceFactory> kinds;
};

// The function-local static is built on the first call, so registrations made during static
// initialisation find a ready table.
Table& TheTable() {
    static Table table;
    return table;
}

// Folds A to Z and leaves other characters alone: "Edit" and "EDIT" share a key, while names
// differing in the case of an accented letter stay distinct.
WString Lower(WStringView text) {
    WString out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return out;
}

// Accepts a name or an atom in the pointer's place. The shared pointer keeps the class description
// valid for its holder even after the class is unregistered.
std::shared_ptr<const WindowClass> FindClass(LPCWSTR name) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    // Must come before the atom test, since a null pointer also passes IS_INTRESOURCE.
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = ATOM(reinterpret_cast<std::uintptr_t>(name));
        // The map is keyed by name, so an atom takes a linear search.
        for (auto& [key, cls] : t.classes)
            if (cls->atom == atom) return cls;
        return nullptr;
    }
    auto it = t.classes.find(Lower(WideOf(name)));
    return it == t.classes.end() ? nullptr : it->second;
}

// An empty factory, which tests false in CreateWindowExW, means that the class has no surface of
// its own kind.
SurfaceFactory FindKind(const WString& className) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.kinds.find(Lower(className));
    return it == t.kinds.end() ? SurfaceFactory() : it->second;
}

// Drops the table's reference; the Window object lives on while a caller still holds a WindowPtr
// to it.
void Forget(HWND hWnd) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.windows.erase(reinterpret_cast<std::uintptr_t>(hWnd));
    t.order.erase(std::remove(t.order.begin(), t.order.end(), hWnd), t.order.end());
}

HWND FocusedWindow = nullptr;  // owner thread of the focused window only

// Takes the description by value, gives it an atom and stores it as an immutable shared object.
// Atom 0 reports failure, with the last error set.
ATOM Register(WindowClass cls) {
    if (!cls.proc || cls.name.empty() || cls.wndExtra < 0 || cls.clsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    WString key = Lower(cls.name);
    // The comparison uses the folded key, so registering "EDIT" after "Edit" fails and the first
    // description stays.
    if (t.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    cls.atom = t.nextAtom++;
    // Copied out because `cls` is moved into the map on the next line.
    ATOM atom = cls.atom;
    t.classes.emplace(key, std::make_shared<const WindowClass>(std::move(cls)));
    return atom;
}

// Resolves a class name given as text or atom. An unknown atom gives an empty name, which Register
// then refuses as an invalid parameter.
WString NameOf(LPCWSTR className) {
    if (!className) return {};
    if (!IS_INTRESOURCE(className)) return WideOf(className);
    auto cls = FindClass(className);
    return cls ? cls->name : WString();
}

// Does nothing when the state already matches, so WM_SHOWWINDOW marks real changes. The message
// goes out before the style bit flips, so the procedure still sees the old visibility.
void ShowState(const WindowPtr& w, bool show) {
    if (w->Visible() == show) return;
    CallProcedure(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // The procedure may have destroyed the window while handling the message; its surface is gone
    // by then.
    if (w->destroyed) return;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    if (w->surface) w->surface->VisibilityChanged(w->handle, show);
    if (show) InvalidateRect(w->handle, nullptr, TRUE);
}

// Removes a window's record and surface, with no message.
void Discard(const WindowPtr& w) {
    // Timers and the surface are dealt with while the handle can still be looked up; Forget comes
    // later.
    KillWindowTimers(w->handle);
    if (w->surface) w->surface->Destroyed(w->handle);
    // Set before the table entry goes, because holders of a WindowPtr, on other threads too, can
    // outlast the entry and test this flag.
    w->destroyed = true;
    // A foreign parent has no record here and so no child list to correct.
    if (!w->foreignParent && w->parent)
        if (WindowPtr p = Find(w->parent))
            p->children.erase(std::remove(p->children.begin(), p->children.end(), w->handle),
                              p->children.end());
    Forget(w->handle);
    // Released explicitly, otherwise the surface would last as long as the last WindowPtr held
    // somewhere.
    w->surface.reset();
    // Runs after Forget, so the window just removed is not counted. Windows of all threads count,
    // but WS_CHILD windows do not, even those inside a foreign parent.
    bool anyTopLevel = false;
    for (const WindowPtr& other : AllWindows()) anyTopLevel = anyTopLevel || !other->IsChild();
    if (!anyTopLevel) ForgetActivation();
}

// Takes a window down with everything it owns or contains. `destroying` is set first, so a
// DestroyWindow call from one of the handlers returns at once and the recursion skips windows
// already on their way out. The record stays in the table until Discard, which lets the procedure
// use the handle in both destroy messages.
void DestroyTree(const WindowPtr& w) {
    w->destroying = true;
    // Owned windows go before their owner, children after their parent's WM_DESTROY.
    for (const WindowPtr& other : AllWindows())
        if (other->owner == w->handle && !other->destroying) DestroyTree(other);
    // The visible bit is cleared directly, so destruction tells the surface but sends no
    // WM_SHOWWINDOW.
    if (w->Visible()) {
        w->style &= ~WS_VISIBLE;
        if (w->surface) w->surface->VisibilityChanged(w->handle, false);
    }
    // Focus is dropped without WM_KILLFOCUS.
    if (FocusedWindow == w->handle) FocusedWindow = nullptr;
    CallProcedure(w, WM_DESTROY, 0, 0);
    // A copy, because each child's Discard erases that child from `w->children` during the loop.
    // It is taken after WM_DESTROY, so changes made by that handler are included.
    std::vector<HWND> children = w->children;
    for (HWND child : children)
        if (WindowPtr c = Find(child); c && !c->destroying) DestroyTree(c);
    CallProcedure(w, WM_NCDESTROY, 0, 0);
    Discard(w);
}

}  // namespace

// Clamped at zero: an outer width of 6 with a sizing frame of 4 on each side would otherwise give
// -2.
LONG Window::ClientWidth() const {
    Insets in = FrameInsets(style, exStyle);
    return std::max<LONG>(0, rect.right - rect.left - in.left - in.right);
}

LONG Window::ClientHeight() const {
    Insets in = FrameInsets(style, exStyle);
    return std::max<LONG>(0, rect.bottom - rect.top - in.top - in.bottom);
}

Insets FrameInsets(DWORD style, DWORD exStyle) {
    // Frame metrics of the classic look: caption 19, fixed frame 3, sizing frame 4, border 1.
    Insets in;
    // The tests run from the thickest frame down and the first match wins, so a window with both a
    // sizing frame and a caption gets 4, not 3.
    LONG frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
    in.left = in.right = in.top = in.bottom = frame;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME combined, so both bits are compared; testing for any
    // bit would give a plain bordered window a caption. With a sizing frame and a caption the top
    // inset is 4 + 19 = 23.
    if ((style & WS_CAPTION) == WS_CAPTION) in.top += (exStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
    return in;
}

// Sets no error, and still returns a window whose destruction has begun as long as its record is
// in the table.
WindowPtr Find(HWND hWnd) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    return it == t.windows.end() ? nullptr : it->second;
}

WindowPtr FindOrFail(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    // Tests `destroyed`, not `destroying`, so handlers of WM_DESTROY can still call the window
    // functions on their own handle.
    if (!w || w->destroyed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

// Returns a snapshot, so callers can send messages, create and destroy windows while looping
// without holding the lock. A window in it may be destroyed before its turn comes.
std::vector<WindowPtr> AllWindows() {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    std::vector<WindowPtr> out;
    for (HWND h : t.order) out.push_back(t.windows.at(reinterpret_cast<std::uintptr_t>(h)));
    return out;
}

// A pure range test that stays true for destroyed windows. Callers use it to tell a stale handle
// of ours from a foreign window id, which goes to the backend instead.
bool IsOurHandle(HWND hWnd) {
    std::uintptr_t v = reinterpret_cast<std::uintptr_t>(hWnd);
    return v >= FirstHandle && v < TheTable().nextHandle;
}

std::vector<WindowPtr> TopLevelWindowsOf(const MessageQueue* queue) {
    std::vector<WindowPtr> out;
    for (WindowPtr& w : AllWindows())
        if (!w->IsChild() && w->queue.get() == queue && !w->destroyed) out.push_back(w);
    return out;
}

// Climbs parent links, not owner links, so an owned dialog does not count as lying below its
// owner. The limit of 64 steps ends the walk even if the links formed a loop.
bool IsSelfOrDescendant(HWND ancestor, HWND child) {
    for (int depth = 0; child && depth < 64; ++depth) {
        if (child == ancestor) return true;
        WindowPtr w = Find(child);
        if (!w || !w->IsChild() || w->foreignParent) return false;
        child = w->parent;
    }
    return false;
}

// The surface's own answer wins when it gives one. Otherwise the position is added up through the
// parents: a sizing-framed, captioned window at (100,100) has its client origin at (104,123), and
// a frameless child at (10,20) inside it gets (114,143).
POINT ClientOrigin(const Window& w) {
    POINT p{};
    if (w.surface && w.surface->ClientOrigin(w.handle, &p)) return p;
    Insets in = FrameInsets(w.style, w.exStyle);
    p = {w.rect.left + in.left, w.rect.top + in.top};
    if (w.IsChild() && w.parent) {
        POINT base{};
        // If the foreign window cannot be queried, `base` stays at zero and the result is relative
        // to that parent.
        if (w.foreignParent) {
            RECT r{};
            if (Backend().ForeignClientRect(w.parent, &r)) base = {r.left, r.top};
        } else if (WindowPtr parent = Find(w.parent)) {
            base = ClientOrigin(*parent);
        }
        p.x += base.x;
        p.y += base.y;
    }
    return p;
}

// The inverse of ClientWidth and ClientHeight: a client width of 640 with a frame of 4 makes the
// outer width 648. The top left corner stays, and no message, surface call or pixel resize follows
// from here.
void SetClientSize(Window& w, LONG width, LONG height) {
    Insets in = FrameInsets(w.style, w.exStyle);
    w.rect.right = w.rect.left + in.left + width + in.right;
    w.rect.bottom = w.rect.top + in.top + height + in.bottom;
}

// A second registration under the same name replaces the first. Windows that already exist keep
// the surface they were created with.
void RegisterSurfaceKind(const WString& className, SurfaceFactory factory) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.kinds[Lower(className)] = std::move(factory);
}

// Writes the record directly, without WM_SETTEXT or a surface call, and ignores an unknown handle.
void StoreWindowText(HWND hWnd, const WString& text) {
    if (WindowPtr w = Find(hWnd)) w->text = text;
}

WString ClassNameOf(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    return w ? w->windowClass->name : WString();
}

}  // namespace platform::window

using namespace platform::window;

namespace {

// The fields both class descriptions share.
template <class ClassDescription>
ATOM RegisterDescribed(const ClassDescription& wc) {
    // The initialiser is positional and must follow the field order of WindowClass. The 0 is the
    // atom, which Register fills in.
    return Register(WindowClass{NameOf(wc.lpszClassName), 0, wc.style, wc.lpfnWndProc,
                                wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon, wc.hCursor,
                                wc.hbrBackground});
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterDescribed(*wc);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // The size must match exactly; a description with an unset cbSize is refused before its other
    // fields are read.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterDescribed(*wc);
}

// Finds the class by name or atom and refuses while a window still uses it; the instance plays no
// part.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    auto cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Compares object identity, not names. The loop has to finish before the lock below is taken,
    // since AllWindows locks the same mutex.
    for (const WindowPtr& w : AllWindows())
        if (w->windowClass == cls) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    t.classes.erase(Lower(cls->name));
    return TRUE;
}

// The returned class name points into the stored class description, so it stays valid only while
// the class is registered or one of its windows lives. The same icon is reported as large and
// small.
BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* wc) {
    auto cls = FindClass(className);
    if (!cls || !wc) {
        SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = WNDCLASSEXW{sizeof(WNDCLASSEXW), cls->style,    cls->proc,         cls->clsExtra,
                      cls->wndExtra,       cls->instance, cls->icon,         cls->cursor,
                      cls->background,     nullptr,       cls->name.c_str(), cls->icon};
    return TRUE;
}

// Works in stages: resolve the parent or owner, fill the record, enter it in the table, make the
// surface, then send WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, and show the window last. The
// record must be in the table before the surface and the messages, because they are given the
// handle and may look it up. After the messages the window may already be gone, hence the repeated
// `destroyed` tests.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    auto cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    WindowPtr parentWindow;
    bool foreign = false;
    if (child) {
        if (!parent) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        parentWindow = Find(parent);
        if (!parentWindow) {
            // A handle in our range without a record belongs to a destroyed window. Other values
            // are taken as foreign ids, and CreateForeignChild decides later whether such a window
            // exists.
            if (IsOurHandle(parent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            foreign = true;
        }
    } else if (parent) {
        // The "parent" of a top-level window is its owner, which is the owner's top-level window;
        // a window of another client (the settings owner given on the command line) may own ours.
        parentWindow = Find(parent);
        // Only the success of the query matters; the rectangle is not used.
        RECT foreignRect;
        if (!parentWindow &&
            (IsOurHandle(parent) || !Backend().ForeignClientRect(parent, &foreignRect))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Climbs from a child to the top-level window around it. A child of a foreign window is
        // the end of the climb, as its parent has no record here.
        while (parentWindow && parentWindow->IsChild() && !parentWindow->foreignParent)
            if (WindowPtr up = Find(parentWindow->parent))
                parentWindow = up;
            else
                break;
    }

    // CW_USEDEFAULT in `x` replaces `y` as well, whatever it holds; `width` does the same for
    // `height`.
    if (x == CW_USEDEFAULT) x = y = child ? 0 : 100;
    if (width == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }

    auto w = std::make_shared<Window>();
    w->windowClass = cls;
    w->proc = cls->proc;
    // The window starts hidden even when WS_VISIBLE was asked for. ShowState at the end then sees
    // a real change and sends WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    if (!child && !(style & WS_POPUP))
        w->style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows always have a caption
    w->exStyle = exStyle;
    w->instance = instance;
    w->enabled = (style & WS_DISABLED) == 0;
    w->rect = {x, y, x + std::max(0, width), y + std::max(0, height)};
    w->extra.assign(std::size_t(cls->wndExtra), 0);
    // Ties the window to the creating thread, the one DestroyWindow will accept.
    w->queue = ThisThreadQueue();
    if (child) {
        w->parent = parent;
        w->foreignParent = foreign;
        // For a child, the menu argument carries the control id that GetDlgItem searches for.
        w->id = LONG_PTR(reinterpret_cast<std::uintptr_t>(menu));
    } else if (parent) {
        w->owner = parentWindow ? parentWindow->handle : parent;
    }
    {
        // The block ends the lock before the surface is made and the procedure runs, since both
        // may reach the table again.
        Table& t = TheTable();
        std::lock_guard lock(t.mutex);
        w->handle = reinterpret_cast<HWND>(t.nextHandle);
        t.nextHandle += 2;
        t.windows.emplace(reinterpret_cast<std::uintptr_t>(w->handle), w);
        t.order.push_back(w->handle);
    }
    if (child && parentWindow) parentWindow->children.push_back(w->handle);

    CREATESTRUCTW cs{param, instance, menu,        parent,     height,    width,
                     y,     x,        LONG(style), windowName, className, exStyle};
    // A registered surface kind takes precedence over the backend, for children and top-level
    // windows alike.
    if (SurfaceFactory factory = FindKind(cls->name)) {
        w->surface = factory(w->handle, cs);
    } else if (foreign) {
        w->surface = Backend().CreateForeignChild(w->handle, *w, parent);
    } else if (!child) {
        w->surface = Backend().CreateTopLevel(w->handle, *w);
    } else {
        w->surface = std::make_unique<WindowSurface>();  // drawn by its parent
    }
    if (!w->surface) {
        // Nothing of the window was seen yet: it goes without a message.
        DWORD error = GetLastError();
        Discard(w);
        // The error was read before Discard, whose calls could overwrite it. A surface maker that
        // set none is reported as an invalid window handle.
        SetLastError(error ? error : DWORD(ERROR_INVALID_WINDOW_HANDLE));
        return nullptr;
    }

    // A zero answer refuses the window. It gets WM_NCDESTROY but no WM_DESTROY, as WM_CREATE was
    // not sent. If the procedure destroyed the window itself, the cleanup has already run and must
    // not be repeated.
    if (!CallProcedure(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || w->destroyed) {
        if (!w->destroyed) {
            CallProcedure(w, WM_NCDESTROY, 0, 0);
            Discard(w);
        }
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // From here on a refusal, the answer -1, takes the full destruction path, including children
    // that the handler had already created.
    if (CallProcedure(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || w->destroyed) {
        if (!w->destroyed) DestroyTree(w);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Reports the client size, not the outer one: a 640x480 window with a caption and the fixed
    // frame sends 634 and 455.
    CallProcedure(w, WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(WORD(w->ClientWidth()), WORD(w->ClientHeight())));
    Insets in = FrameInsets(w->style, w->exStyle);
    CallProcedure(w, WM_MOVE, 0,
                  MAKELPARAM(WORD(w->rect.left + in.left), WORD(w->rect.top + in.top)));
    // Discard has released the surface of a destroyed window, so the call below would go through a
    // null pointer.
    if (w->destroyed) return nullptr;
    w->surface->Created(w->handle);
    if (style & WS_VISIBLE) {
        ShowState(w, true);
        // The window is visible by now, so this call changes just the show state.
        if (style & WS_MAXIMIZE) ShowWindow(w->handle, SW_SHOWMAXIMIZED);
    }
    return w->destroyed ? nullptr : w->handle;
}

BOOL DestroyWindow(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (w->queue->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Reached when a handler calls DestroyWindow during the destruction; the outer call finishes
    // the work.
    if (w->destroying) return TRUE;
    DestroyTree(w);
    return TRUE;
}

BOOL IsWindow(HWND hWnd) {
    if (!hWnd) return FALSE;
    if (WindowPtr w = Find(hWnd)) return !w->destroyed;
    if (IsOurHandle(hWnd)) return FALSE;
    RECT r;
    return Backend().ForeignClientRect(hWnd, &r) ? TRUE : FALSE;
}

// A child counts as visible when it and each parent up to the top-level window are. The climb
// stops at a child of a foreign window, whose parent's visibility is not asked for.
BOOL IsWindowVisible(HWND hWnd) {
    for (WindowPtr w = Find(hWnd); w;
         w = w->IsChild() && !w->foreignParent ? Find(w->parent) : nullptr) {
        if (!w->Visible() || w->destroyed) return FALSE;
        if (!w->IsChild() || w->foreignParent) return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND hWnd) {
    WindowPtr w = Find(hWnd);
    return w && w->enabled ? TRUE : FALSE;
}

// Returns whether the window was visible before, not whether the call succeeded. Commands that
// name no particular state, such as SW_SHOW, keep the current one.
BOOL ShowWindow(HWND hWnd, int cmdShow) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    BOOL was = w->Visible() ? TRUE : FALSE;
    bool show = cmdShow != SW_HIDE;
    ShowState(w, show);
    if (show && !w->destroyed && !w->IsChild()) {
        int state = cmdShow == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED
                    : (cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINIMIZED ||
                       cmdShow == SW_SHOWMINNOACTIVE)
                        ? SW_SHOWMINIMIZED
                    : (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) ? SW_SHOWNORMAL
                                                                          : w->showState;
        if (state != w->showState) {
            w->showState = state;
            if (state == SW_SHOWMAXIMIZED)
                w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            else if (state == SW_SHOWMINIMIZED)
                w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
            else
                w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            // Called after the style bits are updated, so the surface can read the new state from
            // the window.
            if (w->surface) w->surface->ShowStateChanged(hWnd);
        }
    }
    return was;
}

// Returns TRUE when the window was disabled before. The `enabled` field and the WS_DISABLED bit
// are changed together and have to stay in step.
BOOL EnableWindow(HWND hWnd, BOOL enable) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    bool now = enable != FALSE;
    if (w->enabled != now) {
        w->enabled = now;
        if (now)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        if (!now && FocusedWindow == hWnd) FocusedWindow = nullptr;
        CallProcedure(w, WM_ENABLE, now ? TRUE : FALSE, 0);
        if (w->surface && !w->destroyed) w->surface->EnabledChanged(hWnd, now);
    }
    return wasDisabled;
}

// Updates the rectangle first, tells the surface once, then compares with the old rectangle to
// choose the messages. A call that changes nothing sends neither WM_SIZE nor WM_MOVE.
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    RECT old = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // The far edges move first, because the distance needs the old left and top. Moving a
        // window from 100..740 to x = 150 gives a right edge of 740 + 50 = 790.
        w->rect.right += x - w->rect.left;
        w->rect.bottom += y - w->rect.top;
        w->rect.left = x;
        w->rect.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(0, cx);
        w->rect.bottom = w->rect.top + std::max(0, cy);
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (insertAfter == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (w->surface) w->surface->Moved(hWnd, (w->exStyle & WS_EX_TOPMOST) != 0);
    // Compares widths and heights, not edges, so a pure move does not count as a resize.
    bool sized = (old.right - old.left) != (w->rect.right - w->rect.left) ||
                 (old.bottom - old.top) != (w->rect.bottom - w->rect.top);
    if (sized) {
        // Done before WM_SIZE, so a handler that draws finds pixels of the new size.
        FitPixels(*w);
        CallProcedure(w, WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(WORD(w->ClientWidth()), WORD(w->ClientHeight())));
        InvalidateRect(hWnd, nullptr, TRUE);
    }
    if (old.left != w->rect.left || old.top != w->rect.top) {
        Insets in = FrameInsets(w->style, w->exStyle);
        CallProcedure(w, WM_MOVE, 0,
                      MAKELPARAM(WORD(w->rect.left + in.left), WORD(w->rect.top + in.top)));
    }
    if (flags & SWP_SHOWWINDOW) ShowState(w, true);
    if (flags & SWP_HIDEWINDOW) ShowState(w, false);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hWnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (WindowPtr w = Find(hWnd); w && !w->destroyed) {
        *rect = {0, 0, w->ClientWidth(), w->ClientHeight()};
        return TRUE;
    }
    RECT screen;
    if (hWnd && !IsOurHandle(hWnd) && Backend().ForeignClientRect(hWnd, &screen)) {
        *rect = {0, 0, screen.right - screen.left, screen.bottom - screen.top};
        return TRUE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// Built outward from the client origin instead of read from `rect`, so a child comes out in screen
// coordinates. Client origin (104,123) and client size 632x453 with insets 4 and 23 give
// (100,100)-(740,580).
BOOL GetWindowRect(HWND hWnd, LPRECT rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (WindowPtr w = Find(hWnd); w && !w->destroyed) {
        POINT o = ClientOrigin(*w);
        Insets in = FrameInsets(w->style, w->exStyle);
        *rect = {o.x - in.left, o.y - in.top, o.x + w->ClientWidth() + in.right,
                 o.y + w->ClientHeight() + in.bottom};
        return TRUE;
    }
    // For a foreign window the backend knows the client rectangle, which is returned as the window
    // rectangle.
    if (hWnd && !IsOurHandle(hWnd) && Backend().ForeignClientRect(hWnd, rect)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

// Grows a client rectangle to the outer one: (0,0)-(640,480) with a sizing frame and caption
// becomes (-4,-23)-(644,484). A menu takes 19 more at the top.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Insets in = FrameInsets(style, exStyle);
    rect->left -= in.left;
    rect->top -= in.top + (menu ? 19 : 0);
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

namespace {
// Null stands for the screen, with origin (0,0), which MapWindowPoints needs. ScreenToClient and
// ClientToScreen refuse null before they get here.
bool OriginOf(HWND hWnd, POINT* origin) {
    if (!hWnd) {
        *origin = {0, 0};
        return true;
    }
    if (WindowPtr w = Find(hWnd); w && !w->destroyed) {
        *origin = ClientOrigin(*w);
        return true;
    }
    RECT r;
    if (!IsOurHandle(hWnd) && Backend().ForeignClientRect(hWnd, &r)) {
        *origin = {r.left, r.top};
        return true;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
}
}  // namespace

BOOL ScreenToClient(HWND hWnd, LPPOINT point) {
    POINT o;
    if (!point || !hWnd || !OriginOf(hWnd, &o)) return FALSE;
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT point) {
    POINT o;
    if (!point || !hWnd || !OriginOf(hWnd, &o)) return FALSE;
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

// Shifts each point by the difference of the two origins and returns that shift, x in the low word
// and y in the high word. From a window with client origin (104,123) to the screen, the shift is
// 104 and 123.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a, b;
    if (!OriginOf(from, &a) || !OriginOf(to, &b)) return 0;
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin return 0, just as a failure does; the cleared error lets
    // the caller tell them apart.
    SetLastError(0);
    return int(MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy))));
}

HWND GetParent(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return nullptr;
    return w->IsChild() ? w->parent : w->owner;
}

HWND GetWindow(HWND hWnd, UINT relation) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return nullptr;
    switch (relation) {
        case GW_OWNER:
            return w->IsChild() ? nullptr : w->owner;
        case GW_CHILD:
            return w->children.empty() ? nullptr : w->children.front();
        case GW_HWNDNEXT: {
            // Siblings are known through the parent's child list, so top-level windows and
            // children of foreign windows have no next one here.
            if (!w->IsChild() || w->foreignParent) return nullptr;
            WindowPtr p = Find(w->parent);
            if (!p) return nullptr;
            auto it = std::find(p->children.begin(), p->children.end(), hWnd);
            return it == p->children.end() || it + 1 == p->children.end() ? nullptr : *(it + 1);
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// Searches the direct children in creation order; when ids repeat, the first one wins.
HWND GetDlgItem(HWND dialog, int id) {
    WindowPtr w = FindOrFail(dialog);
    if (!w) return nullptr;
    for (HWND child : w->children)
        if (WindowPtr c = Find(child); c && !c->destroyed && c->id == id) return child;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    return w && w->IsChild() ? int(w->id) : 0;
}

// Goes through WM_SETTEXT, so the window's own procedure decides what becomes of the text.
BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) {
    if (!FindOrFail(hWnd)) return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR text, int maxCount) {
    if (!text || maxCount <= 0) return 0;
    // Terminated up front, so the caller has an empty string even when the handle is invalid.
    text[0] = 0;
    if (!FindOrFail(hWnd)) return 0;
    return int(SendMessageW(hWnd, WM_GETTEXT, WPARAM(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hWnd) {
    if (!FindOrFail(hWnd)) return 0;
    return int(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

// Negative indices name fields of the record; the others are byte offsets into the extra bytes
// reserved by the class.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->IsChild() ? w->parent : w->owner);
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            return LONG_PTR(LONG(w->style));
        case GWL_EXSTYLE:
            return LONG_PTR(LONG(w->exStyle));
        case GWLP_USERDATA:
            return w->userData;
        default:
            // The whole value must fit. With 12 extra bytes and an 8-byte LONG_PTR, index 4 is
            // accepted and index 8 is refused.
            if (index < 0 || std::size_t(index) + sizeof(LONG_PTR) > w->extra.size()) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            LONG_PTR v;
            // Copied bytewise because the offset need not be aligned for a LONG_PTR.
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
    }
}

LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    // Read through the getter before anything changes, as it is the return value on success.
    LONG_PTR old = GetWindowLongPtrW(hWnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            // Replaces the procedure of this window alone; the class and its other windows keep
            // theirs.
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_HINSTANCE:
            w->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_ID:
            w->id = value;
            break;
        case GWL_STYLE:
            // Visibility and the enabled state change through ShowWindow and EnableWindow.
            w->style = (DWORD(value) & ~(WS_VISIBLE | WS_DISABLED)) |
                       (w->style & (WS_VISIBLE | WS_DISABLED));
            break;
        case GWL_EXSTYLE:
            w->exStyle = DWORD(value);
            break;
        case GWLP_USERDATA:
            w->userData = value;
            break;
        case GWLP_HWNDPARENT:
            // Changes the owner of a top-level window. For a child the call leaves the parent as
            // it is.
            if (!w->IsChild()) w->owner = reinterpret_cast<HWND>(value);
            break;
        default:
            if (index < 0 || std::size_t(index) + sizeof(LONG_PTR) > w->extra.size()) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            std::memcpy(w->extra.data() + index, &value, sizeof value);
    }
    return old;
}

namespace {

// The LONG at byte `index` of the window's extra bytes; null (with ERROR_INVALID_INDEX) when
// it does not lie wholly inside them.
BYTE* ExtraLong(Window& w, int index) {
    // Callers pass a non-negative index. With 8 extra bytes, index 4 fits exactly and index 5 is
    // refused.
    if (std::size_t(index) + sizeof(LONG) > w.extra.size()) {
        SetLastError(ERROR_INVALID_INDEX);
        return nullptr;
    }
    return w.extra.data() + index;
}

}  // namespace

LONG GetWindowLongW(HWND hWnd, int index) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    // Extra bytes are read as four bytes here, so a LONG in the last four is reachable where the
    // LONG_PTR version would refuse it.
    if (index >= 0) {
        const BYTE* at = ExtraLong(*w, index);
        if (!at) return 0;
        LONG v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    return LONG(GetWindowLongPtrW(hWnd, index));
}

LONG SetWindowLongW(HWND hWnd, int index, LONG value) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    // Writes just four bytes, leaving a neighbouring LONG in the extra bytes untouched.
    if (index >= 0) {
        BYTE* at = ExtraLong(*w, index);
        if (!at) return 0;
        LONG old;
        std::memcpy(&old, at, sizeof old);
        std::memcpy(at, &value, sizeof value);
        return old;
    }
    return LONG(SetWindowLongPtrW(hWnd, index, value));
}

// Moves the focus and returns the previous holder; null takes it from every window. An invalid or
// disabled target returns null and leaves the focus where it was.
HWND SetFocus(HWND hWnd) {
    HWND old = FocusedWindow;
    if (hWnd) {
        WindowPtr w = FindOrFail(hWnd);
        if (!w || !w->enabled) return nullptr;
    }
    if (old == hWnd) return old;
    // Set before the messages, so GetFocus called from either handler already gives the new
    // window.
    FocusedWindow = hWnd;
    if (WindowPtr o = Find(old); o && !o->destroyed) {
        CallProcedure(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
        if (o->surface) o->surface->FocusChanged(old, false);
    }
    // Looked up again, because the WM_KILLFOCUS handler may have destroyed the window that was to
    // get the focus.
    if (WindowPtr w = Find(hWnd); w && !w->destroyed) {
        CallProcedure(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        if (w->surface) w->surface->FocusChanged(hWnd, true);
    }
    return old;
}

HWND GetFocus() { return FocusedWindow; }
