// The fixture of the tests that act as a user at the X server (run under xvfb-run): the
// display and its screen's size, keys pressed and the pointer moved and clicked through XTest.
// Include it last: Xlib defines macros (None, Bool) that other headers use as names.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/win32/window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace test_support {

class XScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { XInitThreads(); }

    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "run under xvfb-run";
        int major, minor, event, error;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
        width = DisplayWidth(display, DefaultScreen(display));
        height = DisplayHeight(display, DefaultScreen(display));
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        display = nullptr;
    }

    void PressKey(KeySym key) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
    }
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XFlush(display);
    }
    // A left click in the middle of the rectangle.
    void ClickAt(const RECT& r) {
        MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }

    Display* display = nullptr;
    int width = 0, height = 0;
};

}  // namespace test_support
