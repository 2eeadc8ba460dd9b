// Painting the error box: update regions, WM_PAINT, brushes, clip exclusion and text, checked
// in the client pixels of a simulated window.
#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

using namespace platform::window;

namespace {

// The box is 300 by 150 pixels and lies wholly inside the 400 by 220 client area that SetUp
// creates, with 60 pixels free to its right and 40 below. The tests derive their sample points
// from it, so moving it too close to an edge breaks the checks on the black surround.
RECT box{40, 30, 340, 180};
const char16_t* boxText = u"There was an unspecified problem with this screen saver.";
int paints = 0, erases = 0;
int measuredHeight = 0;

// Drawing order matters here: the white fill goes first, then the frame and text on top of it, and
// the black surround last, once the box has been cut out of the clip region.
LRESULT BoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_ERASEBKGND:
            ++erases;
            // Nonzero claims the background is already erased. The message never reaches
            // DefWindowProcW, so the white class brush is not painted.
            return 1;
        case WM_PAINT: {
            ++paints;
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            // A system colour index plus one, cast to a brush handle, is the Win32 way to name a
            // system colour without creating a brush, so nothing has to be deleted.
            FillRect(dc, &box, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
            FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            RECT measure = box;
            // DT_CALCRECT only measures: it draws nothing, returns the height and rewrites the
            // rectangle, hence the separate copy of the box.
            measuredHeight =
                DrawTextW(dc, boxText, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
            RECT text = box;
            // Splits the spare height evenly. With a measured height of 28 the top is (30 + 180 -
            // 28) / 2 = 91, leaving 61 pixels above and 61 below the text.
            text.top = (box.top + box.bottom - measuredHeight) / 2;
            DrawTextW(dc, boxText, -1, &text, DT_WORDBREAK | DT_CENTER);
            // From here on the box is protected, so the fill of the whole client area below
            // blackens only what surrounds it.
            ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
            RECT client;
            GetClientRect(h, &client);
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            EndPaint(h, &ps);
            return 0;
        }
    }
    return DefWindowProcW(h, m, w, l);
}

class Painting : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = u"ErrorBox";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, u"ErrorBox", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 220,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        // The counters outlive a single test, so they restart here, after creation, and each test
        // counts only its own messages.
        paints = erases = 0;
    }
    void TearDown() override { DestroyWindow(window); }
    // Takes a fresh copy of the client pixels on each call, stored row by row: in a 400-pixel-wide
    // window, (10, 20) is index 20 * 400 + 10 = 8010. The point must lie inside the client area.
    std::uint32_t Pixel(int x, int y) {
        std::vector<std::uint32_t> pixels;
        int w, h;
        EXPECT_TRUE(ReadClientPixels(window, &pixels, &w, &h));
        return pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
    // Counts pixels whose low byte is below 0x80, which is enough to tell black ink from white
    // paper. Right and bottom are exclusive, as in any RECT.
    int DarkPixelsIn(const RECT& r) {
        std::vector<std::uint32_t> pixels;
        int w, h;
        ReadClientPixels(window, &pixels, &w, &h);
        int dark = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                dark += (pixels[std::size_t(y) * w + x] & 0xFF) < 0x80;
        return dark;
    }
    HWND window = nullptr;
};

TEST_F(Painting, ShowingAWindowQueuesOnePaintWithErase) {
    MSG msg;
    // Removing WM_PAINT does not validate the window; the message must be dispatched so that
    // BoxProc calls BeginPaint.
    ASSERT_TRUE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    DispatchMessageW(&msg);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(erases, 1);
    EXPECT_FALSE(PeekMessageW(&msg, window, 0, 0, PM_REMOVE));  // validated by BeginPaint
    // Invalidating without erase and updating paints at once, with no erase message.
    RECT part{0, 0, 10, 10};
    InvalidateRect(window, &part, FALSE);
    UpdateWindow(window);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(erases, 1);
    UpdateWindow(window);  // nothing left to paint
    EXPECT_EQ(paints, 2);
}

TEST_F(Painting, TheErrorBoxIsFilledFramedTextedAndSurroundedByBlack) {
    UpdateWindow(window);
    ASSERT_EQ(paints, 1);
    EXPECT_EQ(Pixel(box.left, box.top), 0x000000u);  // frame
    EXPECT_EQ(Pixel(box.right - 1, box.bottom - 1), 0x000000u);
    EXPECT_EQ(Pixel(box.left + 3, box.top + 3), 0xFFFFFFu);  // window colour inside
    EXPECT_EQ(Pixel(5, 5), 0x000000u);                       // black around, the box excluded
    EXPECT_EQ(Pixel(box.right + 5, box.bottom + 5), 0x000000u);

    // The text is wrapped onto two or more lines of the 300-pixel box and centred vertically.
    ASSERT_GE(measuredHeight, 2 * 14);
    LONG textTop = (box.top + box.bottom - measuredHeight) / 2;
    // The one-pixel inset keeps the black frame out of the count.
    EXPECT_GT(DarkPixelsIn({box.left + 1, textTop, box.right - 1, textTop + measuredHeight}), 200);
    EXPECT_EQ(DarkPixelsIn({box.left + 1, box.top + 1, box.right - 1, textTop - 1}), 0);
    EXPECT_EQ(
        DarkPixelsIn({box.left + 1, textTop + measuredHeight + 1, box.right - 1, box.bottom - 1}),
        0);
    // Centred: the ink is balanced left and right of the centre line.
    LONG centre = (box.left + box.right) / 2;
    int left = DarkPixelsIn({box.left + 1, textTop, centre, textTop + measuredHeight});
    int right = DarkPixelsIn({centre, textTop, box.right - 1, textTop + measuredHeight});
    // Glyphs differ in shape, so some imbalance is allowed: with 400 dark pixels in all, the
    // halves must differ by less than 100.
    EXPECT_LT(std::abs(left - right), (left + right) / 4);
}

TEST_F(Painting, MeasuringWrapsAtBlanksAndKeepsLongWordsWhole) {
    PAINTSTRUCT ps;
    InvalidateRect(window, nullptr, FALSE);
    HDC dc = BeginPaint(window, &ps);
    RECT wide{0, 0, 1000, 0}, narrow{0, 0, 60, 0}, single{0, 0, 1000, 0};
    int one = DrawTextW(dc, u"alpha beta gamma", -1, &wide, DT_CALCRECT | DT_WORDBREAK);
    int several = DrawTextW(dc, u"alpha beta gamma", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
    // Without DT_WORDBREAK only explicit breaks count, and the pair \r\n is one break, so this
    // text has three lines.
    int lines = DrawTextW(dc, u"a\r\nb\nc", -1, &single, DT_CALCRECT);
    RECT tiny{0, 0, 5, 0};
    int word = DrawTextW(dc, u"unbreakable", -1, &tiny, DT_CALCRECT | DT_WORDBREAK);
    EndPaint(window, &ps);
    EXPECT_GT(one, 0);
    EXPECT_EQ(several, 3 * one);
    EXPECT_EQ(lines, 3 * one);
    EXPECT_EQ(word, one);
    EXPECT_GT(tiny.right, 5);  // the word is wider than the rectangle
    EXPECT_LE(narrow.right, 60);
    EXPECT_GT(wide.right, narrow.right);
}

TEST_F(Painting, ClipExclusionSplitsTheRegion) {
    PAINTSTRUCT ps;
    InvalidateRect(window, nullptr, FALSE);
    HDC dc = BeginPaint(window, &ps);
    EXPECT_EQ(ExcludeClipRect(dc, 500, 500, 600, 600), SIMPLEREGION);  // outside: unchanged
    EXPECT_EQ(ExcludeClipRect(dc, 10, 10, 20, 20), COMPLEXREGION);
    EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 400, 220), NULLREGION);
    RECT all{0, 0, 400, 220};
    EXPECT_TRUE(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_FALSE(FillRect(dc, &all, reinterpret_cast<HBRUSH>(0x12345678)));
    EndPaint(window, &ps);
    EXPECT_NE(Pixel(200, 100), 0xFFFFFFu);  // nothing was drawn through an empty clip
    EXPECT_EQ(FillRect(ps.hdc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))),
              0);  // context ended
}

TEST_F(Painting, PixelsReadBlackUntilDrawnAndKeepWhatWasDrawnOnResize) {
    EXPECT_EQ(Pixel(399, 219), 0x000000u);  // never painted
    PAINTSTRUCT ps;
    // No InvalidateRect is needed, because showing the window in SetUp left an update region
    // pending.
    HDC dc = BeginPaint(window, &ps);
    RECT black{0, 0, 400, 220}, white{10, 20, 30, 40};
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(Pixel(15, 25), 0x000000u);
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(window, &ps);
    // The white rectangle runs from 10 to 30 and from 20 to 40 with exclusive ends, so (29, 39) is
    // its last pixel and (30, 39) is already outside.
    EXPECT_EQ(Pixel(10, 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(29, 39), 0xFFFFFFu);
    EXPECT_EQ(Pixel(30, 39), 0x000000u);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(Pixel(29, 39), 0xFFFFFFu);
    EXPECT_EQ(Pixel(499, 299), 0x000000u);
}

}  // namespace
