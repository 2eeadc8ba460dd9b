// Update regions, BeginPaint/EndPaint, brushes, FillRect, FrameRect and clip exclusion,
// drawn into the window's client pixels and presented through its surface.
#include <algorithm>
#include <map>

#include "platform/win32/gdi.h"
#include "platform/win32/window/paint_state.h"

namespace platform::window {
namespace {

// A stock brush is known by the address of its array element, so the handle an application holds
// points at one of these. A hollow brush draws nothing, and its colour is not used.
struct Brush {
    COLORREF color;
    bool hollow;
};

// The position here is the index GetStockObject takes: 0 is white, 4 black and 5 the hollow brush.
// Reordering the entries would change which brush an application gets.
const Brush stockBrushes[] = {
    {RGB(255, 255, 255), false}, {RGB(192, 192, 192), false}, {RGB(128, 128, 128), false},
    {RGB(64, 64, 64), false},    {RGB(0, 0, 0), false},       {0, true},
};

// Guards the map, not the contexts in it. ContextOf returns a plain pointer after unlocking, so a
// context must not be ended while another thread still draws through it.
std::mutex contextMutex;
// Each context is keyed by its own address, so its handle stays unique for as long as the entry
// exists.
std::map<HDC, std::unique_ptr<DeviceContext>> contexts;

// A brush handle is a stock brush or a system-colour value (COLOR_x + 1).
bool ResolveBrush(HBRUSH brush, COLORREF* color, bool* hollow) {
    // Small values cannot be brush addresses, so they are read as a system colour plus one: 6
    // becomes index 5, COLOR_WINDOW, which is white.
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    if (value >= 1 && value <= 31) {
        *color = GetSysColor(int(value - 1));
        *hollow = false;
        return true;
    }
    // The handle is only compared, never dereferenced, so an unknown value ends in false.
    for (const Brush& b : stockBrushes)
        if (brush == reinterpret_cast<HBRUSH>(const_cast<Brush*>(&b))) {
            *color = b.color;
            *hollow = b.hollow;
            return true;
        }
    return false;
}

// The result is a bounding box and may cover area that lies in neither input: {0,0,10,10} and
// {20,20,30,30} give {0,0,30,30}. Empty inputs are ignored, or an initial zero rectangle would
// drag the box to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

RECT ClientBounds(const Window& w) { return {0, 0, w.ClientWidth(), w.ClientHeight()}; }

void NoteDrawn(DeviceContext& dc, const RECT& r) {
    dc.dirty = Union(dc.dirty, r);
    dc.drawn = true;
}

}  // namespace

// Rectangles that do not meet would give inverted edges, such as left 20 and right 10, so an empty
// result is always returned as zeros.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (IsEmpty(r)) return {0, 0, 0, 0};
    return r;
}

// Right and bottom are exclusive, so equal edges are empty, as are inverted ones.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

DeviceContext* ContextOf(HDC hdc) {
    std::lock_guard lock(contextMutex);
    auto it = contexts.find(hdc);
    return it == contexts.end() ? nullptr : it->second.get();
}

// Records the current client size and keeps the old picture at the top left, with new area black.
// Going from 4x4 to 6x3 copies three rows of four pixels and leaves the two new columns zero. An
// empty buffer stands for an all-black window, so then only the size changes.
void FitPixels(Window& w) {
    int width = int(w.ClientWidth()), height = int(w.ClientHeight());
    if (width == w.pixelWidth && height == w.pixelHeight) return;
    if (!w.pixels.empty()) {
        std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height), 0);
        // Rows are copied one by one because the row length changes with the width.
        for (int y = 0; y < std::min(height, w.pixelHeight); ++y)
            std::copy_n(w.pixels.begin() + std::ptrdiff_t(y) * w.pixelWidth,
                        std::min(width, w.pixelWidth), pixels.begin() + std::ptrdiff_t(y) * width);
        w.pixels = std::move(pixels);
    }
    w.pixelWidth = width;
    w.pixelHeight = height;
}

namespace {

// The client pixels to draw into, made black at the client's size on the first drawing that
// is not black.
std::uint32_t* DrawablePixels(Window& w) {
    // The size comes from the last FitPixels, which must have run before any drawing.
    if (w.pixels.empty())
        w.pixels.assign(std::size_t(w.pixelWidth) * std::size_t(w.pixelHeight), 0);
    return w.pixels.data();
}

}  // namespace

void FillClipped(DeviceContext& dc, const RECT& rect, std::uint32_t pixel) {
    Window& w = *dc.window;
    // Bounded by the buffer's size, not the client's, which may have changed since FitPixels ran.
    RECT bounded = Intersect(rect, {0, 0, w.pixelWidth, w.pixelHeight});
    for (const RECT& c : dc.clip) {
        RECT r = Intersect(bounded, c);
        if (IsEmpty(r)) continue;
        // Black onto pixels not yet drawn changes nothing: they are black.
        if (pixel != 0 || !w.pixels.empty()) {
            std::uint32_t* pixels = DrawablePixels(w);
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(pixels + std::ptrdiff_t(y) * w.pixelWidth + r.left, r.right - r.left,
                            pixel);
        }
        // Noted even when the black fill was skipped, so that EndPaint still presents the area.
        NoteDrawn(dc, r);
    }
}

void BlendMask(DeviceContext& dc, const RECT& limit, int x, int y, int width, int height,
               const unsigned char* mask, int stride, std::uint32_t pixel) {
    Window& w = *dc.window;
    // Cutting to the mask's own box keeps the mask index below within its rows and columns.
    RECT area = Intersect(Intersect(limit, {x, y, x + width, y + height}),
                          {0, 0, w.pixelWidth, w.pixelHeight});
    for (const RECT& c : dc.clip) {
        RECT r = Intersect(area, c);
        if (IsEmpty(r)) continue;
        if (pixel == 0 && w.pixels.empty()) {  // black blended onto black
            NoteDrawn(dc, r);
            continue;
        }
        for (LONG py = r.top; py < r.bottom; ++py) {
            std::uint32_t* row = DrawablePixels(w) + std::ptrdiff_t(py) * w.pixelWidth;
            // The mask starts at y, not at the clipped top: with y 10, row 12 reads from two
            // strides into the mask.
            const unsigned char* m = mask + std::ptrdiff_t(py - y) * stride;
            for (LONG px = r.left; px < r.right; ++px) {
                unsigned a = m[px - x];
                if (!a) continue;
                std::uint32_t d = row[px], out = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    unsigned dc8 = (d >> shift) & 0xFF, sc8 = (pixel >> shift) & 0xFF;
                    // A weighted mean for each 8-bit channel, where adding 127 rounds to nearest.
                    // Black at coverage 128 over 255 gives (255 * 127 + 127) / 255 = 127, and
                    // coverage 255 gives exactly the source.
                    out |= ((dc8 * (255 - a) + sc8 * a + 127) / 255) << shift;
                }
                row[px] = out;
            }
        }
        NoteDrawn(dc, r);
    }
}

// The pending flag is not cleared here. BeginPaint or ValidateRect does that, so a procedure that
// calls neither leaves the update pending.
void PaintNow(const WindowPtr& w) {
    if (w->updatePending && !w->destroyed && IsWindowVisible(w->handle))
        CallProcedure(w, WM_PAINT, 0, 0);
}

LRESULT EraseBackground(HWND hWnd, HDC hdc) {
    WindowPtr w = Find(hWnd);
    // Zero tells the sender that nothing was erased; BeginPaint then reports fErase as TRUE.
    if (!w || !w->windowClass->background) return 0;
    RECT client = ClientBounds(*w);
    return FillRect(hdc, &client, w->windowClass->background) ? 1 : 0;
}

bool ReadClientPixels(HWND hWnd, std::vector<std::uint32_t>* pixels, int* width, int* height) {
    WindowPtr w = Find(hWnd);
    if (!w || w->destroyed) return false;
    FitPixels(*w);
    if (pixels) {
        // An undrawn window reads as black without a buffer being allocated for it.
        if (w->pixels.empty())
            pixels->assign(std::size_t(w->pixelWidth) * std::size_t(w->pixelHeight), 0);
        else
            *pixels = w->pixels;
    }
    if (width) *width = w->pixelWidth;
    if (height) *height = w->pixelHeight;
    return true;
}

}  // namespace platform::window

using namespace platform::window;

BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) {
    if (!hWnd) {
        // A null handle means the windows of the calling thread, each invalidated in full.
        for (const WindowPtr& w : AllWindows())
            if (w->queue == ThisThreadQueue() && !w->destroyed)
                InvalidateRect(w->handle, nullptr, erase);
        return TRUE;
    }
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    RECT client = ClientBounds(*w);
    RECT r = rect ? Intersect(*rect, client) : client;
    if (IsEmpty(r)) return TRUE;
    // Without a pending update the stored rectangle is a leftover, since validating clears only
    // the flags, so it is replaced and not joined.
    w->update = w->updatePending ? Union(w->update, r) : r;
    w->updatePending = true;
    // A later call without erase does not cancel an earlier request for it.
    w->updateErase = w->updateErase || erase;
    w->queue->wake.notify_all();
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* rect) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    if (!rect) {
        w->updatePending = false;
        w->updateErase = false;
        return TRUE;
    }
    // The update region is kept as one rectangle: validate it only when `rect` covers it.
    RECT covered = Intersect(w->update, *rect);
    // With an update of {0,0,100,100}, validating {0,0,100,50} changes nothing, while
    // {-5,-5,200,200} clears it.
    if (w->updatePending && covered.left == w->update.left && covered.top == w->update.top &&
        covered.right == w->update.right && covered.bottom == w->update.bottom) {
        w->updatePending = false;
        w->updateErase = false;
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w) return FALSE;
    PaintNow(w);
    return TRUE;
}

// Turns the pending update into a context clipped to it. With nothing pending the clip is empty,
// so the handle is valid but drawing has no effect.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT paint) {
    WindowPtr w = FindOrFail(hWnd);
    if (!w || !paint) return nullptr;
    FitPixels(*w);
    auto dc = std::make_unique<DeviceContext>();
    dc->window = w;
    // Cut again because the client may have shrunk since the invalidation.
    RECT area = w->updatePending ? Intersect(w->update, ClientBounds(*w)) : RECT{0, 0, 0, 0};
    bool erase = w->updatePending && w->updateErase;
    // Cleared before WM_ERASEBKGND goes out, so an invalidation made while erasing stays pending.
    w->updatePending = false;
    w->updateErase = false;
    if (!IsEmpty(area)) dc->clip.push_back(area);
    HDC hdc = reinterpret_cast<HDC>(dc.get());
    {
        std::lock_guard lock(contextMutex);
        contexts.emplace(hdc, std::move(dc));
    }
    *paint = PAINTSTRUCT{hdc, FALSE, area, FALSE, FALSE, {}};
    // The context must already be registered, as the erase handler draws through its handle, and
    // the mutex released, as ContextOf locks it.
    if (erase)
        paint->fErase =
            CallProcedure(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    std::unique_ptr<DeviceContext> dc;
    {
        std::lock_guard lock(contextMutex);
        auto it = contexts.find(paint->hdc);
        if (it == contexts.end()) return FALSE;
        // Ownership leaves the map here, so the handle is dead at once and a second EndPaint
        // returns FALSE. The context itself lives until the function returns.
        dc = std::move(it->second);
        contexts.erase(it);
    }
    Window& w = *dc->window;
    if (dc->drawn && !w.destroyed && w.surface) {
        // Pixels only ever drawn black are shown from a copy made for the moment.
        std::vector<std::uint32_t> black;
        if (w.pixels.empty())
            black.assign(std::size_t(w.pixelWidth) * std::size_t(w.pixelHeight), 0);
        w.surface->Present(w.handle, w.pixels.empty() ? black.data() : w.pixels.data(),
                           w.pixelWidth, w.pixelHeight, dc->dirty);
    }
    return TRUE;
}

HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object >= int(std::size(stockBrushes))) return nullptr;
    return const_cast<Brush*>(&stockBrushes[object]);
}

DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_BACKGROUND:
            return RGB(58, 110, 165);
        case COLOR_WINDOW:
            return RGB(255, 255, 255);
        case COLOR_WINDOWTEXT:
            return RGB(0, 0, 0);
        case COLOR_BTNFACE:
            return RGB(240, 240, 240);
        case COLOR_BTNTEXT:
            return RGB(0, 0, 0);
        default:
            // Other indices are black, so a system-colour brush without an entry here still fills.
            return 0;
    }
}

namespace {

// The context a rectangle is drawn on with brush, whose colour and hollowness go to *color and
// *hollow; null (with ERROR_INVALID_PARAMETER) without a context, a rectangle or a known brush.
DeviceContext* BrushTarget(HDC hdc, const RECT* rect, HBRUSH brush, COLORREF* color,
                           bool* hollow) {
    DeviceContext* dc = ContextOf(hdc);
    if (!dc || !rect || !ResolveBrush(brush, color, hollow)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}

}  // namespace

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    COLORREF color;
    bool hollow;
    DeviceContext* dc = BrushTarget(hdc, rect, brush, &color, &hollow);
    if (!dc) return 0;
    // A hollow brush succeeds without marking the context as drawn.
    if (!hollow) FillClipped(*dc, *rect, PixelOf(color));
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    COLORREF color;
    bool hollow;
    DeviceContext* dc = BrushTarget(hdc, rect, brush, &color, &hollow);
    if (!dc) return 0;
    if (hollow || IsEmpty(*rect)) return 1;
    const RECT& r = *rect;
    std::uint32_t p = PixelOf(color);
    // Four strips one pixel thick, inside the rectangle: for {0,0,10,10} the bottom one is
    // {0,9,10,10}. Corners are filled twice, which a solid colour does not show.
    FillClipped(*dc, {r.left, r.top, r.right, r.top + 1}, p);
    FillClipped(*dc, {r.left, r.bottom - 1, r.right, r.bottom}, p);
    FillClipped(*dc, {r.left, r.top, r.left + 1, r.bottom}, p);
    FillClipped(*dc, {r.right - 1, r.top, r.right, r.bottom}, p);
    return 1;
}

// Replaces each clip rectangle by what remains of it outside the cut, so the clip can only shrink.
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    DeviceContext* dc = ContextOf(hdc);
    if (!dc) return ERROR;
    RECT cut{left, top, right, bottom};
    std::vector<RECT> out;
    for (const RECT& r : dc->clip) {
        RECT i = Intersect(r, cut);
        if (IsEmpty(i)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces: the bands above and below the cut, and the parts beside it.
        if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
    }
    dc->clip = std::move(out);
    return dc->clip.empty() ? NULLREGION : dc->clip.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
