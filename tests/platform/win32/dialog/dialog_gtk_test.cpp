// A template dialog shown as a real GTK window on an X server (run under xvfb-run): it is
// seen on a screenshot of the root window, and a pointer click on its Cancel button, made
// through the XTest extension from another thread, closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "platform/win32/dialog.h"
#include "tests/platform/win32/dialog/dialog_templates.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;

namespace {

constexpr WPARAM GiveUp = 999;

struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
  bool Same(const Shot& o, int x, int y) const { return std::equal(At(x, y), At(x, y) + 3, o.At(x, y)); }
};

Shot TakeShot(int width, int height, const char* png = nullptr) {
  Shot s{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
  std::string command = "xwd -root -silent | convert xwd:- -depth 8 rgb:-";
  if (png) command = std::string("xwd -root -silent | tee shot.xwd | convert xwd:- -depth 8 rgb:- && convert shot.xwd ") + png;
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
    for (int x = std::max<LONG>(0, r.left); x < std::min<LONG>(s.width, r.right); ++x) n += test(x, y) ? 1 : 0;
  }
  return n;
}

RECT ScreenRect(HWND hWnd) {
  RECT r;
  GetWindowRect(hWnd, &r);
  return r;
}

INT_PTR SoundProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, 1021, TBM_SETTICFREQ, 10, 0);
      SendDlgItemMessageW(dialog, 1021, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
      SendDlgItemMessageW(dialog, 1021, TBM_SETPOS, TRUE, 30);
      CheckDlgButton(dialog, 1022, BST_CHECKED);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      if (LOWORD(wParam) == GiveUp) EndDialog(dialog, -2);
      return TRUE;
  }
  return FALSE;
}

struct Layout {
  HWND dialog;
  RECT client, cancel, ok, trackbar;
};

TEST(GtkDialog, OpensAsAWindowAndClosesOnItsCancelButton) {
  ASSERT_TRUE(XInitThreads());
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "run under xvfb-run";
  int major, minor, event, error;
  ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  dialog_test::InstallTemplates();

  Shot before = TakeShot(width, height);
  ASSERT_FALSE(before.rgb.empty());

  std::promise<Layout> shown;
  platform::dialog::SetShownHookForTesting([&](HWND dialog) {
    Layout l{dialog, {}, ScreenRect(GetDlgItem(dialog, IDCANCEL)), ScreenRect(GetDlgItem(dialog, IDOK)),
             ScreenRect(GetDlgItem(dialog, 1021))};
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    GetClientRect(dialog, &l.client);
    l.client = {origin.x, origin.y, origin.x + l.client.right, origin.y + l.client.bottom};
    shown.set_value(l);
  });

  std::atomic<bool> returned{false};
  Shot during, after;
  Layout layout{};
  std::thread user([&] {
    std::future<Layout> f = shown.get_future();
    if (f.wait_for(20s) != std::future_status::ready) return;
    layout = f.get();
    // Wait until GTK has drawn the dialog: its background differs from the screen before.
    POINT probe{layout.client.left + 3, layout.client.top + 3};
    for (int i = 0; i < 100; ++i) {
      during = TakeShot(width, height, "dialog.png");
      if (!during.rgb.empty() && !during.Same(before, probe.x, probe.y) &&
          CountIn(during, layout.cancel, [&](int x, int y) { return !during.Same(before, x, y); }) > 20) {
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    int x = (layout.cancel.left + layout.cancel.right) / 2;
    int y = (layout.cancel.top + layout.cancel.bottom) / 2;
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(100ms);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(50ms);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    for (int i = 0; i < 100 && !returned; ++i) std::this_thread::sleep_for(100ms);
    // The click did not close it: end the dialog another way so that the test can fail.
    if (!returned) PostMessageW(layout.dialog, WM_COMMAND, GiveUp, 0);
  });

  INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(2214), nullptr, SoundProc, 0);
  returned = true;
  user.join();
  platform::dialog::SetShownHookForTesting(nullptr);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(IsWindow(layout.dialog));
  ASSERT_FALSE(during.rgb.empty());

  // On screen: the dialog's light background where the desktop was, dark text on the buttons,
  // and the trackbar drawn.
  const std::uint8_t* bg = during.At(layout.client.left + 3, layout.client.top + 3);
  EXPECT_FALSE(during.Same(before, layout.client.left + 3, layout.client.top + 3));
  EXPECT_GT(std::min({bg[0], bg[1], bg[2]}), 180) << int(bg[0]) << "," << int(bg[1]) << "," << int(bg[2]);
  auto dark = [&](int x, int y) { return std::max({during.At(x, y)[0], during.At(x, y)[1], during.At(x, y)[2]}) < 110; };
  EXPECT_GT(CountIn(during, layout.cancel, dark), 10);
  EXPECT_GT(CountIn(during, layout.ok, dark), 5);
  auto notBackground = [&](int x, int y) { return !std::equal(bg, bg + 3, during.At(x, y)); };
  EXPECT_GT(CountIn(during, layout.trackbar, notBackground), 30);
  int changed = CountIn(during, layout.client, [&](int x, int y) { return !during.Same(before, x, y); });
  int area = (layout.client.right - layout.client.left) * (layout.client.bottom - layout.client.top);
  EXPECT_GT(changed, area / 2);

  // Closed: the screen is as it was.
  for (int i = 0; i < 50; ++i) {
    after = TakeShot(width, height);
    if (CountIn(after, layout.client, [&](int x, int y) { return !after.Same(before, x, y); }) == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(CountIn(after, layout.client, [&](int x, int y) { return !after.Same(before, x, y); }), 0);
  XCloseDisplay(display);
}

}  // namespace
