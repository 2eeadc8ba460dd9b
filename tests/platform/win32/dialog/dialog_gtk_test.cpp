// A template dialog shown as a real GTK window on an X server (run under xvfb-run): it is
// seen on a screenshot of the root window, and a pointer click on its Cancel button, made
// through the XTest extension from another thread, closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "platform/win32/dialog.h"
#include "tests/platform/win32/dialog/dialog_templates.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include "tests/support/x_screen_fixture.h"

using namespace std::chrono_literals;

namespace {

constexpr WPARAM GiveUp = 999;

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
    bool Same(const Shot& o, int x, int y) const {
        return std::equal(At(x, y), At(x, y) + 3, o.At(x, y));
    }
};

Shot TakeShot(int width, int height, const char* png = nullptr) {
    Shot s{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::string command = "xwd -root -silent | convert xwd:- -depth 8 rgb:-";
    if (png)
        command = std::string(
                      "xwd -root -silent | tee shot.xwd | convert xwd:- -depth 8 rgb:- && convert "
                      "shot.xwd ") +
                  png;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    std::size_t got = std::fread(s.rgb.data(), 1, s.rgb.size(), pipe);
    pclose(pipe);
    if (got != s.rgb.size()) return {};
    return s;
}

int CountIn(const Shot& s, const RECT& r, auto&& test) {
    int n = 0;
    for (int y = std::max<LONG>(0, r.top); y < std::min<LONG>(s.height, r.bottom); ++y) {
        for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(s.width, r.right); ++x)
            n += test(x, y) ? 1 : 0;
    }
    return n;
}

RECT ScreenRect(HWND hWnd) {
    RECT r;
    GetWindowRect(hWnd, &r);
    return r;
}

// What the test dialogs do past their set-up: OK and Cancel end them with their ids, the
// watch's give-up with -2.
INT_PTR Ended(HWND dialog, UINT msg, WPARAM wParam) {
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    if (LOWORD(wParam) == GiveUp) EndDialog(dialog, -2);
    return TRUE;
}

// Two monitors' tabs on the tab control 2000.
void AddMonitorTabs(HWND dialog) {
    for (WString title : {WString(u"Monitor 1"), WString(u"Monitor 2")}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = title.data();
        SendDlgItemMessageW(dialog, 2000, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
}

INT_PTR SoundProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_INITDIALOG) return Ended(dialog, msg, wParam);
    SendDlgItemMessageW(dialog, 1021, TBM_SETTICFREQ, 10, 0);
    SendDlgItemMessageW(dialog, 1021, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
    SendDlgItemMessageW(dialog, 1021, TBM_SETPOS, TRUE, 30);
    CheckDlgButton(dialog, 1022, BST_CHECKED);
    return TRUE;
}

// The screen around one modal dialog, seen from another thread as a user would see it.
struct Watch {
    HWND dialog = nullptr;
    RECT client{};
    struct Seen {
        int id;
        RECT rect;  // on the screen
        WString text;
        bool visible;
    };
    std::vector<Seen> seen;        // every control
    std::map<int, RECT> controls;  // screen rectangles by control id
    Shot before, during, after;
};

class GtkDialog : public test_support::XScreenTest {
protected:
    void SetUp() override {
        XScreenTest::SetUp();
        if (HasFatalFailure()) return;
        dialog_test::InstallTemplates();
    }
    void TearDown() override {
        platform::dialog::SetShownHookForTesting(nullptr);
        XScreenTest::TearDown();
    }

    int Changed(const Shot& a, const Shot& b, const RECT& r) {
        return CountIn(a, r, [&](int x, int y) { return !a.Same(b, x, y); });
    }

    // Runs dialog `id`; once it is drawn and still, `act` runs on a second thread with what is
    // on the screen. When the dialog has not ended 10 s later it is ended with -2.
    INT_PTR Run(int id, DLGPROC proc, const char* png, std::function<void(Watch&)> act) {
        watch = Watch();
        watch.before = TakeShot(width, height);
        EXPECT_FALSE(watch.before.rgb.empty());
        std::promise<void> shown;
        platform::dialog::SetShownHookForTesting([&](HWND dialog) {
            watch.dialog = dialog;
            POINT origin{0, 0};
            ClientToScreen(dialog, &origin);
            GetClientRect(dialog, &watch.client);
            watch.client = {origin.x, origin.y, origin.x + watch.client.right,
                            origin.y + watch.client.bottom};
            for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                watch.controls[GetDlgCtrlID(c)] = ScreenRect(c);
                WCHAR text[256];
                GetWindowTextW(c, text, 256);
                watch.seen.push_back(
                    {GetDlgCtrlID(c), ScreenRect(c), text, IsWindowVisible(c) != FALSE});
            }
            shown.set_value();
        });
        std::atomic<bool> returned{false};
        std::thread user([&] {
            if (shown.get_future().wait_for(20s) != std::future_status::ready) return;
            for (int i = 0; i < 100; ++i) {
                Shot s = TakeShot(width, height, png);
                bool drawn = !s.rgb.empty() && Changed(s, watch.before, watch.client) > 0;
                bool still = drawn && !watch.during.rgb.empty() &&
                             Changed(s, watch.during, watch.client) == 0;
                watch.during = std::move(s);
                if (still) break;
                std::this_thread::sleep_for(100ms);
            }
            act(watch);
            for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(100ms);
            if (!returned) PostMessageW(watch.dialog, WM_COMMAND, GiveUp, 0);
        });
        INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), nullptr, proc, 0);
        returned = true;
        user.join();
        // Closed: the screen becomes what it was.
        for (int i = 0; i < 50; ++i) {
            watch.after = TakeShot(width, height);
            if (Changed(watch.after, watch.before, watch.client) == 0) break;
            std::this_thread::sleep_for(100ms);
        }
        return result;
    }

    // Pixels dark enough to be text.
    int DarkIn(const Shot& s, const RECT& r) {
        return CountIn(s, r, [&](int x, int y) {
            return std::max({s.At(x, y)[0], s.At(x, y)[1], s.At(x, y)[2]}) < 110;
        });
    }

    Watch watch;
};

TEST_F(GtkDialog, OpensAsAWindowAndClosesOnItsCancelButton) {
    INT_PTR result =
        Run(2214, SoundProc, "sound-dialog.png", [&](Watch& w) { ClickAt(w.controls[IDCANCEL]); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IsWindow(watch.dialog));
    const Shot& s = watch.during;
    ASSERT_FALSE(s.rgb.empty());

    // On screen: the dialog's light background where the desktop was, dark text on the
    // buttons, and the trackbar drawn.
    POINT probe{watch.client.left + 3, watch.client.top + 3};
    const std::uint8_t* bg = s.At(probe.x, probe.y);
    EXPECT_FALSE(s.Same(watch.before, probe.x, probe.y));
    EXPECT_GT(std::min({bg[0], bg[1], bg[2]}), 180)
        << int(bg[0]) << "," << int(bg[1]) << "," << int(bg[2]);
    EXPECT_GT(DarkIn(s, watch.controls[IDCANCEL]), 10);
    EXPECT_GT(DarkIn(s, watch.controls[IDOK]), 5);
    EXPECT_GT(CountIn(s, watch.controls[1021],
                      [&](int x, int y) { return !std::equal(bg, bg + 3, s.At(x, y)); }),
              30);
    int area = (watch.client.right - watch.client.left) * (watch.client.bottom - watch.client.top);
    EXPECT_GT(Changed(s, watch.before, watch.client), area / 2);
    EXPECT_EQ(Changed(watch.after, watch.before, watch.client), 0);
}

INT_PTR MonitorsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_INITDIALOG) return Ended(dialog, msg, wParam);
    AddMonitorTabs(dialog);
    SetDlgItemTextW(dialog, 2002, u"Simulated Adapter");
    CheckRadioButton(dialog, 2007, 2008, 2007);
    return TRUE;
}

TEST_F(GtkDialog, ControlsLieOverTheTabControlAndEscapeCancels) {
    INT_PTR result =
        Run(201, MonitorsProc, "monitors-dialog.png", [&](Watch&) { PressKey(XK_Escape); });
    EXPECT_EQ(result, IDCANCEL);
    const Shot& s = watch.during;
    ASSERT_FALSE(s.rgb.empty());
    // The tab control is listed last and drawn first: the texts on it show.
    for (int id : {2002, 2005, 2007, 2010, 2015, IDOK})
        EXPECT_GT(DarkIn(s, watch.controls[id]), 5) << id;
    // Hidden labels are not drawn: the place of 2016 shows no text.
    EXPECT_EQ(DarkIn(s, watch.controls[2016]), 0);
}

INT_PTR PlainProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
    if (LOWORD(wParam) == GiveUp) EndDialog(dialog, -2);
    return TRUE;
}

TEST_F(GtkDialog, EveryTemplateFitsAndShowsTheTextsOfItsControls) {
    for (int id : {106, 200, 201, 2214}) {
        SCOPED_TRACE(id);
        std::string png = "dialog-" + std::to_string(id) + ".png";
        EXPECT_EQ(Run(id, PlainProc, png.c_str(), [&](Watch&) { PressKey(XK_Escape); }), IDCANCEL);
        ASSERT_FALSE(watch.during.rgb.empty());
        // The window is no larger than its client area: a drop-down list takes the room of its
        // closed height, not of its open list, so nothing of the dialog shows below.
        RECT below{watch.client.left, watch.client.bottom, watch.client.right,
                   watch.client.bottom + 150};
        EXPECT_EQ(Changed(watch.during, watch.before, below), 0);
        for (const Watch::Seen& c : watch.seen) {
            EXPECT_GE(c.rect.left, watch.client.left) << c.id;
            EXPECT_LE(c.rect.right, watch.client.right) << c.id;
            EXPECT_LE(c.rect.bottom, watch.client.bottom) << c.id;
            if (c.visible && !c.text.empty()) {
                EXPECT_GT(DarkIn(watch.during, c.rect), 3)
                    << c.id << " " << platform::Utf16ToUtf8(c.text);
            }
        }
    }
}

TEST_F(GtkDialog, MessageBoxShowsItsTextAndReturnsTheButton) {
    Shot before = TakeShot(width, height);
    Shot during;
    RECT screen{0, 0, width, height};
    std::atomic<bool> returned{false};
    std::thread user([&] {
        // No hook for message boxes: wait until the screen shows something new, then press Return.
        for (int i = 0; i < 100 && !returned; ++i) {
            during = TakeShot(width, height, "message-box.png");
            if (Changed(during, before, screen) > 1000) break;
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(300ms);
        PressKey(XK_Return);
    });
    int answer =
        MessageBoxW(nullptr, u"The scene could not be loaded.", u"Lumen Reel", MB_ICONERROR);
    returned = true;
    user.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_GT(Changed(during, before, screen), 1000);
    EXPECT_GT(CountIn(during, screen,
                      [&](int x, int y) {
                          return !during.Same(before, x, y) &&
                                 std::max({during.At(x, y)[0], during.At(x, y)[1],
                                           during.At(x, y)[2]}) < 110;
                      }),
              50);
}

std::vector<std::string> notes;

// Logs what the controls tell the dialog, as the player's procedures read it.
INT_PTR LoggingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_INITDIALOG:
            if (GetDlgItem(dialog, 1023)) {
                for (const char16_t* item : {u"Stretch", u"Fit", u"Fill"}) {
                    SendDlgItemMessageW(dialog, 1023, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(item));
                }
                SendDlgItemMessageW(dialog, 1023, CB_SETCURSEL, 0, 0);
            }
            if (GetDlgItem(dialog, 2000)) AddMonitorTabs(dialog);
            if (GetDlgItem(dialog, 1021)) {
                SendDlgItemMessageW(dialog, 1021, TBM_SETTICFREQ, 10, 0);
                SendDlgItemMessageW(dialog, 1021, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
            }
            return TRUE;
        case WM_VSCROLL:
            if (LOWORD(wParam) == TB_THUMBPOSITION) {
                notes.push_back(
                    "trackbar " +
                    std::to_string(SendDlgItemMessageW(dialog, 1021, TBM_GETPOS, 0, 0) > 50));
            }
            return TRUE;
        case WM_NOTIFY:
            if (reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE) {
                notes.push_back("tab " + std::to_string(SendDlgItemMessageW(dialog, 2000,
                                                                            TCM_GETCURSEL, 0, 0)));
            }
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
            } else if (LOWORD(wParam) == GiveUp) {
                EndDialog(dialog, -2);
            } else if (LOWORD(wParam) == 1023 && HIWORD(wParam) == CBN_SELCHANGE) {
                notes.push_back("combo " + std::to_string(SendDlgItemMessageW(dialog, 1023,
                                                                              CB_GETCURSEL, 0, 0)));
            } else if (HIWORD(wParam) == BN_CLICKED) {
                notes.push_back("clicked " + std::to_string(LOWORD(wParam)) + " " +
                                std::to_string(IsDlgButtonChecked(dialog, LOWORD(wParam))));
            }
            return TRUE;
    }
    return FALSE;
}

TEST_F(GtkDialog, PointerInputReachesTheDialogProcedure) {
    notes.clear();
    // The trackbar: a click low in its trough moves the thumb there; the check box toggles.
    Run(2214, LoggingProc, nullptr, [&](Watch& w) {
        RECT t = w.controls[1021];
        ClickAt(RECT{t.left, t.bottom - 20, t.right, t.bottom - 10});
        ClickAt(w.controls[1022]);
        std::this_thread::sleep_for(200ms);
        PressKey(XK_Escape);
    });
    // The combo box: the wheel over it steps to the next item.
    Run(106, LoggingProc, nullptr, [&](Watch& w) {
        RECT c = w.controls[1023];
        MoveTo((c.left + c.right) / 2, (c.top + c.bottom) / 2);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(display, 5, True, CurrentTime);
        XTestFakeButtonEvent(display, 5, False, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(200ms);
        PressKey(XK_Escape);
    });
    // The tab control: a click on the second tab's title, found as the second run of text
    // along the strip of tabs.
    Run(201, LoggingProc, nullptr, [&](Watch& w) {
        RECT tab = w.controls[2000];
        const Shot& s = w.during;
        std::vector<std::pair<int, int>> runs;
        for (int x = tab.left; x < tab.right; ++x) {
            bool text = false;
            for (int y = tab.top; y < tab.top + 24; ++y) {
                const std::uint8_t* p = s.At(x, y);
                text = text || std::max({p[0], p[1], p[2]}) < 110;
            }
            if (!text) continue;
            if (!runs.empty() && x - runs.back().second <= 12) {
                runs.back().second = x;
            } else {
                runs.push_back({x, x});
            }
        }
        if (runs.size() >= 2) {
            ClickAt(RECT{runs[1].first, tab.top + 4, runs[1].second, tab.top + 20});
        }
        std::this_thread::sleep_for(200ms);
        PressKey(XK_Escape);
    });
    EXPECT_EQ(notes,
              (std::vector<std::string>{"trackbar 1", "clicked 1022 1", "combo 1", "tab 1"}));
}

}  // namespace
