// Display devices, display modes and monitors, and the system parameters the player sets.
// One display device (adapter) drives one monitor, in the order of SDL's displays; the
// monitor handle of display i is also what the graphics layer reports for adapter i.
// In headless mode (VX_HEADLESS=1) the displays are simulated: by default one 1920x1080
// monitor; VX_HEADLESS_MONITORS="1920x1080,1280x1024+1920+0,..." or ConfigureHeadless()
// set another list.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/wstring.h"

constexpr DWORD CCHDEVICENAME = 32;

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x00000008;

struct DISPLAY_DEVICEW {
    DWORD cb;
    WCHAR DeviceName[32];
    WCHAR DeviceString[128];
    DWORD StateFlags;
    WCHAR DeviceID[128];
    WCHAR DeviceKey[128];
};

struct POINTL {
    LONG x;
    LONG y;
};

constexpr DWORD DM_POSITION = 0x00000020;
constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

// The display part of DEVMODEW (the printer fields of the union are not used here).
struct DEVMODEW {
    WCHAR dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
};

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;

constexpr DWORD MONITOR_DEFAULTTONULL = 0x00000000;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 0x00000001;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 0x00000002;
constexpr DWORD MONITORINFOF_PRIMARY = 0x00000001;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
struct MONITORINFOEXW : MONITORINFO {
    WCHAR szDevice[CCHDEVICENAME];
};
using LPMONITORINFO = MONITORINFO*;

// With a null device: display device i ("\\.\DISPLAYn"). With a device name: monitor i of
// that device (each device has one monitor, "\\.\DISPLAYn\Monitor0").
BOOL EnumDisplayDevicesW(LPCWSTR device, DWORD devNum, DISPLAY_DEVICEW* displayDevice, DWORD flags);
// ENUM_CURRENT_SETTINGS (and ENUM_REGISTRY_SETTINGS) give the desktop mode with its
// position; 0, 1, ... give the device's modes. A null name means the primary device.
BOOL EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeNum, DEVMODEW* devMode);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags);
// Accepts MONITORINFO and MONITORINFOEXW by cbSize.
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);

// SystemParametersInfoW actions.
constexpr UINT SPI_SETSCREENSAVERRUNNING = 0x0061;
constexpr UINT SPI_SCREENSAVERRUNNING = SPI_SETSCREENSAVERRUNNING;
constexpr UINT SPI_GETSCREENSAVERRUNNING = 0x0072;

// SPI_SETSCREENSAVERRUNNING with uiParam TRUE keeps the desktop's own screensaver from
// starting until it is set to FALSE again; pvParam, when given, receives the previous
// state (a BOOL). SPI_GETSCREENSAVERRUNNING reads the flag.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

namespace platform::display {

struct Mode {
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 32;
    DWORD frequency = 60;
};

// One display device with its monitor.
struct Monitor {
    HMONITOR handle = nullptr;  // null for a device that is not attached to the desktop
    WString deviceName;         // "\\.\DISPLAY1"
    WString adapterString;      // the display device's description
    WString monitorString;      // the monitor's description
    RECT rect{};                // desktop coordinates
    RECT workRect{};
    bool primary = false;
    bool attached = true;
    bool mirroring = false;
    Mode current;
    std::vector<Mode> modes;  // every mode of the device, largest first
};

// The devices in enumeration order. The list is read once from the backend and again after
// the backend reports a change of the displays; handles stay those of the device index.
std::vector<Monitor> Monitors();
// The device of a handle, or false.
bool FindMonitor(HMONITOR handle, Monitor* monitor);
// The handle of device `index` (its position in Monitors()): index + 1.
HMONITOR MonitorHandle(std::size_t index);

// Simulated devices for headless mode; an empty list goes back to the default (or to
// VX_HEADLESS_MONITORS). Modes left empty get the common modes up to the device's size.
void ConfigureHeadless(const std::vector<Monitor>& devices);
// Parses "WxH[+X+Y],..." (monitors left to right when no position is given); false for
// malformed text, leaving `devices` empty.
bool ParseMonitorList(const std::string& text, std::vector<Monitor>* devices);

// Whether the desktop's screensaver is held off by SPI_SETSCREENSAVERRUNNING.
bool IsScreenSaverInhibited();

// Opens the display the windows go to (an X server, or another display SDL can use; always
// true headless): false, with the reason in `reason`, when there is none to open.
bool OpenDisplay(std::string* reason);

}  // namespace platform::display
