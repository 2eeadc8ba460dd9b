// Message queues: posting (from any thread), sending, retrieval in the Win32 order, timers,
// keyboard translation, dispatch, and the default window procedure.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/gdi.h"
#include "platform/win32/process.h"
#include "platform/win32/resources.h"
#include "platform/win32/window/window_state.h"

namespace platform::window {
namespace {

// Bounds each wait: a blocked thread wakes at least this often, because backend events and pumps
// are only collected when TakeMessage runs and need not signal the queue.
constexpr auto PollInterval = std::chrono::milliseconds(5);
constexpr UINT MinimumTimer = 10;  // USER_TIMER_MINIMUM

// Created on first use by ThisThreadQueue.
thread_local std::shared_ptr<MessageQueue> threadQueue;
thread_local std::vector<std::function<void()>> threadPumps;
// Key state as of the messages this thread has taken, not the live keyboard. TakeInput alone
// updates it, so a key still waiting in the queue has no effect here yet.
thread_local std::array<bool, 256> keyDown{};
// MK_ flags of the buttons held, kept in step with removed messages in the same way as keyDown.
thread_local WPARAM buttonsDown = 0;

// Guards lastMouse, which all threads share, unlike the key and button state above.
std::mutex mouseMutex;
POINT lastMouse{};

// Last activation state announced. InjectActivation compares against it to drop repeats.
std::atomic<bool> appActive{false};

// A range of 0 to 0 means no filtering, as in GetMessage. Otherwise both ends are included.
bool InRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// The window filter has three forms: null accepts everything, -1 accepts only messages without a
// window, and a handle accepts that window and its descendants.
bool Matches(const MSG& m, HWND filter, UINT min, UINT max) {
    if (!InRange(m.message, min, max)) return false;
    if (filter == reinterpret_cast<HWND>(-1)) return m.hwnd == nullptr;
    if (filter) return IsSelfOrDescendant(filter, m.hwnd);
    return true;
}

// PC keyboard (set 1) scan codes of the keys a key message names; bit 8 marks extended keys.
UINT ScanCode(UINT vk) {
    // Each row lists letters in keyboard order, since scan codes follow the physical position and
    // not the alphabet.
    static const char row1[] = "QWERTYUIOP", row2[] = "ASDFGHJKL", row3[] = "ZXCVBNM";
    if (vk >= 'A' && vk <= 'Z') {
        if (const char* p = std::strchr(row1, int(vk))) return 0x10 + UINT(p - row1);
        if (const char* p = std::strchr(row2, int(vk))) return 0x1E + UINT(p - row2);
        if (const char* p = std::strchr(row3, int(vk))) return 0x2C + UINT(p - row3);
    }
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    // Only the first ten function keys have consecutive codes; the next two are picked out in the
    // switch.
    if (vk >= VK_F1 && vk < VK_F1 + 10) return 0x3B + (vk - VK_F1);
    switch (vk) {
        case '0':
            return 0x0B;
        case VK_ESCAPE:
            return 0x01;
        case VK_OEM_MINUS:
            return 0x0C;
        case VK_OEM_PLUS:
            return 0x0D;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_RETURN:
            return 0x1C;
        case VK_CONTROL:
            return 0x1D;
        case VK_SHIFT:
            return 0x2A;
        case VK_MENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        case VK_CAPITAL:
            return 0x3A;
        case VK_F1 + 10:
            return 0x57;
        case VK_F1 + 11:
            return 0x58;
        case VK_HOME:
            return 0x147;
        case VK_UP:
            return 0x148;
        case VK_PRIOR:
            return 0x149;
        case VK_LEFT:
            return 0x14B;
        case VK_RIGHT:
            return 0x14D;
        case VK_END:
            return 0x14F;
        case VK_DOWN:
            return 0x150;
        case VK_NEXT:
            return 0x151;
        case VK_INSERT:
            return 0x152;
        case VK_DELETE:
            return 0x153;
        default:
            return 0;
    }
}

// The character a key types on a US layout, or 0.
WCHAR CharOf(UINT vk, bool shift, bool control) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives the control codes 1 to 26, so Ctrl+C gives 3. Shift makes no
        // difference then.
        if (control) return WCHAR(vk - 'A' + 1);
        return WCHAR(shift ? vk : vk - 'A' + 'a');
    }
    // Past this point Ctrl suppresses the character, so Ctrl with a digit, Enter or Tab produces
    // no WM_CHAR.
    if (control) return 0;
    // The string is indexed by the digit, starting at '0': Shift+2 picks index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? WCHAR(u")!@#$%^&*("[vk - '0']) : WCHAR(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return WCHAR('0' + (vk - VK_NUMPAD0));
    struct Oem {
        UINT vk;
        char16_t plain, shifted;
    };
    static constexpr Oem oem[] = {
        {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'},
        {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
        {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
        {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'},     {VK_MULTIPLY, u'*', u'*'},
        {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},   {VK_DECIMAL, u'.', u'.'},
        {VK_DIVIDE, u'/', u'/'}};
    for (const Oem& o : oem)
        if (o.vk == vk) return shift ? o.shifted : o.plain;
    switch (vk) {
        case VK_SPACE:
            return u' ';
        case VK_RETURN:
            return u'\r';
        case VK_ESCAPE:
            return 0x1B;
        case VK_BACK:
            return 0x08;
        case VK_TAB:
            return u'\t';
        default:
            return 0;
    }
}

// Builds the Win32 key message from the compact form InjectKey queues: the key in wParam, bit 0 of
// lParam for down and bit 1 for Alt. Pressing 'A' (scan 0x1E) gives lParam 0x001E0001 and
// releasing it 0xC01E0001; pressing the up arrow (0x148) gives 0x01480001.
MSG KeyMessage(const QueueEntry& e) {
    UINT vk = UINT(e.msg.wParam & 0xFF);
    bool down = (e.msg.lParam & 1) != 0;
    bool alt = (e.msg.lParam & 2) != 0;
    // Alt itself and F10 count as system keys even when the Alt flag is not set.
    bool system = alt || vk == VK_MENU || vk == VK_F10;
    UINT scan = ScanCode(vk);
    DWORD lp = 1u | ((scan & 0xFF) << 16) | ((scan & 0x100) ? 1u << 24 : 0u);
    if (alt || (vk == VK_MENU && down)) lp |= 1u << 29;  // the context code: Alt is down
    // Bit 30 is the previous state: set on a repeated press and on every release. It reads keyDown
    // before TakeInput records this message, so the message has to be built first.
    if (keyDown[vk] || !down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    MSG m = e.msg;
    m.message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = vk;
    // The step through the signed LONG extends bit 31 into the upper half of a 64-bit LPARAM, as
    // Win32 does for releases.
    m.lParam = LPARAM(LONG(lp));
    return m;
}

// Combines held buttons with Shift and Ctrl into the MK_ flags that mouse messages carry in
// wParam.
WPARAM KeyFlags() {
    WPARAM flags = buttonsDown;
    if (keyDown[VK_SHIFT]) flags |= MK_SHIFT;
    if (keyDown[VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

WPARAM ButtonFlag(int button) {
    return button == 0 ? MK_LBUTTON : button == 1 ? MK_RBUTTON : MK_MBUTTON;
}

// Translates a queued mouse entry; the client coordinates in lParam pass through unchanged. For
// buttons, the low byte of the queued wParam is the index and bit 8 says pressed.
MSG MouseMessage(const QueueEntry& e) {
    MSG m = e.msg;
    if (e.kind == QueueEntry::Kind::MouseMove) {
        m.message = WM_MOUSEMOVE;
        m.wParam = KeyFlags();
        return m;
    }
    int button = int(e.msg.wParam & 0xFF);
    bool down = (e.msg.wParam >> 8) & 1;
    // Both tables are indexed by button without a check here; InjectMouseButton lets through only
    // 0 to 2.
    static constexpr UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static constexpr UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    m.message = down ? downs[button] : ups[button];
    WPARAM flags = KeyFlags();
    // buttonsDown does not include this event yet, so its own button is added on a press and
    // removed on a release. With the left button held, pressing the right one gives MK_LBUTTON |
    // MK_RBUTTON.
    m.wParam = down ? flags | ButtonFlag(button) : flags & ~ButtonFlag(button);
    return m;
}

// The message an input entry stands for (before its side effects).
MSG MessageOf(const QueueEntry& e) {
    switch (e.kind) {
        case QueueEntry::Kind::Key:
            return KeyMessage(e);
        case QueueEntry::Kind::MouseMove:
        case QueueEntry::Kind::MouseButton:
            return MouseMessage(e);
        // A close request becomes the system command a title bar would send. DefWindowProcW turns
        // that into WM_CLOSE, so the program can step in at either stage.
        case QueueEntry::Kind::Close: {
            MSG m = e.msg;
            m.message = WM_SYSCOMMAND;
            m.wParam = SC_CLOSE;
            m.lParam = 0;
            return m;
        }
        default:
            return e.msg;
    }
}

// Side effects of taking an input message off the queue: key and button state, the mouse
// position and WM_SETCURSOR, which Win32 sends before the mouse message is returned.
void TakeInput(const QueueEntry& e, const MSG& m) {
    if (e.kind == QueueEntry::Kind::Key) {
        keyDown[m.wParam & 0xFF] = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        return;
    }
    if (e.kind != QueueEntry::Kind::MouseMove && e.kind != QueueEntry::Kind::MouseButton) return;
    // Button state is updated before the window is looked up, so a release still counts when its
    // window has gone.
    if (e.kind == QueueEntry::Kind::MouseButton) {
        WPARAM flag = ButtonFlag(int(e.msg.wParam & 0xFF));
        buttonsDown = ((e.msg.wParam >> 8) & 1) ? buttonsDown | flag : buttonsDown & ~flag;
    }
    WindowPtr w = Find(m.hwnd);
    if (!w || w->destroyed) return;
    // The queued position is relative to the client area, while the shared position is in screen
    // coordinates. With the client origin at (100, 50), a client point (5, 7) is noted as (105,
    // 57).
    POINT o = ClientOrigin(*w);
    NoteMousePosition({o.x + GET_X_LPARAM(m.lParam), o.y + GET_Y_LPARAM(m.lParam)});
    // lParam holds the hit-test code in its low word and the mouse message in its high word.
    // DefWindowProcW reads the low word to decide whether to set the class cursor.
    CallProcedure(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(m.hwnd),
                  MAKELPARAM(HTCLIENT, WORD(m.message)));
}

// Entries that Win32 delivers as sent messages: handled when the scan reaches them.
void Deliver(const QueueEntry& e, MessageQueue* queue) {
    switch (e.kind) {
        case QueueEntry::Kind::Activation:
            for (const WindowPtr& w : TopLevelWindowsOf(queue))
                if (!w->destroyed) CallProcedure(w, WM_ACTIVATEAPP, e.msg.wParam, 0);
            break;
        case QueueEntry::Kind::Suspend:
            for (const WindowPtr& w : TopLevelWindowsOf(queue))
                if (!w->destroyed) CallProcedure(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
            break;
        case QueueEntry::Kind::Resize:
            if (WindowPtr w = Find(e.msg.hwnd); w && !w->destroyed) {
                LONG width = LOWORD(DWORD_PTR(e.msg.lParam)),
                     height = HIWORD(DWORD_PTR(e.msg.lParam));
                // A resize to the current size is dropped, so repeated reports cause no WM_SIZE or
                // repaint.
                if (width == w->ClientWidth() && height == w->ClientHeight()) break;
                // The size and the pixels are updated before WM_SIZE goes out, so the handler
                // already sees the new client area. The repaint is requested last.
                SetClientSize(*w, width, height);
                FitPixels(*w);
                CallProcedure(w, WM_SIZE, SIZE_RESTORED, e.msg.lParam);
                InvalidateRect(w->handle, nullptr, TRUE);
            }
            break;
        default:
            break;
    }
}

// Must agree with the cases in Deliver. A kind listed only here would be erased without effect;
// one handled only there would be returned to the program as an ordinary message.
bool IsSentKind(QueueEntry::Kind kind) {
    return kind == QueueEntry::Kind::Activation || kind == QueueEntry::Kind::Suspend ||
           kind == QueueEntry::Kind::Resize;
}

// Answers sends from other threads, oldest first. The mutex is held only to take one send off the
// list and not during the call, because the procedure may itself post, send or retrieve messages.
void ProcessSends(MessageQueue& queue) {
    for (;;) {
        CrossThreadSend* send = nullptr;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.sends.empty()) return;
            send = queue.sends.front();
            queue.sends.pop_front();
        }
        WindowPtr w = Find(send->hWnd);
        // A window that has gone answers 0, so the sender is released in that case too. The send
        // lives on the sender's stack, and the sender may return once the result is set; it must
        // not be touched after this.
        send->result.set_value(
            w && !w->destroyed ? CallProcedure(w, send->message, send->wParam, send->lParam) : 0);
    }
}

// Pumps run on the thread that registered them, in the order they were added, each time that
// thread looks for a message.
void RunPumps() {
    PumpBackendEvents();
    for (std::size_t i = 0; i < threadPumps.size(); ++i) threadPumps[i]();
}

// One pass over the sources in priority order: sends, queued entries, WM_QUIT, WM_PAINT, then
// timers. Returns false when none matches and never waits itself. With remove false the message
// stays, and key, button and timer state are left alone, though sends and sent kinds are still
// handled.
bool TakeMessage(MessageQueue& queue, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
    ProcessSends(queue);
    RunPumps();
    // A second time, because sends may have arrived while the pumps ran and they go ahead of
    // queued messages.
    ProcessSends(queue);

    std::unique_lock lock(queue.mutex);
    for (std::size_t i = 0; i < queue.entries.size();) {
        // A copy, since the entry may be erased and is used after the mutex is released.
        QueueEntry e = queue.entries[i];
        // These are handled whatever the filter says, but only when the scan gets to them: an
        // earlier entry that matches is returned first.
        if (IsSentKind(e.kind)) {
            queue.entries.erase(queue.entries.begin() + std::ptrdiff_t(i));
            // Handlers may post to this queue. Push takes the same mutex, which is not recursive,
            // so calling them with it held would deadlock.
            lock.unlock();
            Deliver(e, &queue);
            lock.lock();
            continue;  // the entry at i is now the next one
        }
        MSG m = MessageOf(e);
        if (!Matches(m, filter, min, max)) {
            ++i;
            continue;
        }
        if (remove) queue.entries.erase(queue.entries.begin() + std::ptrdiff_t(i));
        lock.unlock();
        // Comes after the message was built from the old key state, and without the mutex, because
        // it may call the window procedure.
        if (remove) TakeInput(e, m);
        *out = m;
        return true;
    }
    // Quitting is a flag and not an entry, so every matching queued message comes first, even one
    // posted after PostQuitMessage. The window filter does not hold it back; only the message
    // range does.
    if (queue.quitPosted && InRange(WM_QUIT, min, max)) {
        *out = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, timeGetTime(), LastMousePosition()};
        if (remove) queue.quitPosted = false;
        return true;
    }
    lock.unlock();

    // WM_PAINT is made up on demand from updatePending and is never queued, so several
    // invalidations lead to one message. It always has a window, so the -1 filter rules it out.
    if (InRange(WM_PAINT, min, max) && filter != reinterpret_cast<HWND>(-1)) {
        for (const WindowPtr& w : AllWindows()) {
            if (w->queue.get() != &queue || w->destroyed || !w->updatePending ||
                !IsWindowVisible(w->handle))
                continue;
            if (filter && !IsSelfOrDescendant(filter, w->handle)) continue;
            *out = MSG{w->handle, WM_PAINT, 0, 0, timeGetTime(), LastMousePosition()};
            // The pending flag is not cleared here, even when removing: the same WM_PAINT comes
            // back until the window's update is dealt with.
            return true;
        }
    }

    // Timers come last, so they are reported only when nothing above matched.
    if (InRange(WM_TIMER, min, max)) {
        auto now = std::chrono::steady_clock::now();
        lock.lock();
        // Of the due timers, the one due first.
        Timer* first = nullptr;
        for (Timer& t : queue.timers) {
            // Skips timers not yet due and those no earlier than the best so far; on a tie the one
            // earlier in the list wins. With 90 and 100 both due at 120, 90 is taken.
            if (t.due > now || (first && first->due <= t.due)) continue;
            // With the -1 filter only timers without a window match; otherwise the timer's window
            // must be the filter window or a descendant.
            if (filter == reinterpret_cast<HWND>(-1)
                    ? t.hWnd != nullptr
                    : filter && !IsSelfOrDescendant(filter, t.hWnd))
                continue;
            first = &t;
        }
        if (first) {
            *out = MSG{first->hWnd,   WM_TIMER,
                       first->id,     reinterpret_cast<LPARAM>(first->proc),
                       timeGetTime(), LastMousePosition()};
            // The next period counts from now and not from the missed time, so a late timer does
            // not fire in a burst: a 10 ms timer collected 35 ms late gives one message, and the
            // next is due 10 ms later.
            if (remove) first->due = now + std::chrono::milliseconds(first->elapse);
            return true;
        }
    }
    return false;
}

// Waits until something may have arrived: a post, a send, a due timer, or the poll interval
// after which the backend and the event pumps are asked again.
void WaitForInput(MessageQueue& queue) {
    std::unique_lock lock(queue.mutex);
    auto until = std::chrono::steady_clock::now() + PollInterval;
    for (const Timer& t : queue.timers) until = std::min(until, t.due);
    // The condition is checked under the mutex that Push holds while adding, so an entry arriving
    // just before the wait is not missed.
    queue.wake.wait_until(lock, until, [&] {
        return !queue.entries.empty() || !queue.sends.empty() || queue.quitPosted;
    });
}

struct StockCursor {
    int id;
};
// A cursor handle is simply the address of one of these objects. The ids match the cases in
// LoadCursorW.
StockCursor arrowCursor{32512}, ibeamCursor{32513}, waitCursor{32514}, handCursor{32649};
struct StockIcon {
    HINSTANCE instance;
    UINT_PTR id;
};

// Guards the three values below. The cursor is shared by all threads.
std::mutex cursorMutex;
HCURSOR currentCursor = reinterpret_cast<HCURSOR>(&arrowCursor);
int showCount = 0;
// What the backend was last told, so that ApplyCursor calls it only on a change.
bool cursorShown = true;

// Queues input for one window on its owner's queue; a missing or destroyed window drops it
// silently. The message number stays 0 because MessageOf works it out at retrieval, while time and
// mouse position are those of the moment of queuing.
void PushTo(const WindowPtr& w, QueueEntry::Kind kind, WPARAM wParam, LPARAM lParam) {
    if (!w || w->destroyed) return;
    QueueEntry e;
    e.kind = kind;
    e.msg = MSG{w->handle, 0, wParam, lParam, timeGetTime(), LastMousePosition()};
    w->queue->Push(e);
}

// Queues one entry per queue and not per window, since Deliver passes it on to all top-level
// windows of that queue. Without the list of queues done, a thread with two windows would notify
// each of them twice.
void Broadcast(QueueEntry::Kind kind, WPARAM wParam) {
    std::vector<MessageQueue*> done;
    for (const WindowPtr& w : AllWindows()) {
        if (w->IsChild() || w->destroyed) continue;
        if (std::find(done.begin(), done.end(), w->queue.get()) != done.end()) continue;
        done.push_back(w->queue.get());
        QueueEntry e;
        e.kind = kind;
        e.msg = MSG{nullptr, 0, wParam, 0, timeGetTime(), LastMousePosition()};
        w->queue->Push(e);
    }
}

}  // namespace

void MessageQueue::Push(const QueueEntry& entry) {
    {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    // Notifies after the mutex is released, so the woken thread need not wait for it.
    wake.notify_all();
}

// The queue records the id of the calling thread as its owner. SendMessageW and DispatchMessageW
// compare against that owner.
std::shared_ptr<MessageQueue> ThisThreadQueue() {
    if (!threadQueue) threadQueue = std::make_shared<MessageQueue>(std::this_thread::get_id());
    return threadQueue;
}

void KillWindowTimers(HWND hWnd) {
    // The window must still be findable at this point; otherwise its timers stay in the list.
    WindowPtr w = Find(hWnd);
    if (!w) return;
    std::lock_guard lock(w->queue->mutex);
    auto& timers = w->queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const Timer& t) { return t.hWnd == hWnd; }),
                 timers.end());
}

// Calls the procedure on the current thread; callers make sure that it is the owner. A window
// without a procedure gets the default one.
LRESULT CallProcedure(const WindowPtr& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = w->proc ? w->proc : DefWindowProcW;
    try {
        return proc(w->handle, msg, wParam, lParam);
    } catch (...) {
        // An exception means the message could not be handled; the window goes on.
        return 1;
    }
}

void NoteMousePosition(POINT screen) {
    std::lock_guard lock(mouseMutex);
    lastMouse = screen;
}

POINT LastMousePosition() {
    std::lock_guard lock(mouseMutex);
    return lastMouse;
}

void ApplyCursor() {
    bool shown;
    {
        std::lock_guard lock(cursorMutex);
        // Visible only with a cursor set and a count of at least 0, so a null cursor hides the
        // pointer whatever the count.
        shown = currentCursor != nullptr && showCount >= 0;
        if (shown == cursorShown) return;
        cursorShown = shown;
    }
    // The backend is called with the mutex released.
    Backend().SetCursorVisible(shown);
}

bool IsCursorShown() {
    std::lock_guard lock(cursorMutex);
    return cursorShown;
}

void AddEventPump(std::function<void()> pump) { threadPumps.push_back(std::move(pump)); }

// Packs the state bits that KeyMessage unpacks: pressing a key with Alt held queues lParam 3,
// releasing it without Alt queues 0.
void InjectKey(HWND hWnd, UINT virtualKey, bool down, bool altHeld) {
    PushTo(Find(hWnd), QueueEntry::Kind::Key, virtualKey & 0xFF,
           (down ? 1 : 0) | (altHeld ? 2 : 0));
}

void InjectMouseMove(HWND hWnd, int x, int y) {
    // The SHORT step keeps negative coordinates, as during a drag outside the window: -5 is stored
    // as 0xFFFB and GET_X_LPARAM reads -5 again.
    PushTo(Find(hWnd), QueueEntry::Kind::MouseMove, 0, MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
}

void InjectMouseButton(HWND hWnd, int button, bool down, int x, int y) {
    if (button < 0 || button > 2) return;
    // Bit 8 marks a press, so pressing the right button queues 0x101 and releasing it queues 1.
    PushTo(Find(hWnd), QueueEntry::Kind::MouseButton, WPARAM(button) | (down ? 0x100 : 0),
           MAKELPARAM(WORD(SHORT(x)), WORD(SHORT(y))));
}

void InjectActivation(bool active) {
    // The exchange tests and stores in one step, so two threads reporting the same change queue it
    // only once.
    if (appActive.exchange(active) == active) return;
    Broadcast(QueueEntry::Kind::Activation, active ? TRUE : FALSE);
}

// Resets the remembered state without telling any window; the next InjectActivation(true) is then
// announced again.
void ForgetActivation() { appActive = false; }

void InjectCloseRequest(HWND hWnd) { PushTo(Find(hWnd), QueueEntry::Kind::Close, 0, 0); }

void InjectSuspend() { Broadcast(QueueEntry::Kind::Suspend, PBT_APMSUSPEND); }

void InjectResize(HWND hWnd, int clientWidth, int clientHeight) {
    // Each size has to fit a 16-bit half of lParam, so it is limited to 0 to 32767; a width of
    // 40000 is queued as 32767.
    PushTo(Find(hWnd), QueueEntry::Kind::Resize, 0,
           MAKELPARAM(WORD(std::clamp(clientWidth, 0, 0x7FFF)),
                      WORD(std::clamp(clientHeight, 0, 0x7FFF))));
}

}  // namespace platform::window

using namespace platform::window;
using platform::WideOf;

// Window text lives in the window state and is changed only through these messages here, which
// also pass it on to the surface if there is one.
LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (cs && cs->lpszName) {
                w->text = WideOf(cs->lpszName);
                if (w->surface) w->surface->TextChanged(hWnd, w->text);
            }
            return TRUE;
        }
        case WM_SETTEXT:
            w->text = WideOf(reinterpret_cast<LPCWSTR>(lParam));
            if (w->surface) w->surface->TextChanged(hWnd, w->text);
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<LPWSTR>(lParam);
            if (!buffer || wParam == 0) return 0;
            // wParam counts the terminating zero. With the text "abc" and wParam 3, "ab" and a
            // zero are written and 2 is returned.
            std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
            std::copy_n(w->text.data(), n, buffer);
            buffer[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(w->text.size());
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are reserved for Windows, so they are masked
            // off before comparing.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    // Sent and not acted on directly, so that the program's own WM_CLOSE handler
                    // can refuse or ask first.
                    SendMessageW(hWnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hWnd, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hWnd, SW_SHOWMAXIMIZED);
                    break;
                case SC_RESTORE:
                    ShowWindow(hWnd, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4: bit 29 of lParam is the context code that KeyMessage sets while Alt is held.
            if (wParam == VK_F1 + 3 && (lParam & (1 << 29)))
                SendMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SETCURSOR:
            // A child asks its parent first; a nonzero answer means the parent has chosen the
            // cursor, and the child's class cursor is not applied.
            if (w->IsChild() && !w->foreignParent && w->parent &&
                SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam))
                return TRUE;
            if (LOWORD(DWORD_PTR(lParam)) == HTCLIENT && w->windowClass->cursor) {
                SetCursor(w->windowClass->cursor);
                return TRUE;
            }
            return FALSE;
        case WM_ERASEBKGND:
            return EraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint run even though nothing is drawn, because they validate the
            // window; otherwise TakeMessage would return WM_PAINT again and again.
            if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_POWERBROADCAST:
            return TRUE;
        default:
            return 0;
    }
}

// Calls the given procedure directly, without CallProcedure's handling of exceptions: one thrown
// by proc goes on to the caller.
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return 0;
    return proc(hWnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return 0;
    // Within the owner thread a send is a plain call, which overtakes everything queued.
    if (w->queue->owner == std::this_thread::get_id()) return CallProcedure(w, msg, wParam, lParam);
    // Lives on this stack while the other thread uses it by pointer, so this function must not
    // return before the result has arrived.
    CrossThreadSend send{hWnd, msg, wParam, lParam, {}};
    std::future<LRESULT> result = send.result.get_future();
    {
        std::lock_guard lock(w->queue->mutex);
        w->queue->sends.push_back(&send);
    }
    w->queue->wake.notify_all();
    // Answer messages sent to this thread meanwhile, so two threads sending to each other
    // do not wait for ever.
    auto own = ThisThreadQueue();
    while (result.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready)
        ProcessSends(*own);
    return result.get();
}

BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> queue;
    // Without a window the message goes to the calling thread's own queue. DispatchMessageW
    // ignores such messages, so the message loop has to handle them itself.
    if (!hWnd) {
        queue = ThisThreadQueue();
    } else {
        WindowPtr w = FindOrFail(hWnd);
        if (!w) return FALSE;
        queue = w->queue;
    }
    QueueEntry e;
    e.msg = MSG{hWnd, msg, wParam, lParam, timeGetTime(), LastMousePosition()};
    queue->Push(e);
    return TRUE;
}

// Only sets a flag. A second call before the quit is retrieved replaces the exit code and does not
// add another WM_QUIT.
void PostQuitMessage(int exitCode) {
    auto queue = ThisThreadQueue();
    {
        std::lock_guard lock(queue->mutex);
        queue->quitPosted = true;
        queue->quitCode = exitCode;
    }
    queue->wake.notify_all();
}

BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    auto queue = ThisThreadQueue();
    for (;;) {
        // Checked again on every round, so a window destroyed during the wait ends the call with
        // -1 and does not block it for ever.
        if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !FindOrFail(hWnd)) return -1;
        if (TakeMessage(*queue, msg, hWnd, filterMin, filterMax, true))
            return msg->message == WM_QUIT ? 0 : 1;
        WaitForInput(*queue);
    }
}

BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto queue = ThisThreadQueue();
    return TakeMessage(*queue, msg, hWnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL WaitMessage() {
    auto queue = ThisThreadQueue();
    // Only peeks: the message found stays for the next GetMessageW or PeekMessageW.
    MSG m;
    while (!TakeMessage(*queue, &m, nullptr, 0, 0, false)) WaitForInput(*queue);
    return TRUE;
}

// Supports waiting for messages only, so any handle count other than 0 fails. With no handles,
// WAIT_OBJECT_0 is the value that reports a message.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD) {
    if (count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto queue = ThisThreadQueue();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    MSG m;
    for (;;) {
        if (TakeMessage(*queue, &m, nullptr, 0, 0, false)) return WAIT_OBJECT_0;
        auto now = std::chrono::steady_clock::now();
        // Tested after the queue was looked at, so a timeout of 0 still checks once. For INFINITE
        // the deadline is ignored.
        if (milliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
        std::unique_lock lock(queue->mutex);
        auto until = now + PollInterval;
        if (milliseconds != INFINITE) until = std::min(until, deadline);
        queue->wake.wait_until(lock, until, [&] {
            return !queue->entries.empty() || !queue->sends.empty() || queue->quitPosted;
        });
    }
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) return TRUE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    // The state follows the messages taken, so with Shift down, 'A' and Shift up all queued, 'A'
    // is still translated with Shift held.
    bool shift = keyDown[VK_SHIFT];
    // Ctrl is ignored for system keys: Ctrl+Alt+C gives WM_SYSCHAR with 'c' and not control code
    // 3.
    bool control = keyDown[VK_CONTROL] && msg->message == WM_KEYDOWN;
    WCHAR ch = CharOf(UINT(msg->wParam & 0xFF), shift, control);
    // A key without a character still returns TRUE, since the result says that it was a key
    // message and not that a character was queued.
    if (!ch) return TRUE;
    WindowPtr w = Find(msg->hwnd);
    if (!w || w->destroyed) return TRUE;
    // The character comes before anything queued after the key, as Win32 delivers it.
    QueueEntry e;
    e.msg = MSG{msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                ch,        msg->lParam,
                msg->time, msg->pt};
    {
        std::lock_guard lock(w->queue->mutex);
        w->queue->entries.push_front(e);
    }
    w->queue->wake.notify_all();
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    // TakeMessage puts the timer's callback in lParam. When there is one it is called in place of
    // the window procedure, and exceptions from it are dropped.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        try {
            proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), msg->time);
        } catch (...) {
        }
        return 0;
    }
    if (!msg->hwnd) return 0;
    WindowPtr w = FindOrFail(msg->hwnd);
    if (!w) return 0;
    // A window procedure runs only on its owner's thread, so a message for another thread's window
    // is refused.
    if (w->queue->owner != std::this_thread::get_id()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallProcedure(w, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    std::shared_ptr<MessageQueue> queue;
    if (hWnd) {
        WindowPtr w = FindOrFail(hWnd);
        if (!w) return 0;
        queue = w->queue;
    } else {
        queue = ThisThreadQueue();
    }
    // Short periods are raised to the minimum: 0 becomes 10 ms.
    elapse = std::clamp<UINT>(elapse, MinimumTimer, 0x7FFFFFFF);
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapse);
    std::lock_guard lock(queue->mutex);
    if (!hWnd) {
        // For a timer without a window, the given id counts only if it names an existing one,
        // which is then replaced. Otherwise a new id is assigned, and the caller must use the
        // returned value with KillTimer.
        bool known = id && std::any_of(queue->timers.begin(), queue->timers.end(),
                                       [&](const Timer& t) { return !t.hWnd && t.id == id; });
        if (!known) id = queue->nextThreadTimerId++;
    }
    for (Timer& t : queue->timers)
        if (t.hWnd == hWnd && t.id == id) {
            // Setting a timer with the same window and id replaces period and callback and starts
            // the period afresh, with no second entry.
            t = Timer{hWnd, id, elapse, proc, due};
            return hWnd ? (id ? id : 1) : id;
        }
    queue->timers.push_back(Timer{hWnd, id, elapse, proc, due});
    return hWnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) {
    std::shared_ptr<MessageQueue> queue;
    if (hWnd) {
        WindowPtr w = FindOrFail(hWnd);
        if (!w) return FALSE;
        queue = w->queue;
    } else {
        queue = ThisThreadQueue();
    }
    std::lock_guard lock(queue->mutex);
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.hWnd == hWnd && t.id == id; });
    if (it == timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // WM_TIMER is never queued, so once the entry is gone no late message from this timer can be
    // retrieved.
    timers.erase(it);
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // Only the system's own cursors are known: no instance, and an integer id in place of a name.
    if (!instance && IS_INTRESOURCE(name)) {
        switch (reinterpret_cast<UINT_PTR>(name)) {
            case 32512:
                return reinterpret_cast<HCURSOR>(&arrowCursor);
            case 32513:
                return reinterpret_cast<HCURSOR>(&ibeamCursor);
            case 32514:
                return reinterpret_cast<HCURSOR>(&waitCursor);
            case 32649:
                return reinterpret_cast<HCURSOR>(&handCursor);
            default:
                break;
        }
    }
    // The program carries no cursor resources.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        std::lock_guard lock(cursorMutex);
        old = currentCursor;
        currentCursor = cursor;
    }
    // Must come after the block above, since ApplyCursor locks the same mutex, which is not
    // recursive.
    ApplyCursor();
    return old;
}

int ShowCursor(BOOL show) {
    int count;
    {
        std::lock_guard lock(cursorMutex);
        // Calls add up: after two hides from 0 the count is -2, and it takes two shows to bring
        // the pointer back.
        count = showCount += show ? 1 : -1;
    }
    ApplyCursor();
    return count;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    static StockIcon application{nullptr, 32512};
    static std::mutex iconMutex;
    // A deque, because the handles are addresses of its elements and push_back leaves those in
    // place; a vector could move them.
    static std::deque<StockIcon> loaded;
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!instance && name == IDI_APPLICATION) return reinterpret_cast<HICON>(&application);
    // Icons of the program's resources: the handle names the icon group, which windows keep
    // with their class.
    if (!IS_INTRESOURCE(name) || !FindResourceW(instance, name, RT_GROUP_ICON)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(iconMutex);
    UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
    // Loading the same icon again returns the same handle, so the list grows only with distinct
    // icons.
    for (StockIcon& icon : loaded)
        if (icon.instance == instance && icon.id == id) return reinterpret_cast<HICON>(&icon);
    loaded.push_back(StockIcon{instance, id});
    return reinterpret_cast<HICON>(&loaded.back());
}
