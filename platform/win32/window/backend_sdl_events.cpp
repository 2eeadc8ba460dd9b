// SDL's events and the foreign parents' changes, turned into the input of our windows.
#include "platform/win32/window/backend_sdl.h"
#include "platform/win32/window/power_logind.h"

namespace platform::window::sdl {

// Turns SDL events and changes to foreign X11 parents into input and updates for our windows.
// PumpEvents drains SDL's queue through Translate, which finds the handle by SDL window id and
// injects keys, mouse input, activation and sizes; VirtualKeyOf maps the keys for it. A loss of
// focus is only noted during the drain and judged after it. HandleForeignChanges then applies what
// happened to foreign parents, and last the sleep watcher is asked about a coming suspend.
UINT VirtualKeyOf(const SDL_Keysym& key) {
    // Letters and digits follow the layout, as virtual keys do; the rest go by position.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return UINT('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return UINT('0' + (key.sym - SDLK_0));
    SDL_Scancode s = key.scancode;
    // The function keys are consecutive on both sides: F5 is 4 past F1 and gives VK_F1 + 4.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return VK_F1 + UINT(s - SDL_SCANCODE_F1);
    // SDL's codes for F13 to F24 do not follow F12 directly, so they need a range of their own.
    // F13 gives VK_F1 + 12.
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24)
        return VK_F1 + 12 + UINT(s - SDL_SCANCODE_F13);
    // SDL orders the keypad 1 to 9 and then 0, while VK_NUMPAD0 comes before the others. Keypad 3
    // gives VK_NUMPAD0 + 1 + 2; keypad 0 has its own case below.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + UINT(s - SDL_SCANCODE_KP_1);
    switch (s) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return VK_RETURN;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        case SDL_SCANCODE_MINUS:
            return VK_OEM_MINUS;
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_PLUS;
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_6;
        case SDL_SCANCODE_BACKSLASH:
            return VK_OEM_5;
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_1;
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_3;
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH:
            return VK_OEM_2;
        case SDL_SCANCODE_CAPSLOCK:
            return VK_CAPITAL;
        case SDL_SCANCODE_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDL_SCANCODE_SCROLLLOCK:
            return VK_SCROLL;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_INSERT:
            return VK_INSERT;
        case SDL_SCANCODE_HOME:
            return VK_HOME;
        case SDL_SCANCODE_PAGEUP:
            return VK_PRIOR;
        case SDL_SCANCODE_DELETE:
            return VK_DELETE;
        case SDL_SCANCODE_END:
            return VK_END;
        case SDL_SCANCODE_PAGEDOWN:
            return VK_NEXT;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDL_SCANCODE_KP_DIVIDE:
            return VK_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_0:
            return VK_NUMPAD0;
        case SDL_SCANCODE_KP_PERIOD:
            return VK_DECIMAL;
        case SDL_SCANCODE_APPLICATION:
            return VK_APPS;
        // Left and right Ctrl, Shift and Alt share one code, as in Win32 key messages; the Windows
        // keys keep their sides.
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return VK_CONTROL;
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
            return VK_SHIFT;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return VK_MENU;
        case SDL_SCANCODE_LGUI:
            return VK_LWIN;
        case SDL_SCANCODE_RGUI:
            return VK_RWIN;
        default:
            // Translate drops a key without a virtual key.
            return 0;
    }
}

// Sets *focusLost but does not clear it, so the caller must start with false and can use one flag
// for a whole run of events.
void SdlBackend::Translate(const SDL_Event& e, bool* focusLost) {
    auto target = [&](Uint32 id) -> HWND {
        HWND h = HandleOf(id);
        // Disabled windows take no input, as on Win32.
        return h && IsWindowEnabled(h) ? h : nullptr;
    };
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The last argument to InjectKey is true while Alt is held with another key. For Alt
            // itself it is false, even though SDL may already count it among the modifiers.
            if (HWND h = target(e.key.windowID))
                if (UINT vk = VirtualKeyOf(e.key.keysym))
                    InjectKey(h, vk, e.type == SDL_KEYDOWN,
                              (e.key.keysym.mod & KMOD_ALT) != 0 && vk != VK_MENU);
            break;
        case SDL_MOUSEMOTION:
            if (HWND h = target(e.motion.windowID)) InjectMouseMove(h, e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Buttons other than left, right and middle become -1 and are dropped below.
            int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                         : e.button.button == SDL_BUTTON_RIGHT  ? 1
                         : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                : -1;
            if (HWND h = target(e.button.windowID); h && button >= 0)
                InjectMouseButton(h, button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
            break;
        }
        case SDL_WINDOWEVENT: {
            // Looked up without the enabled test of target, so size and repaint events still reach
            // a disabled window.
            HWND h = HandleOf(e.window.windowID);
            if (!h) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    InjectCloseRequest(h);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    // Takes no handle: activation concerns the application and not one window.
                    InjectActivation(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    *focusLost = true;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    InjectResize(h, e.window.data1, e.window.data2);
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                    // The event names no area, so the whole client area is invalidated.
                    InvalidateRect(h, nullptr, TRUE);
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_APP_WILLENTERBACKGROUND:
            InjectSuspend();
            break;
        case SDL_DISPLAYEVENT:
            // Only noted here. Monitors() asks DisplaysChanged on its next call and rebuilds its
            // list then.
            displaysChanged = true;
            break;
        default:
            break;
    }
}

// Compares each change with each foreign child. A change to the child's own X11 window can only
// mean a repaint; one to its parent means destruction or a new size, and reaches all our children
// of that parent.
void SdlBackend::HandleForeignChanges() {
    // Testing started first keeps Foreign() from starting SDL from here, and without live children
    // there is nothing to poll.
    x11::ForeignWindows* foreign = started > 0 && foreignChildren > 0 ? Foreign() : nullptr;
    if (!foreign) return;
    for (const x11::ForeignChange& change : foreign->Poll()) {
        for (const WindowPtr& w : AllWindows()) {
            if (w->destroyed || !w->foreignParent) continue;
            auto* surface = dynamic_cast<SdlSurface*>(w->surface.get());
            if (!surface) continue;
            if (change.window == surface->ForeignChild()) {
                if (change.kind == x11::ForeignChange::Kind::Exposed)
                    InvalidateRect(w->handle, nullptr, TRUE);
                continue;
            }
            // The parent handle of a foreign child carries the parent's X11 id, so the two compare
            // as numbers.
            if (change.window != std::uintptr_t(w->parent)) continue;
            if (change.kind == x11::ForeignChange::Kind::Destroyed) {
                // The server destroyed our child with its parent.
                DestroyWindow(w->handle);
            } else if (change.kind == x11::ForeignChange::Kind::Resized) {
                // The preview fills its parent and follows its size.
                foreign->ResizeChild(surface->ForeignChild(), change.width, change.height);
                // SDL rejects sizes below 1, so a parent shrunk to 0x0 leaves an SDL window of
                // 1x1, while InjectResize is given the reported size.
                SDL_SetWindowSize(surface->Window(), std::max(1, change.width),
                                  std::max(1, change.height));
                InjectResize(w->handle, change.width, change.height);
            }
        }
    }
}

void SdlBackend::PumpEvents() {
    // Pumping does not start video: before the first start, or after a failed one, it returns at
    // once.
    if (started <= 0) return;
    // Collected over the whole drain, because the gain of focus by another of our windows may
    // still be in the queue when the loss is read.
    bool focusLost = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, &focusLost);
    // Focus moving between two of our windows is no deactivation of the application.
    if (focusLost && !SDL_GetKeyboardFocus()) InjectActivation(false);
    HandleForeignChanges();
    // The watcher may be null, and is then skipped. An announced sleep takes the same path as
    // SDL's background event in Translate.
    if (power::SleepWatcher* sleep = power::SleepWatcher::Get(); sleep && sleep->SuspendAnnounced())
        InjectSuspend();
}

}  // namespace platform::window::sdl
