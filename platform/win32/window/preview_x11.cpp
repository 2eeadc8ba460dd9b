/*
 * Works with windows of other X clients over a connection of its own: it measures them, puts child
 * windows inside them and collects their events. Get opens the connection and installs the error
 * handler, and requests go through Trap, which turns an X error into a false result. CreateChild
 * selects the events that Poll later reads. The public methods share the connection, so each holds
 * the mutex.
 */
#include "platform/win32/window/preview_x11.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>

namespace platform::window::x11 {
namespace {

// Requests about windows of other clients fail with BadWindow when the window has gone;
// such errors are expected here, and Xlib's default handler would end the process.
XErrorHandler previousHandler = nullptr;
// Per thread, because the handler serves the whole process and an error on another thread must not
// count against the request being trapped here.
thread_local bool trapping = false;
thread_local int trappedError = 0;

int HandleError(Display* display, XErrorEvent* event) {
    if (trapping) {
        trappedError = event->error_code;
        return 0;
    }
    // A foreign parent that went away takes our child with it; requests made about the child
    // meanwhile (by SDL too) fail harmlessly.
    if (event->error_code == BadWindow || event->error_code == BadDrawable) return 0;
    // Errors of other kinds go to the handler that was installed before this one.
    return previousHandler ? previousHandler(display, event) : 0;
}

class XForeignWindows final : public ForeignWindows {
public:
    explicit XForeignWindows(Display* display) : display(display) {}
    ~XForeignWindows() override { XCloseDisplay(display); }

    bool ClientRect(unsigned long id, RECT* screen) override {
        std::lock_guard lock(mutex);
        XWindowAttributes attributes;
        Window child;
        int x = 0, y = 0;
        // The window's own (0, 0) is translated to the root: at (100, 50) with size 640x480 the
        // result is {100, 50, 740, 530}.
        bool ok = Trap([&] {
            return XGetWindowAttributes(display, Window(id), &attributes) != 0 &&
                   XTranslateCoordinates(display, Window(id), DefaultRootWindow(display), 0, 0, &x,
                                         &y, &child) != 0;
        });
        if (!ok) return false;
        *screen = {x, y, x + attributes.width, y + attributes.height};
        return true;
    }

    unsigned long CreateChild(unsigned long parent, int x, int y, int width, int height) override {
        std::lock_guard lock(mutex);
        XWindowAttributes attributes;
        // Confirms that the parent exists and fetches the event mask needed below.
        if (!Trap([&] { return XGetWindowAttributes(display, Window(parent), &attributes) != 0; }))
            return 0;
        Window child = 0;
        bool ok = Trap([&] {
            // X rejects a zero width or height, so both are at least 1.
            child = XCreateSimpleWindow(display, Window(parent), x, y, unsigned(std::max(1, width)),
                                        unsigned(std::max(1, height)), 0, 0,
                                        BlackPixel(display, DefaultScreen(display)));
            XSelectInput(display, child, ExposureMask);
            // XSelectInput replaces this client's whole mask for the window, so the bits already
            // selected are passed again.
            XSelectInput(display, Window(parent), attributes.your_event_mask | StructureNotifyMask);
            XMapWindow(display, child);
            return true;
        });
        if (!ok) {
            // The parent may have gone after the check. The child's id is set even if the server
            // refused to create it, so this request is trapped too.
            if (child) Trap([&] { return XDestroyWindow(display, child) != 0; });
            return 0;
        }
        return child;
    }

    void DestroyChild(unsigned long child) override {
        std::lock_guard lock(mutex);
        // The result is dropped: the child may already have gone with its parent.
        Trap([&] { return XDestroyWindow(display, Window(child)) != 0; });
    }

    void ResizeChild(unsigned long child, int width, int height) override {
        std::lock_guard lock(mutex);
        Trap([&] {
            return XResizeWindow(display, Window(child), unsigned(std::max(1, width)),
                                 unsigned(std::max(1, height))) != 0;
        });
    }

    bool Origin(unsigned long window, POINT* origin) override {
        std::lock_guard lock(mutex);
        Window child;
        int x = 0, y = 0;
        if (!Trap([&] {
                return XTranslateCoordinates(display, Window(window), DefaultRootWindow(display), 0,
                                             0, &x, &y, &child) != 0;
            }))
            return false;
        *origin = {x, y};
        return true;
    }

    std::vector<ForeignChange> Poll() override {
        std::lock_guard lock(mutex);
        std::vector<ForeignChange> changes;
        // XPending keeps XNextEvent from blocking when the queue is empty.
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            // Equal ids mean the event was reported on the window itself, not to its parent about
            // a child. Of a run of Expose events only the last, with count 0, is passed on.
            if (e.type == ConfigureNotify && e.xconfigure.window == e.xconfigure.event)
                changes.push_back({e.xconfigure.window, ForeignChange::Kind::Resized,
                                   e.xconfigure.width, e.xconfigure.height});
            else if (e.type == DestroyNotify && e.xdestroywindow.window == e.xdestroywindow.event)
                changes.push_back({e.xdestroywindow.window, ForeignChange::Kind::Destroyed});
            else if (e.type == Expose && e.xexpose.count == 0)
                changes.push_back({e.xexpose.window, ForeignChange::Kind::Exposed});
        }
        return changes;
    }

private:
    // X errors arrive later than the requests that cause them. XSync waits until the server has
    // handled everything sent, so an error comes in while the flag is still set. The caller must
    // hold the mutex, and calls must not be nested, since the inner one would clear the flag.
    template <typename F>
    bool Trap(F&& request) {
        trapping = true;
        trappedError = 0;
        bool ok = request();
        XSync(display, False);
        trapping = false;
        return ok && trappedError == 0;
    }

    Display* display;
    std::mutex mutex;
};

}  // namespace

ForeignWindows* ForeignWindows::Get() {
    static ForeignWindows* instance = []() -> ForeignWindows* {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return nullptr;
        // Set once, since a second call would store HandleError as its own predecessor and
        // recurse.
        previousHandler = XSetErrorHandler(HandleError);
        return new XForeignWindows(display);
    }();
    return instance;
}

}  // namespace platform::window::x11
