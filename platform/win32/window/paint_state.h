// Device contexts of BeginPaint and the clipped pixel operations that GDI calls draw with.
#pragma once

#include <vector>

#include "platform/win32/window/window_state.h"

namespace platform::window {

struct DeviceContext {
    WindowPtr window;
    std::vector<RECT> clip;  // disjoint rectangles in client coordinates
    RECT dirty{};            // bounding rectangle of what was drawn
    bool drawn = false;
};

// The context of a handle from BeginPaint, or null.
DeviceContext* ContextOf(HDC hdc);
// 0x00RRGGBB of a COLORREF (0x00BBGGRR).
constexpr std::uint32_t PixelOf(COLORREF c) {
    return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// Fills `rect` ∩ clip with `pixel`.
void FillClipped(DeviceContext& dc, const RECT& rect, std::uint32_t pixel);
// Blends `pixel` through an 8-bit coverage mask placed at (x, y), within `limit` ∩ clip.
void BlendMask(DeviceContext& dc, const RECT& limit, int x, int y, int width, int height,
               const unsigned char* mask, int stride, std::uint32_t pixel);

RECT Intersect(const RECT& a, const RECT& b);
bool IsEmpty(const RECT& r);

}  // namespace platform::window
