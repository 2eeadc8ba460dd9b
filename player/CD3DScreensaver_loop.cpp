// The shell's run step: the modes, the message loop with its frames and the drifting error
// box, the window procedure, and the end of the saver on input.
#include <algorithm>
#include <cstdio>

#include "platform/d3dx9/busy_wait.h"
#include "platform/win32/clock.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/process.h"
#include "platform/win32/resources.h"
#include "platform/win32/system.h"
#include "player/CD3DScreensaver.h"
#include "player/FrameClock.h"

namespace {

// Carries the saver from its chosen mode to its end, then frees the devices, the adapter list and
// Direct3D. The loop takes waiting messages first and draws a frame or moves the error box only
// when the queue is empty. Input comes through the window procedure and ends the saver by way of
// ShutdownSaver, whose quit message stops the loop. An end that arrives while a scene renders is
// only noted in shared flags, and the loop carries it out once the rendering has returned. In
// error mode the devices are released and a text box is drawn with GDI instead.
struct ErrorTextRow {
    HRESULT code;
    UINT id;
};
constexpr UINT GeneralErrorText = 2100;
constexpr ErrorTextRow ErrorTexts[] = {
    {E_FAIL, 2100},
    {saver_error::NoDirect3D, 2101},
    {saver_error::InitFailed, 2102},
    {saver_error::CreateDeviceFailed, 2103},
    {saver_error::NoCompatibleDevices, 2104},
    {saver_error::NoDeviceForMode, 2105},
    {saver_error::MissingHardwareFeature, 2106},
    {saver_error::MissingFeatureForDesktop, 2107},
    {saver_error::MediaNotFound, 2108},
    {saver_error::ResetFailed, 2109},
    {E_OUTOFMEMORY, 2110},
    {D3DERR_OUTOFVIDEOMEMORY, 2111},
    {saver_error::NoPreview, 2112},
};

constexpr UINT_PTR PreviewTimer = 1;
constexpr UINT PreviewTimerMilliseconds = 500;
constexpr float ErrorBoxWidth = 300, ErrorBoxHeight = 150;
// The error box is drawn at most this often (about 60 times a second).
constexpr DWORD ErrorFrameMilliseconds = 16;

// The casts drop the fractions. Painting and invalidating both take the box from here, so they
// agree on its pixels: x 10.7 with width 300 gives 10 to 310.
RECT BoxRect(const MonitorEntry& m) {
    return {LONG(m.errorX), LONG(m.errorY), LONG(m.errorX + m.errorWidth),
            LONG(m.errorY + m.errorHeight)};
}

const char* DepthText(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_D16:
            return " (D16)";
        case D3DFMT_D15S1:
            return " (D15S1)";
        case D3DFMT_D24X8:
            return " (D24X8)";
        case D3DFMT_D24S8:
            return " (D24S8)";
        case D3DFMT_D24X4S4:
            return " (D24X4S4)";
        case D3DFMT_D32:
            return " (D32)";
        default:
            return "";
    }
}

}  // namespace

// A velocity is turned only while it points at the edge being crossed, so a box already outside
// keeps heading back in. With right edge 800, x 498, width 300, velocity 80 and dt 0.05, the next
// x of 502 would reach 802; the velocity becomes -80 and x becomes 494.
bool MoveErrorBox(MonitorEntry& m, const RECT& bounds, float dt) {
    LONG oldX = LONG(m.errorX), oldY = LONG(m.errorY);
    float nextX = m.errorX + m.errorVelocityX * dt;
    float nextY = m.errorY + m.errorVelocityY * dt;
    if ((m.errorVelocityX > 0 && nextX + m.errorWidth > float(bounds.right)) ||
        (m.errorVelocityX < 0 && nextX < float(bounds.left)))
        m.errorVelocityX = -m.errorVelocityX;
    if ((m.errorVelocityY > 0 && nextY + m.errorHeight > float(bounds.bottom)) ||
        (m.errorVelocityY < 0 && nextY < float(bounds.top)))
        m.errorVelocityY = -m.errorVelocityY;
    m.errorX += m.errorVelocityX * dt;
    m.errorY += m.errorVelocityY * dt;
    // True only when the box moved by a whole pixel. The fractions stay in the entry, so slow
    // steps add up: from x 10, steps of 0.48 report a move at the third, 11.44.
    return LONG(m.errorX) != oldX || LONG(m.errorY) != oldY;
}

int CD3DScreensaver::Run() {
    switch (mode) {
        case ModeSettings:
            if (errorMode)
                ShowErrorMessage(errorCode);
            else
                ShowSettingsDialog();
            break;
        case ModePreview:
        case ModeFullScreen:
        case ModeTest: {
            HRESULT hr = RunSaverLoop();
            if (FAILED(hr)) ShowErrorMessage(hr);
            break;
        }
        case ModePasswordChange:
            ChangePassword();
            break;
        case ModeOptionN:
            RunOptionN();
            break;
        case ModeOptionR:
            break;
    }
    // A quit message that did not come from ShutdownSaver leaves the devices in place. They go
    // before the Direct3D object.
    if (!devices.empty()) ReleaseDevices();
    adapters.clear();
    direct3D.Release();
    return 0;
}

// Returns true only for a code with a text other than the general one, so E_FAIL gives false
// although the table lists it. An absent string resource leaves an empty, terminated buffer.
bool CD3DScreensaver::GetErrorText(HRESULT code, WCHAR* buffer, DWORD length) {
    if (!buffer || length == 0) return false;
    UINT id = GeneralErrorText;
    for (const ErrorTextRow& row : ErrorTexts)
        if (row.code == code) id = row.id;
    if (LoadStringW(instance, id, buffer, int(length)) == 0) buffer[0] = 0;
    return id != GeneralErrorText;
}

HRESULT CD3DScreensaver::ShowErrorMessage(HRESULT code) {
    WCHAR text[512];
    GetErrorText(code, text, 512);
    MessageBoxW(mainWindow, text, windowTitle.c_str(), MB_ICONERROR);
    return code;
}

// There is no screensaver password on this system: the mode runs and changes nothing.
void CD3DScreensaver::ChangePassword() {}

HRESULT CD3DScreensaver::RunSaverLoop() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    isWindows9x = GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;

    // Without a saver window nothing could show the error or end the loop: the saver ends
    // at once and Run shows the pending error in a message box.
    if (!mainWindow) return errorMode && FAILED(errorCode) ? errorCode : E_FAIL;

    // From here until the loop ends, an end signal ends the saver as input does.
    platform::process::WatchEndSignals(true);
    // The destructor stops the watch on each way out, including the early return when InitScene
    // fails.
    struct Unwatch {
        ~Unwatch() { platform::process::WatchEndSignals(false); }
    } unwatch;
    QueryFrameClock(TimerStart);
    if (!errorMode) {
        HRESULT hr = InitScene();
        if (FAILED(hr)) return hr;  // Run shows it
        CreateDevices();
    }
    if (mode == ModeFullScreen) SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0);

    MSG msg{};
    for (;;) {
        // A front end or a terminal asking the saver to end ends it as input would.
        if (platform::process::EndSignalled() || endNoted) ShutdownSaver();
        // After ShutdownSaver has posted the quit message, each pass finds either a waiting
        // message or the quit itself, so no frame is drawn with released devices.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else if (errorMode) {
            // The box moves by the time that passed, so 60 steps a second are smooth; in
            // between the loop sleeps until input arrives instead of spinning.
            DWORD since = timeGetTime() - errorClockLast;
            // The unsigned difference stays right when the millisecond clock wraps. The first pass
            // draws at once; later, with 10 ms gone, the wait is at most 6 ms.
            if (!errorClockStarted || since >= ErrorFrameMilliseconds)
                AnimateErrorBox();
            else
                MsgWaitForMultipleObjects(0, nullptr, FALSE, ErrorFrameMilliseconds - since,
                                          QS_ALLINPUT);
        } else {
            RenderFrame();
        }
    }
    return S_OK;
}

void CD3DScreensaver::RenderFrame() {
    appTime = QueryFrameClock(TimerApplicationTime);
    elapsedTime = QueryFrameClock(TimerElapsedTime);
    AdvanceScene(elapsedTime);
    UpdateFrameRateText();
    HandleDeviceLossAndRender();
}

// Counts frames until more than one second has passed, then writes the rate for each device; until
// then the old text stays. 61 frames in 1.02 seconds give "59.80 fps".
void CD3DScreensaver::UpdateFrameRateText() {
    float now = QueryFrameClock(TimerAbsoluteTime);
    if (!frameRateClockStarted) {
        frameRateClockStarted = true;
        lastMeasureTime = now;
    }
    ++framesSinceMeasure;
    if (now - lastMeasureTime <= 1.0f) return;
    float fps = float(framesSinceMeasure) / (now - lastMeasureTime);
    lastMeasureTime = now;
    framesSinceMeasure = 0;
    for (MonitorDevice& d : devices) {
        if (d.adapterIndex < 0 || std::size_t(d.adapterIndex) >= adapters.size()) continue;
        const D3DDISPLAYMODE& dm = adapters[std::size_t(d.adapterIndex)]->desktopMode;
        char text[96];
        std::snprintf(text, sizeof text, "%.02f fps (%ux%ux%d)%s", double(fps), dm.Width, dm.Height,
                      dm.Format == D3DFMT_X8R8G8B8 ? 32 : 16,
                      DepthText(d.presentParameters.AutoDepthStencilFormat));
        WString wide = platform::Utf8ToUtf16(text);
        if (wide.size() > saver_limits::FrameRateTextLength)
            wide.resize(saver_limits::FrameRateTextLength);
        d.frameRateText = std::move(wide);
    }
}

void CD3DScreensaver::AnimateErrorBox() {
    if (!devices.empty()) ReleaseDevices();
    DWORD now = timeGetTime();
    // The first call has no earlier time to measure from, so it moves nothing; later a gap of 16
    // ms gives 0.016.
    float dt = errorClockStarted ? float(now - errorClockLast) / 1000.0f : 0.0f;
    errorClockLast = now;
    errorClockStarted = true;
    // Loaded once and kept, since PaintWindow draws this member and does not look up the code
    // itself.
    if (errorText.empty()) {
        WCHAR text[saver_limits::ErrorTextLength + 1];
        GetErrorText(errorCode, text, DWORD(std::size(text)));
        errorText = platform::WideOf(text);
    }
    for (MonitorEntry& m : monitors) {
        if (!m.window) continue;
        RECT bounds = renderTotalRect;
        if (mode == ModeFullScreen) {
            // The monitor's rectangle is in screen coordinates, while the box and the invalidated
            // areas are in the window's client coordinates.
            POINT corners[2] = {{m.screenRect.left, m.screenRect.top},
                                {m.screenRect.right, m.screenRect.bottom}};
            MapWindowPoints(nullptr, m.window, corners, 2);
            bounds = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        }
        // Zero width marks a box not yet placed. In preview it fills the whole area and stands
        // still.
        if (m.errorWidth == 0) {
            if (mode == ModePreview) {
                m.errorX = 0;
                m.errorY = 0;
                m.errorWidth = float(bounds.right - bounds.left);
                m.errorHeight = float(bounds.bottom - bounds.top);
                m.errorVelocityX = m.errorVelocityY = 0;
            } else {
                m.errorWidth = ErrorBoxWidth;
                m.errorHeight = ErrorBoxHeight;
                // Centred: in bounds of 1024 by 768 the box starts at 362, 309. The velocities
                // below are then 102.4 and 38.4 pixels a second, a tenth of the width and a
                // twentieth of the height.
                m.errorX = float(bounds.left + bounds.right - LONG(ErrorBoxWidth)) / 2;
                m.errorY = float(bounds.top + bounds.bottom - LONG(ErrorBoxHeight)) / 2;
                m.errorVelocityX = float(bounds.right - bounds.left) / 10;
                m.errorVelocityY = float(bounds.bottom - bounds.top) / 20;
            }
            // The whole window, so that everything around the box turns black too.
            InvalidateRect(m.window, nullptr, FALSE);
            UpdateWindow(m.window);
        } else if (mode != ModePreview) {
            RECT before = BoxRect(m);
            if (MoveErrorBox(m, bounds, dt)) {
                RECT after = BoxRect(m);
                // Both places need painting, the old one to turn black and the new one to show the
                // box. UpdateWindow paints them together before the loop goes on.
                InvalidateRect(m.window, &before, FALSE);
                InvalidateRect(m.window, &after, FALSE);
                UpdateWindow(m.window);
            }
        }
    }
}

void CD3DScreensaver::PaintWindow(HWND window, HDC dc) {
    // The entry that holds the window, else the entry of the monitor it is on.
    MonitorEntry* entry = nullptr;
    for (MonitorEntry& m : monitors)
        if (m.window == window) entry = &m;
    if (!entry) {
        HMONITOR hm = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
        for (MonitorEntry& m : monitors)
            if (!entry && m.monitor == hm) entry = &m;
    }
    if (!entry) return;
    RECT box = BoxRect(*entry);
    // A system colour index plus one stands for a brush in GDI, so there is nothing to delete
    // here, nor for the stock brushes.
    FillRect(dc, &box, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Without a message there is nothing to lay out, and no font is loaded for it.
    if (!errorText.empty()) {
        RECT measured = box;
        // DT_CALCRECT only measures, and the height centres the wrapped text by hand. A box from
        // 309 to 459 with text 32 high puts the top at 368.
        int textHeight = DrawTextW(dc, errorText.c_str(), -1, &measured,
                                   DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        RECT place = box;
        place.top = (box.top + box.bottom - textHeight) / 2;
        DrawTextW(dc, errorText.c_str(), -1, &place, DT_WORDBREAK | DT_CENTER);
    }
    // With the box cut out of the clip region, the black fill below cannot cover it, and the box
    // does not flicker.
    ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
    POINT corners[2] = {{entry->screenRect.left, entry->screenRect.top},
                        {entry->screenRect.right, entry->screenRect.bottom}};
    MapWindowPoints(nullptr, window, corners, 2);
    RECT screen = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    FillRect(dc, &screen, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// A case that breaks still reaches DefWindowProcW; one that returns keeps the message from it.
LRESULT CD3DScreensaver::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            // Interrupt does nothing in preview mode, so there the loss of the window has to end
            // the saver.
            if (mode == ModePreview || mode == ModeTest) ShutdownSaver();
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (mode == ModePreview && !errorMode) {
                RECT client;
                GetClientRect(window, &client);
                FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            } else {
                PaintWindow(window, dc);
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_ACTIVATEAPP:
            if (wParam == 0 && mode != ModeTest) Interrupt();
            break;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (mode != ModeTest) Interrupt();
            break;
        case WM_SETCURSOR:
            if (mode == ModeFullScreen && !checkingPassword) {
                SetCursor(nullptr);
                // Returning 1 stops the default handling, which would put the class cursor back.
                return 1;
            }
            break;
        case WM_ERASEBKGND:
            // Reports the background as erased, since WM_PAINT fills the area itself; erasing
            // first would flicker.
            return 1;
        case WM_SYSCOMMAND:
            if (mode == ModeFullScreen) {
                // The system uses the low four bits itself, so they must be masked off before
                // comparing: 0xF063 becomes 0xF060, SC_CLOSE.
                WPARAM command = wParam & 0xFFF0;
                if (command == SC_NEXTWINDOW || command == SC_PREVWINDOW || command == SC_CLOSE ||
                    command == SC_SCREENSAVE)
                    return 0;
            }
            break;
        case WM_TIMER:
            if (wParam == PreviewTimer) {
                waitingForPreviewTimer = false;
                // A window timer repeats until killed, so this makes the one started by WM_USER
                // fire once.
                KillTimer(window, PreviewTimer);
            }
            break;
        case WM_MOUSEMOVE:
            if (mode != ModeTest) {
                POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                // Windows can send a move without any motion, so an unchanged position is not
                // counted. The sixth real change ends the saver, as the count must exceed 5.
                if (at.x == lastMousePosition.x && at.y == lastMousePosition.y) break;
                lastMousePosition = at;
                if (++mouseMoveCount > 5) Interrupt();
            }
            break;
        case WM_POWERBROADCAST:
            if (wParam == PBT_APMSUSPEND && !verifyPassword) Interrupt();
            break;
        case WM_USER:
            SetTimer(window, PreviewTimer, PreviewTimerMilliseconds, nullptr);
            break;
        case WM_APP:
            OnMusicEvent(GetMusicEvent());
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void CD3DScreensaver::Interrupt() {
    // Test mode passes here, but the key, button, mouse and activation cases leave it out before
    // calling; of the callers in HandleMessage only the suspend case can end a test.
    if (!(mode == ModeTest || (mode == ModeFullScreen && !checkingPassword))) return;
    ShutdownSaver();
}

// Lets messages be answered during a long RenderScene through the busy-wait callback. The wait
// object is destroyed before the rendering flag is cleared. A quit message taken meanwhile is
// posted again with its code, or the main loop would never see it.
void CD3DScreensaver::RenderSceneAnswering() {
    struct Rendering {
        CD3DScreensaver& shell;
        explicit Rendering(CD3DScreensaver& s) : shell(s) { shell.rendering = true; }
        ~Rendering() {
            shell.rendering = false;
            if (shell.quitNoted) PostQuitMessage(shell.quitCode);
            shell.quitNoted = false;
        }
    } rendering(*this);
    platform::d3dx9::ScopedBusyWait wait([this] { return AnswerMessages(); });
    RenderScene();
}

// Returns false once an end or a quit is noted, which tells the waiting work to stop. Messages
// still queued then are left for the main loop.
bool CD3DScreensaver::AnswerMessages() {
    MSG msg{};
    while (!endNoted && !quitNoted && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitNoted = true;
            quitCode = int(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (platform::process::EndSignalled()) endNoted = true;
    return !endNoted && !quitNoted;
}

void CD3DScreensaver::ShutdownSaver() {
    // Input that arrives before the quit message is taken ends nothing twice.
    if (ending) return;
    // The scene's objects are in use further up the call stack, so nothing is released now; the
    // loop calls again when it sees endNoted.
    if (rendering) {
        endNoted = true;
        return;
    }
    endNoted = false;
    // Set before the releases, so that a call arriving during them returns at once.
    ending = true;
    if (mode == ModeFullScreen) SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
    ReleaseDevices();
    CleanupScene();
    if (passwordLibrary) {
        FreeLibrary(passwordLibrary);
        passwordLibrary = nullptr;
    }
    PostQuitMessage(0);
}

LRESULT CALLBACK CD3DScreensaver::SaverWndProc(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    // An exception must not leave a window procedure, because the caller is system code.
    try {
        if (CD3DScreensaver* shell = Current())
            return shell->HandleMessage(window, message, wParam, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    } catch (...) {
        return 1;
    }
}
