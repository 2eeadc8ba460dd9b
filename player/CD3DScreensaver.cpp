// The shell's data and its create step: the command line, the monitor list, the saver
// windows, the adapter, device and mode lists, and the display settings in the registry.
#include "player/CD3DScreensaver.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/win32/gdi.h"
#include "platform/win32/process.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "player/SaverSettings.h"

namespace {

// The shell constructed last, as Current() returns it. A destructor clears it only if it still
// names that shell, so an older shell going away does not unhook a newer one.
CD3DScreensaver* theShell = nullptr;

constexpr WCHAR WindowClassName[] = u"D3DSaverWndClass";

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

WString Bounded(LPCWSTR text, std::size_t limit) {
    WString s = platform::WideOf(text);
    if (s.size() > limit) s.resize(limit);
    return s;
}

int HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The window id at `p`, decimal or, after "0x", hexadecimal (as X11 tools write window ids),
// with `p` moved past it and the id as written in `text` (its first 32 characters); `tooLarge`
// when it exceeds what an X11 id can be.
unsigned long long ReadWindowId(const WCHAR*& p, bool* tooLarge, std::string* text) {
    const WCHAR* start = p;
    // The prefix counts only when a hexadecimal digit follows, so "0x" alone reads as decimal 0
    // and leaves p at the x. The tests stop at the terminating zero, so nothing behind it is read.
    const bool hex = p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && HexDigit(p[2]) >= 0;
    const unsigned base = hex ? 16 : 10;
    if (hex) p += 2;
    unsigned long long id = 0;
    *tooLarge = false;
    // In a decimal id a letter has a value of 10 or more and ends the number: "12a" gives 12.
    // "0x1F" goes to 1, then to 1 * 16 + 15 = 31.
    for (int d; (d = HexDigit(*p)) >= 0 && unsigned(d) < base; ++p) {
        id = id * base + unsigned(d);
        if (id > saver_limits::MaxWindowId) *tooLarge = true;
        // Past the limit the id is pinned one above it, so further digits cannot overflow it,
        // while p still moves past them all.
        if (*tooLarge) id = saver_limits::MaxWindowId + 1;
    }
    constexpr std::ptrdiff_t Shown = 32;
    text->assign(start, p - start > Shown ? start + Shown : p);  // digits, x and X only
    if (p - start > Shown) *text += "...";
    return id;
}

bool Is16BitFormat(D3DFORMAT f) {
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

struct DeviceTypeName {
    D3DDEVTYPE type;
    const char* name;
};
// The reference type would come third; it is not offered.
constexpr DeviceTypeName OfferedDeviceTypes[] = {{D3DDEVTYPE_HAL, "HAL"}, {D3DDEVTYPE_SW, "SW"}};

}  // namespace

// Orders by width, then height, then format with the larger number first, so X1R5G5B5 (24) comes
// before X8R8G8B8 (22). BuildDeviceList sorts with this, and its choice of default mode depends on
// the order.
int CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    if (a.Width != b.Width) return a.Width < b.Width ? -1 : 1;
    if (a.Height != b.Height) return a.Height < b.Height ? -1 : 1;
    if (a.Format != b.Format) return a.Format > b.Format ? -1 : 1;
    return 0;
}

CD3DScreensaver::CD3DScreensaver() : registryPath(SettingsKeyPath) { theShell = this; }

CD3DScreensaver::~CD3DScreensaver() {
    // The windows' messages no longer reach a shell that is going away.
    if (theShell == this) theShell = nullptr;
    // Devices go before the Direct3D object that made them, and before their windows.
    for (MonitorDevice& d : devices) d.device.Release();
    devices.clear();
    direct3D.Release();
    // In full screen the other saver windows were created with mainWindow as their owner. A
    // preview window may already have gone with its parent, hence the IsWindow test.
    if (mainWindow && IsWindow(mainWindow)) DestroyWindow(mainWindow);
}

CD3DScreensaver* CD3DScreensaver::Current() { return theShell; }

// Runs its steps in the order their results are needed: the command line gives the mode and parent
// window, the monitor list gives the full-screen rectangles, and the device list is joined to the
// monitors. Failures go to SetError while the return value stays S_OK, so the caller must look at
// errorMode and errorCode. A window failure does not stop the later steps.
HRESULT CD3DScreensaver::Create(HINSTANCE inst) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    instance = inst;
    mode = ParseCommandLine(GetCommandLineW());
    antialiasing = ReadAntialiasing();
    EnumMonitors();

    if (mode == ModePreview || mode == ModeFullScreen || mode == ModeTest) {
        HRESULT hr = CreateSaverWindows();
        if (FAILED(hr)) SetError(hr);
        // The program that asked for the preview learns which id failed, and why.
        if (mode == ModePreview && !mainWindow) {
            if (windowIdText.empty())
                std::fprintf(stderr, "No preview window was given (/p <window id>).\n");
            else
                std::fprintf(stderr, "The preview window %s cannot be used: %s.\n",
                             windowIdText.c_str(),
                             parentWindow ? "no window can be made inside it"
                                          : "there is no such window");
        }
    }

    if (mode == ModePreview && mainWindow) {
        // Pumps the messages of mainWindow, WM_USER among them, until a handler clears the flag,
        // WM_QUIT arrives or the window goes. Without the flag set first, the loop would end at
        // once.
        waitingForPreviewTimer = true;
        PostMessageW(mainWindow, WM_USER, 0, 0);
        MSG msg;
        while (waitingForPreviewTimer) {
            BOOL got = GetMessageW(&msg, mainWindow, 0, 0);
            if (got == 0) {
                // GetMessageW has taken WM_QUIT out of the queue, so it is posted again for the
                // next message loop to see. Create itself carries on.
                PostQuitMessage(0);
                break;
            }
            if (got == -1) break;  // the window has gone
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!direct3D) {
        SetError(saver_error::NoDirect3D);
        return S_OK;
    }
    HRESULT hr = OnDirect3DReady();
    if (FAILED(hr)) {
        SetError(hr);
        return S_OK;
    }
    hr = BuildDeviceList();
    if (FAILED(hr)) {
        SetError(hr);
        return S_OK;
    }
    // These flags need at least one mode that passed all the checks of BuildDeviceList. hasHal and
    // hasSoftware say less: a format was accepted, though perhaps without vertex processing or a
    // depth format.
    bool usable = std::any_of(adapters.begin(), adapters.end(), [](const auto& a) {
        return a->hasCompatibleHal || a->hasCompatibleSoftware;
    });
    if (!usable) {
        SetError(saver_error::NoCompatibleDevices);
        return S_OK;
    }
    LoadSettings();
    if (mode == ModeFullScreen || mode == ModeTest) StartMusicGraph(mainWindow);
    return S_OK;
}

// Keeps a single code, so a later error replaces an earlier one.
void CD3DScreensaver::SetError(HRESULT code) {
    errorMode = true;
    errorCode = code;
}

// Skips the program name and takes the character after the first / or - as the switch, in either
// case. No switch at all means settings, and an unknown or missing letter means full screen. For
// a, c and p the scan goes on to the next decimal digit, so "/p 1234" and "/p:1234" give the same
// id. The parent and the id text are reset first, so nothing remains from an earlier call.
SaverMode CD3DScreensaver::ParseCommandLine(LPCWSTR commandLine) {
    parentWindow = nullptr;
    windowIdText.clear();
    const WCHAR* p = commandLine ? commandLine : u"";
    // A quoted path may hold blanks, slashes and hyphens, so it is skipped up to its closing
    // quote; otherwise a slash inside it could pass for the switch.
    if (*p == u'"') {
        ++p;
        while (*p && *p != u'"') ++p;
        if (*p == u'"') ++p;
    } else {
        while (*p && !IsBlank(*p)) ++p;
        if (*p) ++p;
    }
    while (*p && *p != u'/' && *p != u'-') ++p;
    if (!*p) return ModeSettings;
    ++p;
    // A switch with nothing after it has no letter of the table: full screen below.
    WCHAR letter = *p >= u'A' && *p <= u'Z' ? WCHAR(*p - u'A' + u'a') : *p;
    if (*p) ++p;
    if (letter == u'a' || letter == u'c' || letter == u'p') {
        while (*p && !(*p >= u'0' && *p <= u'9')) ++p;
        if (*p) {
            // A window id names an existing X11 window: a number beyond 29 bits, or one that
            // names no window, leaves the mode without a parent.
            bool tooLarge = false;
            unsigned long long id = ReadWindowId(p, &tooLarge, &windowIdText);
            HWND candidate = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
            // A refused id leaves parentWindow null, but windowIdText keeps what was written, so
            // that Create can name it in its message.
            if (!tooLarge && id != 0 && IsWindow(candidate)) parentWindow = candidate;
        }
    }
    switch (letter) {
        case u'c':
            return ModeSettings;
        case u'p':
            return ModePreview;
        case u't':
            return ModeTest;
        case u'a':
            return ModePasswordChange;
        case u'r':
            return ModeOptionR;
        case u'n':
            return ModeOptionN;
        default:
            return ModeFullScreen;
    }
}

// Lists the display adapters, detached ones included and mirroring drivers left out. A rectangle
// and a monitor handle are filled in for attached displays whose current mode can be read;
// CreateSaverWindows passes over entries without a handle. adapterIndex stays -1 until
// BuildDeviceList finds the Direct3D adapter with the same handle.
void CD3DScreensaver::EnumMonitors() {
    monitors.clear();
    DISPLAY_DEVICEW adapter{};
    adapter.cb = sizeof adapter;
    for (DWORD i = 0;
         monitors.size() < saver_limits::Monitors && EnumDisplayDevicesW(nullptr, i, &adapter, 0);
         ++i) {
        if (adapter.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) continue;
        MonitorEntry entry;
        DISPLAY_DEVICEW monitor{};
        monitor.cb = sizeof monitor;
        // Given an adapter's name, the call describes the monitor on it. The result can go
        // unchecked because monitor was zeroed: a failure leaves an empty name.
        EnumDisplayDevicesW(adapter.DeviceName, 0, &monitor, 0);
        entry.adapterName = Bounded(adapter.DeviceString, saver_limits::NameLength);
        entry.monitorName = Bounded(monitor.DeviceString, saver_limits::NameLength);
        entry.adapterIndex = -1;
        if (adapter.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) {
            DEVMODEW dm{};
            dm.dmSize = sizeof dm;
            if (EnumDisplaySettingsW(adapter.DeviceName, ENUM_CURRENT_SETTINGS, &dm)) {
                // The primary display is the origin of desktop coordinates, so its position is set
                // to 0, 0 whatever dm holds. A second display of 1280 x 1024 at 1920, 0 gets the
                // rectangle 1920, 0, 3200, 1024.
                POINTL at = (adapter.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) ? POINTL{0, 0}
                                                                                 : dm.dmPosition;
                entry.screenRect = {at.x, at.y, at.x + LONG(dm.dmPelsWidth),
                                    at.y + LONG(dm.dmPelsHeight)};
                entry.monitor = MonitorFromRect(&entry.screenRect, MONITOR_DEFAULTTONULL);
            }
        }
        monitors.push_back(std::move(entry));
    }
}

// Registers the window class and then makes a child of the given parent for the preview, a topmost
// popup on each monitor for full screen, or one captioned window for the test. It needs the
// results of ParseCommandLine and EnumMonitors. Full-screen windows made before a failure are left
// in place, and the destructor destroys mainWindow.
HRESULT CD3DScreensaver::CreateSaverWindows() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = SaverWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = WindowClassName;
    // A class left by an earlier shell of this process serves as well.
    if (!RegisterClassW(&wc)) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (!GetClassInfoExW(instance, WindowClassName, &existing)) return E_FAIL;
    }
    LPCWSTR title = windowTitle.c_str();

    if (mode == ModePreview) {
        if (!parentWindow) return E_FAIL;
        RECT rc{};
        GetClientRect(parentWindow, &rc);
        DWORD style = WS_CHILD | WS_VISIBLE;
        AdjustWindowRect(&rc, style, FALSE);
        mainWindow =
            CreateWindowExW(0, WindowClassName, title, style, rc.left, rc.top, rc.right - rc.left,
                            rc.bottom - rc.top, parentWindow, nullptr, instance, nullptr);
    } else if (mode == ModeFullScreen) {
        for (MonitorEntry& m : monitors) {
            if (!m.monitor) continue;
            const RECT& r = m.screenRect;
            // mainWindow is still null for the first window, which then becomes the owner of the
            // following ones.
            HWND w = CreateWindowExW(WS_EX_TOPMOST, WindowClassName, title, WS_POPUP | WS_VISIBLE,
                                     r.left, r.top, r.right - r.left, r.bottom - r.top, mainWindow,
                                     nullptr, instance, nullptr);
            if (!w) return E_FAIL;
            m.window = w;
            if (!mainWindow) mainWindow = w;
        }
        if (!mainWindow) return E_FAIL;
    } else if (mode == ModeTest) {
        DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE;
        // A client area of 600 x 400; AdjustWindowRect grows the rectangle by the frame and
        // caption so that the inside keeps this size.
        RECT rc = {50, 50, 650, 450};
        AdjustWindowRect(&rc, style, FALSE);
        mainWindow =
            CreateWindowExW(0, WindowClassName, title, style, rc.left, rc.top, rc.right - rc.left,
                            rc.bottom - rc.top, nullptr, nullptr, instance, nullptr);
    }
    if (!mainWindow) return E_FAIL;
    if (mode == ModePreview || mode == ModeTest) {
        // The single window is entered under the first monitor in the list, wherever it really
        // lies.
        if (!monitors.empty()) monitors[0].window = mainWindow;
        GetClientRect(mainWindow, &renderTotalRect);
        renderCurrentRect = renderTotalRect;
    }
    return S_OK;
}

// Returns the first candidate that the device supports as a depth surface and that goes with
// format as both display and render target. D16 leads, so the deeper formats are fallbacks. On
// false, the output is left untouched.
bool CD3DScreensaver::FindDepthStencilFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format,
                                             D3DFORMAT* depthStencilFormat) {
    // D15S1 is not tried: it has fewer than the 16 depth bits asked for.
    static constexpr D3DFORMAT candidates[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8,
                                               D3DFMT_D24X4S4, D3DFMT_D32};
    for (D3DFORMAT c : candidates) {
        if (SUCCEEDED(direct3D->CheckDeviceFormat(adapter, deviceType, format,
                                                  D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, c)) &&
            SUCCEEDED(direct3D->CheckDepthStencilMatch(adapter, deviceType, format, format, c))) {
            *depthStencilFormat = c;
            return true;
        }
    }
    return false;
}

// Tries pure hardware, hardware, mixed and software vertex processing in that order, the first
// three only on devices with hardware transform and lighting. CheckDeviceCaps can turn down each
// of them. A result of 0 means that none fits, and BuildDeviceList then drops the format.
DWORD CD3DScreensaver::ChooseBehaviourFlags(UINT adapter, const D3DCAPS9& caps, D3DFORMAT format) {
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        if ((caps.DevCaps & D3DDEVCAPS_PUREDEVICE) &&
            SUCCEEDED(CheckDeviceCaps(
                caps, D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING, format)))
            return D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (SUCCEEDED(CheckDeviceCaps(caps, D3DCREATE_HARDWARE_VERTEXPROCESSING, format)))
            return D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (SUCCEEDED(CheckDeviceCaps(caps, D3DCREATE_MIXED_VERTEXPROCESSING, format)))
            return D3DCREATE_MIXED_VERTEXPROCESSING;
    }
    if (SUCCEEDED(CheckDeviceCaps(caps, D3DCREATE_SOFTWARE_VERTEXPROCESSING, format)))
        return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    return 0;
}

// For each adapter, collects modes and formats, then keeps for each device type the formats that
// pass the type, vertex processing and depth checks, and the modes in those formats. A type left
// without modes is dropped, but the adapter stays, so an index into adapters is also the Direct3D
// adapter number. EnumMonitors must run first, because the two lists are joined by monitor handle.
HRESULT CD3DScreensaver::BuildDeviceList() {
    adapters.clear();
    UINT count = std::min<UINT>(direct3D->GetAdapterCount(), saver_limits::Adapters);
    for (UINT a = 0; a < count; ++a) {
        std::unique_ptr<AdapterInfo> info;
        try {
            info = std::make_unique<AdapterInfo>();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        direct3D->GetAdapterIdentifier(a, 0, &info->identifier);
        direct3D->GetAdapterDisplayMode(a, &info->desktopMode);
        info->monitorIndex = -1;
        if (HMONITOR hm = direct3D->GetAdapterMonitor(a)) {
            for (std::size_t m = 0; m < monitors.size(); ++m) {
                if (monitors[m].monitor == hm) {
                    info->monitorIndex = int(m);
                    // info is not in the list yet; the present size is the index it will get at
                    // the end of this pass.
                    monitors[m].adapterIndex = int(adapters.size());
                    break;
                }
            }
        }

        // Display modes of at least 640 x 400, once per size and format.
        std::vector<D3DDISPLAYMODE> modes;
        // The desktop format goes in first, so it is checked even when no listed mode uses it; the
        // windowed test below relies on that.
        std::vector<D3DFORMAT> formats{info->desktopMode.Format};
        UINT modeCount = direct3D->GetAdapterModeCount(a, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < modeCount && modes.size() < saver_limits::ListedModes; ++i) {
            D3DDISPLAYMODE dm{};
            if (FAILED(direct3D->EnumAdapterModes(a, D3DFMT_X8R8G8B8, i, &dm))) continue;
            if (dm.Width < 640 || dm.Height < 400) continue;
            bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == dm.Width && m.Height == dm.Height && m.Format == dm.Format;
            });
            if (seen) continue;
            if (std::find(formats.begin(), formats.end(), dm.Format) == formats.end()) {
                // At the limit, a mode in a new format is passed over, while modes in formats
                // already listed still get in.
                if (formats.size() >= saver_limits::Formats) continue;
                formats.push_back(dm.Format);
            }
            modes.push_back(dm);
        }
        // Must come before the device loop, since each type's mode list takes over this order and
        // currentMode is an index into it.
        std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
            return CompareModes(x, y) < 0;
        });

        for (const DeviceTypeName& t : OfferedDeviceTypes) {
            if (info->devices.size() >= saver_limits::DeviceTypes) break;
            DeviceChoice choice;
            choice.deviceType = t.type;
            choice.typeName = t.name;
            if (FAILED(direct3D->GetDeviceCaps(a, t.type, &choice.caps))) continue;

            struct AcceptedFormat {
                D3DFORMAT format;
                DWORD flags;
                D3DFORMAT depthStencil;
            };
            std::vector<AcceptedFormat> accepted;
            for (D3DFORMAT f : formats) {
                // Asks about full-screen use with f as both display and back-buffer format. A pass
                // marks the type as present before the stricter checks below.
                if (FAILED(direct3D->CheckDeviceType(a, t.type, f, f, FALSE))) continue;
                if (t.type == D3DDEVTYPE_HAL)
                    info->hasHal = true;
                else
                    info->hasSoftware = true;
                DWORD flags = ChooseBehaviourFlags(a, choice.caps, f);
                if (!flags) continue;
                D3DFORMAT ds = D3DFMT_UNKNOWN;
                if (!FindDepthStencilFormat(a, t.type, f, &ds)) continue;
                accepted.push_back({f, flags, ds});
            }

            for (const D3DDISPLAYMODE& m : modes) {
                if (choice.modes.size() >= saver_limits::DeviceModes) break;
                auto it =
                    std::find_if(accepted.begin(), accepted.end(),
                                 [&](const AcceptedFormat& x) { return x.format == m.Format; });
                if (it == accepted.end()) continue;
                choice.modes.push_back({m.Width, m.Height, m.Format, it->flags, it->depthStencil});
            }

            // The first 640 x 480 mode of 16 bits, else the last 640 x 480 mode, else mode 0.
            choice.currentMode = 0;
            // With 640 x 480 in R5G6B5 at index 1 and in X8R8G8B8 at index 2, the loop stops at 1.
            // Without the 16-bit mode it runs on and keeps 2.
            for (std::size_t i = 0; i < choice.modes.size(); ++i) {
                const ModeChoice& m = choice.modes[i];
                if (m.width != 640 || m.height != 480) continue;
                choice.currentMode = DWORD(i);
                if (Is16BitFormat(m.format)) break;
            }

            bool desktopAccepted = std::any_of(
                accepted.begin(), accepted.end(),
                [&](const AcceptedFormat& x) { return x.format == info->desktopMode.Format; });
            // A window shares the desktop's format, so windowed use depends on that format having
            // passed, and is then also the default.
            if (desktopAccepted) choice.canDoWindowed = choice.windowed = true;

            // A type that could draw in a window is still left out when it has no full-screen
            // mode.
            if (!choice.modes.empty()) {
                if (t.type == D3DDEVTYPE_HAL)
                    info->hasCompatibleHal = true;
                else
                    info->hasCompatibleSoftware = true;
                info->devices.push_back(std::move(choice));
            }
        }
        adapters.push_back(std::move(info));
    }
    return S_OK;
}

namespace {

constexpr UINT MaxStoredModeSize = 16384;

// D3DFMT_UNKNOWN has to pass, because together with 0 x 0 it is how an automatic mode is stored.
bool IsStorableFormat(DWORD f) {
    switch (f) {
        case D3DFMT_UNKNOWN:
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return true;
        default:
            return false;
    }
}

// Names count from 1, so index 0 is "Screen 1". They follow the place in the monitor list, not the
// hardware, which is why the adapter's identifier is stored with the mode.
WString ScreenSubkeyName(std::size_t monitorIndex) {
    return u"Screen " + platform::Utf8ToUtf16(std::to_string(monitorIndex + 1));
}

// The adapter's preferred mode and the identifier of the adapter it is for, into sub.
void WriteScreenMode(HKEY sub, const AdapterInfo& adapter) {
    WriteDword(sub, u"Width", adapter.preferredWidth);
    WriteDword(sub, u"Height", adapter.preferredHeight);
    WriteDword(sub, u"Format", DWORD(adapter.preferredFormat));
    RegSetValueExW(sub, u"Adapter ID", 0, REG_BINARY,
                   reinterpret_cast<const BYTE*>(&adapter.identifier.DeviceIdentifier),
                   sizeof(GUID));
}

}  // namespace

// Fills the adapters from the subkeys of their monitors, so BuildDeviceList must have run. Leave
// Black belongs to the screen and is taken whichever adapter is there now; Disable Hardware and
// the mode are taken only when the stored identifier is this adapter's or null. A missing subkey
// leaves the adapter as it was.
void CD3DScreensaver::ReadScreenSettings(HKEY key) {
    if (!key) return;
    ReadDword(key, AllScreensSameValue, &allScreensSame);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        int ai = monitors[i].adapterIndex;
        if (ai < 0 || std::size_t(ai) >= adapters.size()) continue;
        AdapterInfo& adapter = *adapters[std::size_t(ai)];
        HKEY sub = nullptr;
        if (RegOpenKeyExW(key, ScreenSubkeyName(i).c_str(), 0, KEY_ALL_ACCESS, &sub) != 0) continue;
        GUID stored{};
        DWORD type = 0, size = sizeof stored;
        // An identifier that is missing, of another type or of the wrong size becomes the null
        // GUID, which counts as a match below, so the stored mode still applies.
        if (RegQueryValueExW(sub, u"Adapter ID", nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                             &size) != 0 ||
            type != REG_BINARY || size != sizeof stored)
            stored = GUID{};
        DWORD v = 0;
        if (ReadDword(sub, u"Leave Black", &v)) adapter.leaveBlack = v != 0;
        if (stored == adapter.identifier.DeviceIdentifier || IsNullGuid(stored)) {
            if (ReadDword(sub, u"Disable Hardware", &v)) adapter.disableHardware = v != 0;
            // Starting from the present values means that a value missing from the registry
            // changes nothing. The three are then judged together: 640 x 480 with a format that is
            // not storable resets all of them.
            DWORD w = adapter.preferredWidth, h = adapter.preferredHeight,
                  f = DWORD(adapter.preferredFormat);
            ReadDword(sub, u"Width", &w);
            ReadDword(sub, u"Height", &h);
            ReadDword(sub, u"Format", &f);
            // A mode outside what any display offers means "automatic".
            bool valid = w <= MaxStoredModeSize && h <= MaxStoredModeSize && IsStorableFormat(f);
            adapter.preferredWidth = valid ? w : 0;
            adapter.preferredHeight = valid ? h : 0;
            adapter.preferredFormat = valid ? D3DFORMAT(f) : D3DFMT_UNKNOWN;
        }
        RegCloseKey(sub);
    }
}

// The counterpart of ReadScreenSettings, with the same subkey names and the same monitors passed
// over. RegCreateKeyExW opens a subkey that exists and makes one that does not; if one fails, the
// remaining screens are still written.
void CD3DScreensaver::WriteScreenSettings(HKEY key) {
    if (!key) return;
    WriteDword(key, AllScreensSameValue, allScreensSame);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        int ai = monitors[i].adapterIndex;
        if (ai < 0 || std::size_t(ai) >= adapters.size()) continue;
        const AdapterInfo& adapter = *adapters[std::size_t(ai)];
        HKEY sub = nullptr;
        if (RegCreateKeyExW(key, ScreenSubkeyName(i).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &sub, nullptr) != 0)
            continue;
        WriteDword(sub, u"Leave Black", adapter.leaveBlack ? 1 : 0);
        WriteDword(sub, u"Disable Hardware", adapter.disableHardware ? 1 : 0);
        WriteScreenMode(sub, adapter);
        RegCloseKey(sub);
    }
}

// Stores one adapter's preferred mode and identifier and opens the settings key itself, so the
// other stored values, such as Leave Black, stay as they are. An adapter without a monitor has no
// subkey name, and a key that cannot be opened ends the call without an error.
void CD3DScreensaver::WriteFallbackMode(const AdapterInfo& adapter) {
    if (adapter.monitorIndex < 0) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, registryPath.c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return;
    HKEY sub = nullptr;
    if (RegCreateKeyExW(key, ScreenSubkeyName(std::size_t(adapter.monitorIndex)).c_str(), 0,
                        nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &sub,
                        nullptr) == 0) {
        WriteScreenMode(sub, adapter);
        RegCloseKey(sub);
    }
    RegCloseKey(key);
}
