// Display devices, modes and monitors from the backend's display list; the simulated list of
// headless mode; the screensaver-running flag.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/win32/window/window_state.h"

namespace platform::display {
namespace {

// Answers the Win32 display queries from one cached monitor list. Monitors() rebuilds it under
// listMutex when it is invalid or the backend reports a change, and returns a copy, so callers
// search it without the lock. HeadlessMonitors builds simulated devices from ConfigureHeadless, an
// environment variable or a default. A monitor handle stands for a position in the list, so after
// a change it can mean another monitor. The screensaver flag is separate state under its own
// mutex.
std::mutex listMutex;
std::vector<Monitor> cache;
// False at first and after ConfigureHeadless, which makes the next Monitors() call ask the
// backend.
bool cacheValid = false;
std::mutex configMutex;  // may be taken while listMutex is held, never the other way round
// Guarded by configMutex. Empty means that HeadlessMonitors looks at the environment instead.
std::vector<Monitor> configured;
std::mutex flagMutex;
bool inhibited = false;

// Common modes offered by a simulated device up to its own size, at 32 and 16 bits.
std::vector<Mode> CommonModes(DWORD width, DWORD height) {
    static const DWORD sizes[][2] = {{3840, 2160}, {2560, 1440}, {1920, 1200}, {1920, 1080},
                                     {1680, 1050}, {1600, 1200}, {1600, 900},  {1440, 900},
                                     {1366, 768},  {1280, 1024}, {1280, 960},  {1280, 720},
                                     {1152, 864},  {1024, 768},  {800, 600},   {640, 480}};
    std::vector<Mode> modes;
    auto add = [&](DWORD w, DWORD h) {
        for (DWORD bits : {32u, 16u}) modes.push_back({w, h, bits, 60});
    };
    // The device's own size goes first, so mode 0 is that size at 32 bits and mode 1 the same at
    // 16.
    add(width, height);
    // The own size is not added twice. A 1280x720 device gets 1280x720, 800x600 and 640x480, six
    // modes in all; 1024x768 is too high for it.
    for (const auto& s : sizes)
        if (s[0] <= width && s[1] <= height && !(s[0] == width && s[1] == height)) add(s[0], s[1]);
    return modes;
}

// Cuts the text to capacity - 1 characters and always terminates it, so a 32-character field holds
// 31. The capacity must be at least 1, or the subtraction wraps around.
void Copy(WCHAR* out, std::size_t capacity, WStringView text) {
    std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.data(), n, out);
    out[n] = 0;
}

// Ignores case for ASCII letters only, which is enough for the generated DISPLAY names.
bool SameName(WStringView a, WStringView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A null name means the primary device, or the first if none is primary. The result points into
// the caller's list and is valid only as long as that list.
const Monitor* ByName(const std::vector<Monitor>& list, LPCWSTR name) {
    if (!name) {
        for (const Monitor& m : list)
            if (m.primary) return &m;
        return list.empty() ? nullptr : &list.front();
    }
    WString wanted = WideOf(name);
    for (const Monitor& m : list)
        if (SameName(m.deviceName, wanted)) return &m;
    return nullptr;
}

// Without the clamps, rectangles apart in both directions would give two negative extents and so a
// positive area.
LONG Area(const RECT& r) {
    return std::max<LONG>(0, r.right - r.left) * std::max<LONG>(0, r.bottom - r.top);
}

// Squared distance between two rectangles (0 when they touch or overlap).
long long Distance(const RECT& a, const RECT& b) {
    // Right edges are exclusive, hence the + 1: a.right 100 and b.left 150 give 51. The casts keep
    // the subtractions from overflowing a LONG.
    long long dx =
        std::max<long long>({0, (long long)b.left - a.right + 1, (long long)a.left - b.right + 1});
    long long dy =
        std::max<long long>({0, (long long)b.top - a.bottom + 1, (long long)a.top - b.bottom + 1});
    return dx * dx + dy * dy;
}

// The monitor with the largest overlap wins, and the earlier one on a tie. Only without an overlap
// do the flags decide; any value other than the two tested gives null.
HMONITOR Pick(const RECT& rect, DWORD flags) {
    std::vector<Monitor> list = Monitors();
    const Monitor* best = nullptr;
    long long bestArea = 0;
    // An empty rectangle overlaps nothing, so its top left corner is looked up as a point.
    bool emptyRect = rect.right <= rect.left || rect.bottom <= rect.top;
    for (const Monitor& m : list) {
        // Detached and mirroring devices have no handle and cannot be picked.
        if (!m.handle) continue;
        RECT i{std::max(rect.left, m.rect.left), std::max(rect.top, m.rect.top),
               std::min(rect.right, m.rect.right), std::min(rect.bottom, m.rect.bottom)};
        // For a point this is 1 or 0, which works as an area below. With exclusive right edges, x
        // 1920 belongs to the monitor starting there and not to the one ending there.
        long long area = emptyRect ? (rect.left >= m.rect.left && rect.left < m.rect.right &&
                                      rect.top >= m.rect.top && rect.top < m.rect.bottom)
                                   : Area(i);
        if (area > bestArea) {
            best = &m;
            bestArea = area;
        }
    }
    if (best) return best->handle;
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        for (const Monitor& m : list)
            if (m.handle && m.primary) return m.handle;
    } else if (flags == MONITOR_DEFAULTTONEAREST) {
        // A real distance is not negative, so -1 marks that there is no candidate yet.
        long long bestDistance = -1;
        for (const Monitor& m : list) {
            if (!m.handle) continue;
            long long d = Distance(rect, m.rect);
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = &m;
            }
        }
        if (best) return best->handle;
    }
    return nullptr;
}

}  // namespace

std::vector<Monitor> Monitors() {
    std::lock_guard lock(listMutex);
    // The SDL backend clears its change flag when asked, so the list has to be rebuilt at once on
    // true, or the change would be lost.
    if (!cacheValid || window::Backend().DisplaysChanged()) {
        cache = window::Backend().QueryMonitors();
        bool anyPrimary =
            std::any_of(cache.begin(), cache.end(), [](const Monitor& m) { return m.primary; });
        for (std::size_t i = 0; i < cache.size(); ++i) {
            Monitor& m = cache[i];
            // Only the first device can be promoted. If it is detached or mirroring, the list
            // stays without a primary.
            if (!anyPrimary && i == 0 && m.attached && !m.mirroring) m.primary = true;
            m.deviceName = u"\\\\.\\DISPLAY" + Utf8ToUtf16(std::to_string(i + 1));
            m.handle = m.attached && !m.mirroring ? MonitorHandle(i) : nullptr;
            if (m.workRect.right <= m.workRect.left) m.workRect = m.rect;
        }
        cacheValid = true;
    }
    return cache;
}

bool FindMonitor(HMONITOR handle, Monitor* monitor) {
    // Devices without a handle hold null, so a null argument would otherwise match one of them.
    if (!handle) return false;
    for (const Monitor& m : Monitors())
        if (m.handle == handle) {
            if (monitor) *monitor = m;
            return true;
        }
    return false;
}

// The + 1 keeps the first monitor's handle from being null.
HMONITOR MonitorHandle(std::size_t index) {
    return reinterpret_cast<HMONITOR>(std::uintptr_t(index + 1));
}

// Reads items such as "1920x1080,1280x1024+-1280+0". One bad item empties the whole list and gives
// false, as does empty text.
bool ParseMonitorList(const std::string& text, std::vector<Monitor>* devices) {
    devices->clear();
    std::stringstream items(text);
    std::string item;
    LONG nextX = 0;
    while (std::getline(items, item, ',')) {
        item.erase(std::remove(item.begin(), item.end(), ' '), item.end());
        unsigned w = 0, h = 0;
        int x = 0, y = 0, used = 0;
        bool placed = false;
        // The %n stores how many characters the size took and does not count in the result, so 2
        // means both numbers were read.
        if (std::sscanf(item.c_str(), "%ux%u%n", &w, &h, &used) != 2 || w == 0 || h == 0 ||
            w > 16384 || h > 16384) {
            devices->clear();
            return false;
        }
        if (item.size() > std::size_t(used)) {
            // Positions are written +X+Y; a negative one as -X or +-X.
            const char* p = item.c_str() + used;
            // Moves p past the number it reads, so the second call continues with Y. Both "-5" and
            // "+-5" give -5.
            auto offset = [&p](int* v) {
                if (*p != '+' && *p != '-') return false;
                bool negative = *p++ == '-';
                if (!negative && *p == '-') {
                    negative = true;
                    ++p;
                }
                if (*p < '0' || *p > '9') return false;
                // Digits are taken only while the value is below 100000, which rules out overflow.
                // Digits left over from a longer number make the check after the lambda fail.
                long value = 0;
                while (*p >= '0' && *p <= '9' && value < 100000) value = value * 10 + (*p++ - '0');
                *v = int(negative ? -value : value);
                return true;
            };
            if (!offset(&x) || !offset(&y) || *p) {
                devices->clear();
                return false;
            }
            placed = true;
        }
        Monitor m;
        // Without a position the monitor goes right of the furthest edge so far:
        // "1920x1080,1280x1024" puts the second at {1920, 0, 3200, 1024}.
        if (!placed) {
            x = nextX;
            y = 0;
        }
        m.rect = {x, y, x + LONG(w), y + LONG(h)};
        nextX = std::max(nextX, m.rect.right);
        m.current = {w, h, 32, 60};
        devices->push_back(m);
    }
    return !devices->empty();
}

// Devices set by ConfigureHeadless come first, then the environment variable, then one 1920x1080
// monitor. Only fields left empty are filled in, so configured modes and names are kept.
std::vector<Monitor> HeadlessMonitors() {
    std::vector<Monitor> list;
    {
        std::lock_guard lock(configMutex);
        list = configured;
    }
    if (list.empty()) {
        const char* env = std::getenv("VX_HEADLESS_MONITORS");
        // A failed parse leaves the list empty, so the default starts afresh.
        if (!env || !ParseMonitorList(env, &list)) ParseMonitorList("1920x1080", &list);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        Monitor& m = list[i];
        if (m.current.width == 0)
            m.current = {DWORD(m.rect.right - m.rect.left), DWORD(m.rect.bottom - m.rect.top), 32,
                         60};
        if (m.modes.empty()) m.modes = CommonModes(m.current.width, m.current.height);
        if (m.adapterString.empty()) m.adapterString = u"Simulated display adapter";
        if (m.monitorString.empty())
            m.monitorString = u"Simulated monitor " + Utf8ToUtf16(std::to_string(i + 1));
    }
    return list;
}

void ConfigureHeadless(const std::vector<Monitor>& devices) {
    {
        std::lock_guard lock(configMutex);
        configured = devices;
    }
    // Taken after configMutex is released, as the lock order demands. Invalidating before the new
    // devices are stored would let another thread cache the old ones again.
    std::lock_guard lock(listMutex);
    cacheValid = false;
}

bool IsScreenSaverInhibited() {
    std::lock_guard lock(flagMutex);
    return inhibited;
}

}  // namespace platform::display

using namespace platform::display;

// Without a device name, devNum counts the adapters; with one, only number 0 exists, the monitor
// on that adapter. Callers count up until FALSE.
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD devNum, DISPLAY_DEVICEW* dd, DWORD) {
    if (!dd || dd->cb != sizeof(DISPLAY_DEVICEW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Monitor> list = Monitors();
    // Saved because the next step clears the whole structure, including the size the caller set.
    DWORD cb = dd->cb;
    *dd = DISPLAY_DEVICEW{};
    dd->cb = cb;
    if (!device) {
        if (devNum >= list.size()) return FALSE;
        const Monitor& m = list[devNum];
        Copy(dd->DeviceName, 32, m.deviceName);
        Copy(dd->DeviceString, 128, m.adapterString);
        dd->StateFlags = (m.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0) |
                         (m.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0) |
                         (m.mirroring ? DISPLAY_DEVICE_MIRRORING_DRIVER : 0);
        Copy(dd->DeviceID, 128, u"VX\\DISPLAY_ADAPTER");
        return TRUE;
    }
    const Monitor* m = ByName(list, device);
    if (!m || devNum != 0 || m->mirroring) return FALSE;
    Copy(dd->DeviceName, 32, m->deviceName + u"\\Monitor0");
    Copy(dd->DeviceString, 128, m->monitorString);
    dd->StateFlags = m->attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0;
    Copy(dd->DeviceID, 128, u"MONITOR\\VX_MONITOR");
    return TRUE;
}

BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* dm) {
    if (!dm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Monitor> list = Monitors();
    const Monitor* m = ByName(list, deviceName);
    if (!m) return FALSE;
    Mode mode;
    // Both special numbers give the current mode, which a detached device does not have. Other
    // numbers index the mode list.
    if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
        if (!m->attached) return FALSE;
        mode = m->current;
    } else {
        if (modeNum >= m->modes.size()) return FALSE;
        mode = m->modes[modeNum];
    }
    // These two are the caller's own values and must survive the clearing. A size of 0 is answered
    // with the full structure size.
    WORD size = dm->dmSize, extra = dm->dmDriverExtra;
    *dm = DEVMODEW{};
    dm->dmSize = size ? size : WORD(sizeof(DEVMODEW));
    dm->dmDriverExtra = extra;
    Copy(dm->dmDeviceName, CCHDEVICENAME, m->deviceName);
    dm->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    dm->dmPosition = {m->rect.left, m->rect.top};
    dm->dmBitsPerPel = mode.bitsPerPixel;
    dm->dmPelsWidth = mode.width;
    dm->dmPelsHeight = mode.height;
    dm->dmDisplayFrequency = mode.frequency;
    return TRUE;
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Pick(*rect, flags);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // The rectangle is empty on purpose: Pick then treats its corner as a point.
    return Pick(RECT{point.x, point.y, point.x, point.y}, flags);
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags) {
    RECT r;
    // An unknown window gives null whatever the flags ask for.
    if (!GetWindowRect(hWnd, &r)) return nullptr;
    return Pick(r, flags);
}

BOOL GetMonitorInfoW(HMONITOR handle, LPMONITORINFO info) {
    Monitor m;
    // The size tells which of the two structures was passed, and only the larger has room for the
    // device name written below.
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!FindMonitor(handle, &m)) {
        SetLastError(ERROR_INVALID_MONITOR_HANDLE);
        return FALSE;
    }
    info->rcMonitor = m.rect;
    info->rcWork = m.workRect;
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW))
        Copy(static_cast<MONITORINFOEXW*>(info)->szDevice, CCHDEVICENAME, m.deviceName);
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT) {
    switch (action) {
        case SPI_SETSCREENSAVERRUNNING: {
            bool previous;
            {
                // The lock covers only the swap and is released before the backend is called.
                std::lock_guard lock(flagMutex);
                previous = inhibited;
                inhibited = uiParam != 0;
            }
            // The backend is told only of a real change, so setting the same state twice reaches
            // it once.
            if (previous != (uiParam != 0))
                platform::window::Backend().InhibitScreenSaver(uiParam != 0);
            if (pvParam) *static_cast<BOOL*>(pvParam) = previous ? TRUE : FALSE;
            return TRUE;
        }
        case SPI_GETSCREENSAVERRUNNING:
            // Leaves the switch for the shared failure path, which sets ERROR_INVALID_PARAMETER.
            if (!pvParam) break;
            *static_cast<BOOL*>(pvParam) = IsScreenSaverInhibited() ? TRUE : FALSE;
            return TRUE;
        default:
            break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}
