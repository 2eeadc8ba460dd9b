// Painting: BeginPaint/EndPaint, stock and system-colour brushes, FillRect, FrameRect,
// DrawTextW and clip exclusion. Drawing goes into the window's client pixels in software
// (DejaVu Sans or the system's sans-serif font found through fontconfig, 16 pixels high as
// the default system font) and EndPaint presents the painted part through the window's
// surface: for SDL windows the window framebuffer of SDL, which the player uses only while
// no Direct3D device draws into the window (the error box runs after the devices are released).
#pragma once

#include "platform/win32/types.h"

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// System colours; (HBRUSH)(COLOR_x + 1) is the brush of the colour.
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNTEXT = 18;

// DrawTextW formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// ExcludeClipRect results.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Validates the update region; rcPaint is its bounding rectangle, which is also the clip.
// WM_ERASEBKGND is sent first when the region was invalidated with erasing.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* paint);
HGDIOBJ GetStockObject(int object);
DWORD GetSysColor(int index);
// Client coordinates; the right and bottom edges are excluded.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// A one-pixel border just inside the rectangle.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Black text on the white opaque background of a default device context. With DT_CALCRECT
// nothing is drawn: the rectangle's right (for a single line) and bottom are set to the
// text's extent. Returns the height of the text, 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rect, UINT format);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
