// Message queue, input translation, timers and window lifetime on simulated windows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/window.h"

using namespace platform::window;

namespace {

// Feeds simulated input, posts, sends, timers and close requests to windows and checks which
// messages arrive, in what order and with which parameters. The recording procedure notes the
// chosen messages in a shared list and then passes them on to DefWindowProcW, whose follow-up
// messages land in the same list. The fixture creates one window, drains the queue and clears the
// list, so a test starts from nothing; tests that create further recorded windows clear it again.
// Where the queue itself is under test, messages are fetched by hand instead of through Pump.
struct Record {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Record> records;
bool recordAll = false;

// Tests compare whole lists and exact counts, so messages outside this choice, such as painting,
// have to stay out of the list.
bool Interesting(UINT m) {
    switch (m) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_SETCURSOR:
        case WM_SYSCOMMAND:
        case WM_CLOSE:
        case WM_DESTROY:
        case WM_NCDESTROY:
        case WM_ACTIVATEAPP:
        case WM_POWERBROADCAST:
        case WM_TIMER:
        case WM_USER:
        case WM_APP:
        case WM_SIZE:
            return true;
        default:
            return recordAll;
    }
}

LRESULT RecordingProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    // Recorded before the default handling, because that may send further messages from inside the
    // call; recording afterwards would list them in reverse.
    if (Interesting(m)) records.push_back({hwnd, m, w, l});
    return DefWindowProcW(hwnd, m, w, l);
}

LRESULT ThrowingProc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    // Just this one message throws, so the window can still be created and destroyed normally.
    if (m == WM_APP) throw std::runtime_error("broken handler");
    return DefWindowProcW(hwnd, m, w, l);
}

void RegisterOnce(const char16_t* name, WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);  // a second registration fails with ERROR_CLASS_ALREADY_EXISTS
}

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Posts the WM_CHAR that belongs to a key press. It goes through the queue, so it is
        // recorded after its WM_KEYDOWN.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterOnce(u"Recorder", RecordingProc);
        window = CreateWindowExW(WS_EX_TOPMOST, u"Recorder", u"saver", WS_POPUP | WS_VISIBLE, 0, 0,
                                 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        Pump();
        records.clear();
    }
    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        // The queue belongs to the thread and outlives the window, so leftovers would reach the
        // next test.
        Pump();
        records.clear();
    }
    HWND window = nullptr;
};

TEST_F(Messages, InjectedInputArrivesInOrderWithItsParameters) {
    InjectMouseMove(window, 10, 20);
    InjectKey(window, 'A', true);
    InjectMouseButton(window, 0, true, 5, 6);
    InjectKey(window, 'A', false);
    InjectMouseButton(window, 1, true, 7, 8);
    InjectMouseButton(window, 2, true, 9, 10);
    InjectKey(window, VK_ESCAPE, true);
    Pump();

    // The low word holds the repeat count 1 and bits 16 to 23 the scan code 0x1E, together
    // 0x001E0001.
    const LPARAM keyDownA = LPARAM(1 | (0x1E << 16));
    // A release also sets bit 30, the key was down, and bit 31, it is going up: 0xC01E0001. The
    // cast to LONG extends the sign when LPARAM has 64 bits.
    const LPARAM keyUpA = LPARAM(LONG(1u | (0x1Eu << 16) | (1u << 30) | (1u << 31)));
    // Each mouse message is preceded by a WM_SETCURSOR that carries the hit-test code in its low
    // word and the mouse message in its high word. No button is released, so the masks add up: the
    // right press also reports the left button, and the middle press reports all three. Without
    // Shift, the key A gives a small 'a'.
    const std::vector<Record> expected = {
        {window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
        {window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)},
        {window, WM_KEYDOWN, 'A', keyDownA},
        {window, WM_CHAR, 'a', keyDownA},
        {window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
        {window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)},
        {window, WM_KEYUP, 'A', keyUpA},
        {window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_RBUTTONDOWN)},
        {window, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(7, 8)},
        {window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(HTCLIENT, WM_MBUTTONDOWN)},
        {window, WM_MBUTTONDOWN, MK_LBUTTON | MK_RBUTTON | MK_MBUTTON, MAKELPARAM(9, 10)},
        {window, WM_KEYDOWN, VK_ESCAPE, LPARAM(1 | (0x01 << 16))},
        {window, WM_CHAR, 0x1B, LPARAM(1 | (0x01 << 16))},
    };
    // Stops the test on a different count, since the loop below indexes both lists.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].message, expected[i].message) << i;
        EXPECT_EQ(records[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(records[i].lParam, expected[i].lParam) << i;
    }
}

TEST_F(Messages, RepeatedKeySetsThePreviousStateBitAndShiftChangesTheCharacter) {
    InjectKey(window, VK_SHIFT, true);
    InjectKey(window, 'Q', true);
    InjectKey(window, 'Q', true);  // auto-repeat
    InjectKey(window, '1', true);
    Pump();
    std::vector<Record> keys, chars;
    for (const Record& r : records)
        (r.message == WM_KEYDOWN ? keys : r.message == WM_CHAR ? chars : keys).push_back(r);
    // Shift itself gives no character, so the four presses make three: Q, Q and the shifted 1.
    // Among the keys, entry 0 is Shift, entry 1 the first Q and entry 2 its repeat.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wParam, WPARAM('Q'));
    EXPECT_EQ(chars[2].wParam, WPARAM('!'));
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[1].lParam & (1 << 30), 0);  // first press of Q
    EXPECT_NE(keys[2].lParam & (1 << 30), 0);  // repeat: the key was down before
}

TEST_F(Messages, AltF4AndTheCloseButtonCloseThroughTheSystemCommand) {
    // VK_F1 + 3 is F4, and the last argument says that Alt is held.
    InjectKey(window, VK_F1 + 3, true, true);
    Pump();
    std::vector<UINT> seen;
    for (const Record& r : records) seen.push_back(r.message);
    // One key press sets off the whole chain: DefWindowProcW answers the system key with SC_CLOSE,
    // that with WM_CLOSE, and that by destroying the window.
    const std::vector<UINT> expected = {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY,
                                        WM_NCDESTROY};
    EXPECT_EQ(seen, expected);
    EXPECT_NE(records[0].lParam & (1 << 29), 0);  // Alt was held
    EXPECT_EQ(records[1].wParam, SC_CLOSE);
    EXPECT_FALSE(IsWindow(window));

    // Kept in the fixture's member, so that teardown removes it if the close request fails to.
    window = CreateWindowExW(0, u"Recorder", u"test", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 50, 50,
                             200, 100, nullptr, nullptr, nullptr, nullptr);
    records.clear();
    InjectCloseRequest(window);
    Pump();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(records[0].wParam, SC_CLOSE);
    EXPECT_EQ(records[1].message, WM_CLOSE);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Messages, ActivationAndSuspendReachEveryTopLevelWindow) {
    HWND second = CreateWindowExW(0, u"Recorder", u"second", WS_POPUP | WS_VISIBLE, 640, 0, 640,
                                  480, window, nullptr, nullptr, nullptr);
    Pump();
    records.clear();
    InjectActivation(true);
    InjectActivation(true);  // no change, no message
    InjectActivation(false);
    InjectSuspend();
    Pump();
    // Three changes, on, off and suspend, reach two windows each, so the records come in pairs
    // starting at 0, 2 and 4. An owned pop-up still counts as a top-level window.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(records[0].wParam, WPARAM(TRUE));
    EXPECT_EQ(records[2].message, WM_ACTIVATEAPP);
    EXPECT_EQ(records[2].wParam, WPARAM(FALSE));
    EXPECT_EQ(records[4].message, WM_POWERBROADCAST);
    EXPECT_EQ(records[4].wParam, PBT_APMSUSPEND);
    EXPECT_NE(records[4].hwnd, records[5].hwnd);
    EXPECT_EQ(GetParent(second), window);  // the owner of a pop-up
    DestroyWindow(second);
}

TEST_F(Messages, PostsFromAnotherThreadArriveInOrder) {
    constexpr int Count = 200;
    std::atomic<bool> invalidPostFailed{false};
    std::thread poster([&] {
        for (int i = 0; i < Count; ++i) PostMessageW(window, WM_APP, WPARAM(i), LPARAM(-i));
        invalidPostFailed = !PostMessageW(reinterpret_cast<HWND>(0x40000001), WM_APP, 0, 0);
    });
    int next = 0;
    MSG msg;
    // GetMessageW returns 0 for quit and -1 for an error, so only a positive result means a
    // message to look at.
    while (next < Count && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message != WM_APP) {
            DispatchMessageW(&msg);
            continue;
        }
        EXPECT_EQ(msg.hwnd, window);
        EXPECT_EQ(msg.wParam, WPARAM(next));
        EXPECT_EQ(msg.lParam, LPARAM(-next));
        ++next;
    }
    // The post to the invalid handle follows the last counted one, so its result may be read only
    // after the join.
    poster.join();
    EXPECT_EQ(next, Count);
    EXPECT_TRUE(invalidPostFailed);
}

TEST_F(Messages, SendFromAnotherThreadIsAnsweredByTheOwner) {
    std::atomic<LRESULT> answer{0};
    // The sender blocks until the window's own thread has run the procedure, so this thread has to
    // keep pumping; joining first would wait for ever.
    std::thread sender([&] { answer = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0); });
    // Zero means no answer yet, which works because the title has five characters.
    while (answer == 0) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_EQ(answer, 5);  // "saver"
}

TEST_F(Messages, TimersFireInDueOrderAndStopWhenKilled) {
    EXPECT_EQ(SetTimer(window, 2, 150, nullptr), 2u);
    EXPECT_EQ(SetTimer(window, 1, 20, nullptr), 1u);
    MSG msg;
    std::vector<WPARAM> fired;
    // The 20 ms timer is due at about 20 and 40 ms, long before the other at 150 ms, so both first
    // entries are timer 1.
    while (fired.size() < 2 && GetMessageW(&msg, nullptr, 0, 0) > 0)
        if (msg.message == WM_TIMER) fired.push_back(msg.wParam);
    EXPECT_EQ(fired,
              (std::vector<WPARAM>{1, 1}));  // the short timer fires again before the long one
    EXPECT_TRUE(KillTimer(window, 1));
    // The timer is already gone, so the second attempt reports failure.
    EXPECT_FALSE(KillTimer(window, 1));
    while (GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != WM_TIMER) {
    }
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_TRUE(KillTimer(window, 2));

    static int callbacks = 0;
    // Without a window the requested id is not used; the returned one is needed to stop the timer.
    // DispatchMessageW calls the callback, so the loop below has to dispatch.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR, DWORD) { ++callbacks; });
    EXPECT_NE(id, 0u);
    while (callbacks == 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(Messages, PreviewWaitPatternEndsOnTheTimer) {
    // WM_USER starts a 30 ms timer; the wait pumps the window's messages until WM_TIMER.
    static HWND waiting = nullptr;
    static bool timerSeen = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER) SetTimer(h, 1, 30, nullptr);
        if (m == WM_TIMER) {
            timerSeen = true;
            // Timers repeat until killed, so the handler stops its own after the first tick.
            KillTimer(h, 1);
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"PreviewWait";
    RegisterClassW(&wc);
    waiting = CreateWindowExW(0, u"PreviewWait", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    PostMessageW(waiting, WM_USER, 0, 0);
    MSG msg;
    while (!timerSeen) {
        // The filter leaves messages of other windows in the queue. Quit and errors both fail
        // here, which keeps the loop from running on without its timer.
        ASSERT_GT(GetMessageW(&msg, waiting, 0, 0), 0);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(waiting);
    // A filter window that no longer exists is a failure, not an endless wait.
    EXPECT_EQ(GetMessageW(&msg, waiting, 0, 0), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Messages, QuitComesAfterPostedMessagesAndEndsGetMessage) {
    PostMessageW(window, WM_APP, 7, 0);
    // Quit waits until the posted messages are taken, so WM_APP is fetched first.
    PostQuitMessage(3);
    MSG msg;
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_APP);
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    // The result 0 ends a message loop, and wParam carries the exit code 3. Fetching it uses it
    // up; a quit left behind would end the loops of later tests.
    EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Messages, AThrowingWindowProcedureAnswersOne) {
    RegisterOnce(u"Thrower", ThrowingProc);
    HWND h = CreateWindowExW(0, u"Thrower", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(h);
    MSG msg{h, WM_APP, 0, 0, 0, {}};
    // The exception does not leave the call, whether the message is dispatched or sent: the answer
    // is 1 and the window lives on.
    EXPECT_EQ(DispatchMessageW(&msg), 1);
    EXPECT_EQ(SendMessageW(h, WM_APP, 0, 0), 1);
    EXPECT_TRUE(IsWindow(h));
    DestroyWindow(h);
}

TEST_F(Messages, DestroyingAParentDestroysItsChildrenAfterItsOwnDestroyMessage) {
    // For a child window the menu argument carries its control id, here 1028, which GetDlgItem and
    // GetDlgCtrlID find again.
    HWND child = CreateWindowExW(0, u"Recorder", u"child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                 window, reinterpret_cast<HMENU>(1028), nullptr, nullptr);
    ASSERT_TRUE(child);
    EXPECT_EQ(GetDlgItem(window, 1028), child);
    EXPECT_EQ(GetDlgCtrlID(child), 1028);
    EXPECT_EQ(GetDlgItem(window, 1029), nullptr);
    records.clear();
    DestroyWindow(window);
    std::vector<std::pair<HWND, UINT>> seen;
    for (const Record& r : records) seen.emplace_back(r.hwnd, r.message);
    // WM_DESTROY goes from the parent down, WM_NCDESTROY from the child up, so the parent's last
    // message comes once its child is gone. No pump is needed, because these messages are sent
    // directly.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {window, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {window, WM_NCDESTROY}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(IsWindow(child));
    MSG msg;
    EXPECT_FALSE(PostMessageW(window, WM_APP, 0, 0));
    EXPECT_EQ(DispatchMessageW(&(msg = MSG{window, WM_APP, 0, 0, 0, {}})), 0);
}

TEST_F(Messages, CreationFailsCleanlyForUnknownClassesAndParents) {
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
    // A child style without a parent is refused with an error of its own, although the class
    // exists.
    EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));
    // A foreign id that names no window is refused before the window procedure sees anything.
    records.clear();
    EXPECT_EQ(CreateWindowExW(0, u"Recorder", u"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1,
                              reinterpret_cast<HWND>(4567), nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(4567)));
    EXPECT_TRUE(records.empty());
}

TEST_F(Messages, CursorFollowsSetCursorAndTheClassCursor) {
    EXPECT_TRUE(IsCursorShown());
    InjectMouseMove(window, 1, 1);
    Pump();
    EXPECT_TRUE(IsCursorShown());  // DefWindowProcW set the class's arrow
    // SetCursor returns the cursor it replaces, which shows that the mouse move had set the
    // class's arrow. A null cursor hides the pointer.
    EXPECT_EQ(SetCursor(nullptr), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_FALSE(IsCursorShown());
    // Returns the new display count, 0 - 1 = -1. The pointer shows only with a cursor set and a
    // count of at least 0, so setting the arrow again is not enough until ShowCursor(TRUE) brings
    // the count back to 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_FALSE(IsCursorShown());  // the display count is below zero
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_TRUE(IsCursorShown());
    // The stock cursors are distinct handles; a stock id we do not carry gives none.
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    EXPECT_NE(hand, LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SetCursor(hand), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(SetCursor(LoadCursorW(nullptr, IDC_ARROW)), hand);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32650)), nullptr);
}

}  // namespace
