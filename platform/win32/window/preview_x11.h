// Windows of other X11 clients (the preview parent): our own connection to the server, which
// checks ids, makes child windows inside them and watches their size and end.
#pragma once

#include <memory>
#include <vector>

#include "platform/win32/types.h"

namespace platform::window::x11 {

struct ForeignChange {
    unsigned long window;  // a parent we watch, or one of our children
    enum class Kind { Resized, Destroyed, Exposed } kind;
    int width = 0;
    int height = 0;
};

class ForeignWindows {
public:
    // Null when there is no X server to talk to.
    static ForeignWindows* Get();
    virtual ~ForeignWindows() = default;
    // The client area of window `id` in root coordinates; false when the id names no window.
    virtual bool ClientRect(unsigned long id, RECT* screen) = 0;
    // A mapped child of `parent` at (x, y) of size width x height, watched for exposure, with
    // the parent watched for resizing and destruction; 0 when the parent is not a window.
    virtual unsigned long CreateChild(unsigned long parent, int x, int y, int width,
                                      int height) = 0;
    virtual void DestroyChild(unsigned long child) = 0;
    virtual void ResizeChild(unsigned long child, int width, int height) = 0;
    // Root position of a window's origin; false when it is gone.
    virtual bool Origin(unsigned long window, POINT* origin) = 0;
    virtual std::vector<ForeignChange> Poll() = 0;
};

}  // namespace platform::window::x11
