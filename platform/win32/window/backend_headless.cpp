// The simulated video backend: windows are records with pixels, displays come from the
// headless configuration, foreign windows from the test calls, input from the Inject calls.
#include <map>

#include "platform/win32/window/window_state.h"

namespace platform::window {
namespace {

// Guards foreignWindows, so the test calls and ForeignClientRect may run on different threads.
std::mutex foreignMutex;
std::map<HWND, RECT> foreignWindows;

class HeadlessBackend final : public VideoBackend {
public:
    const char* Name() const override { return "headless"; }
    std::vector<display::Monitor> QueryMonitors() override { return display::HeadlessMonitors(); }
    std::unique_ptr<WindowSurface> CreateTopLevel(HWND, const Window&) override {
        // The base class's empty notifications are enough, since nothing is shown.
        return std::make_unique<WindowSurface>();
    }
    std::unique_ptr<WindowSurface> CreateForeignChild(HWND, const Window&, HWND parent) override {
        RECT r;
        // Only the parent's existence matters here; the rectangle is not used. The null surface
        // makes CreateWindowExW fail, with the error set just before.
        if (!ForeignClientRect(parent, &r)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        return std::make_unique<WindowSurface>();
    }
    bool ForeignClientRect(HWND foreign, RECT* screen) override {
        std::lock_guard lock(foreignMutex);
        auto it = foreignWindows.find(foreign);
        if (it == foreignWindows.end()) return false;
        *screen = it->second;
        return true;
    }
    void PumpEvents() override {}
    void SetCursorVisible(bool) override {}
    void InhibitScreenSaver(bool) override {}
};

// For a child of a foreign window, parent holds the foreign id. The matches are gathered into a
// separate list before the callers resize or destroy them.
std::vector<WindowPtr> ChildrenOfForeign(HWND id) {
    std::vector<WindowPtr> out;
    for (const WindowPtr& w : AllWindows())
        if (w->foreignParent && w->parent == id && !w->destroyed) out.push_back(w);
    return out;
}

}  // namespace

std::unique_ptr<VideoBackend> CreateHeadlessBackend() {
    return std::make_unique<HeadlessBackend>();
}

void AddForeignWindowForTesting(HWND id, const RECT& screenRect) {
    std::lock_guard lock(foreignMutex);
    foreignWindows[id] = screenRect;
}

void ResizeForeignWindowForTesting(HWND id, const RECT& screenRect) {
    {
        // The inner scope releases the mutex before the children are resized: it is not recursive,
        // so a call from there back into ForeignClientRect on this thread would deadlock. A
        // rectangle from (100, 50) to (740, 530) resizes them to 640 by 480.
        std::lock_guard lock(foreignMutex);
        auto it = foreignWindows.find(id);
        if (it == foreignWindows.end()) return;
        it->second = screenRect;
    }
    // Our children fill the foreign window and follow its size.
    for (const WindowPtr& w : ChildrenOfForeign(id))
        InjectResize(w->handle, screenRect.right - screenRect.left,
                     screenRect.bottom - screenRect.top);
}

void RemoveForeignWindowForTesting(HWND id) {
    {
        std::lock_guard lock(foreignMutex);
        // Erased before the children are destroyed, so ForeignClientRect already refuses the id
        // while their window procedures handle WM_DESTROY.
        foreignWindows.erase(id);
    }
    for (const WindowPtr& w : ChildrenOfForeign(id)) DestroyWindow(w->handle);
}

}  // namespace platform::window
