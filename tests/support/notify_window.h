// A headless window whose queue the test thread reads: the notifications a graph or the music
// posts to it are waited for as a caller's message loop would take them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/window.h"

namespace test_support {

struct NotifyWindow {
    NotifyWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TestNotify";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, u"TestNotify", u"notify", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
    }
    ~NotifyWindow() { DestroyWindow(hwnd); }
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    // Takes messages until `message` arrives for the window (true, its lParam in `lParam` when
    // asked) or the time is up; the others are dispatched.
    bool WaitFor(UINT message, LPARAM* lParam = nullptr, int seconds = 10) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        MSG msg;
        while (std::chrono::steady_clock::now() < deadline) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == message && msg.hwnd == hwnd) {
                    if (lParam) *lParam = msg.lParam;
                    return true;
                }
                DispatchMessageW(&msg);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    HWND hwnd = nullptr;
};

}  // namespace test_support
