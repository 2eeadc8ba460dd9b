// The shell's devices: one full-screen device per monitor (falling back to smaller modes,
// the mode that worked written back to the registry) or one windowed device, the current
// device, device loss and reset in the frame, and their release.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "player/CD3DScreensaver.h"
#include "player/SaverSettings.h"

namespace {

// These two formats alone count as 32-bit; D3DFMT_UNKNOWN or any other value falls on the lower
// side when FindNextLowerMode compares modes.
bool Is32BitFormat(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// Used only to break ties between software modes of equal height in CreateFullScreenDevice.
bool Is16BitFormat(D3DFORMAT f) {
    return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 ||
           f == D3DFMT_A4R4G4B4 || f == D3DFMT_X4R4G4B4;
}

// The width is widened before the multiplication, so the product cannot wrap at 32 bits.
unsigned long long Area(const ModeChoice& m) {
    return static_cast<unsigned long long>(m.width) * m.height;
}

// Appends as much of `more` as still fits: with 85 characters present and a limit of 89, four are
// taken. The early return also keeps `limit - text.size()` from wrapping around to a huge count.
void AppendBounded(WString& text, const WString& more, std::size_t limit) {
    if (text.size() >= limit) return;
    text.append(more, 0, limit - text.size());
}

// The adapter's device type to use: the first hardware device unless hardware is disabled,
// else the last other one; with windowed, only those that can draw in a window. The count of
// devices when there is none.
std::size_t ChooseDeviceType(const AdapterInfo& adapter, bool windowed) {
    // The device count serves as "none found", so callers must compare the result with
    // `devices.size()` before indexing.
    std::size_t chosen = adapter.devices.size();
    for (std::size_t i = 0; i < adapter.devices.size(); ++i) {
        const DeviceChoice& c = adapter.devices[i];
        if (windowed && !c.canDoWindowed) continue;
        if (c.deviceType == D3DDEVTYPE_HAL) {
            if (adapter.disableHardware) continue;
            // A usable hardware device ends the search and replaces any other type met earlier.
            // For SW, HAL, REF the result is 1; with hardware disabled, index 0 is taken, HAL is
            // skipped and the result is 2.
            chosen = i;
            break;
        }
        chosen = i;
    }
    return chosen;
}

}  // namespace

// Starts from `currentMode` and stores the next mode there, so repeated calls walk down the list.
// The walk must end: a step either leaves 32-bit for another format at the same size, or goes to a
// strictly smaller area. When nothing is left, `currentMode` keeps its value.
bool FindNextLowerMode(DeviceChoice& choice) {
    // Also catches NoModeChosen (0xFFFF), which lies far above the 150 modes a choice may hold.
    if (choice.currentMode >= choice.modes.size()) return false;
    const ModeChoice current = choice.modes[choice.currentMode];
    // The same size in a format of fewer bits comes first.
    if (Is32BitFormat(current.format)) {
        for (std::size_t i = 0; i < choice.modes.size(); ++i) {
            const ModeChoice& m = choice.modes[i];
            if (i != choice.currentMode && m.width == current.width && m.height == current.height &&
                !Is32BitFormat(m.format)) {
                choice.currentMode = DWORD(i);
                return true;
            }
        }
    }
    // Then the largest smaller mode, a 32-bit one before any other.
    std::size_t best = choice.modes.size();
    for (std::size_t i = 0; i < choice.modes.size(); ++i) {
        const ModeChoice& m = choice.modes[i];
        // Modes of equal area are excluded as well; without that, two modes of the same size could
        // hand the choice back and forth for ever.
        if (i == choice.currentMode || Area(m) >= Area(current)) continue;
        if (best == choice.modes.size()) {
            best = i;
            continue;
        }
        const ModeChoice& b = choice.modes[best];
        // From 1024x768 in 16 bits, with 640x480 in 32 bits, then 800x600 in 16 bits, then 800x600
        // in 32 bits listed, `best` moves to the second for its area and to the third for its
        // format.
        if (Area(m) > Area(b) || (!Is32BitFormat(b.format) && Is32BitFormat(m.format))) best = i;
    }
    if (best == choice.modes.size()) return false;
    choice.currentMode = DWORD(best);
    return true;
}

// Works in a fixed order: create the devices, refresh the monitor rectangles, compute the total
// rectangle, then run the resource hooks. It returns S_OK even when something failed; failures are
// reported through SetError, so the error state has to be consulted instead of the result.
HRESULT CD3DScreensaver::CreateDevices() {
    if (mode == ModeFullScreen) {
        for (MonitorEntry& m : monitors) {
            if (m.adapterIndex < 0 || std::size_t(m.adapterIndex) >= adapters.size()) continue;
            AdapterInfo& adapter = *adapters[std::size_t(m.adapterIndex)];
            // With hardware disabled and no usable software device there is nothing to draw with,
            // so the monitor goes without a device and this doesn't count as an error.
            if (adapter.disableHardware && !adapter.hasCompatibleSoftware)
                adapter.leaveBlack = true;
            if (adapter.leaveBlack || adapter.devices.empty()) continue;
            if (devices.size() >= saver_limits::Devices) break;
            // Must be set before the device is created, because FillPresentParameters copies it
            // into `hDeviceWindow`.
            adapter.deviceWindow = m.window;
            MonitorDevice record;
            record.adapterIndex = m.adapterIndex;
            record.monitorIndex = adapter.monitorIndex;
            // A failure on one monitor doesn't stop the loop, so the remaining monitors still get
            // their devices. Only records with a created device enter `devices`.
            if (FAILED(CreateFullScreenDevice(record)))
                SetError(saver_error::CreateDeviceFailed);
            else
                devices.push_back(std::move(record));
        }
    } else {
        // HandleDeviceLossAndRender reads this flag to decide whether the desktop mode must be
        // read again before a reset.
        windowed = true;
        GetClientRect(mainWindow, &renderTotalRect);
        renderCurrentRect = renderTotalRect;
        int best = GetBestAdapter();
        if (best < 0) {
            SetError(saver_error::CreateDeviceFailed);
        } else {
            adapters[std::size_t(best)]->deviceWindow = mainWindow;
            MonitorDevice record;
            record.adapterIndex = best;
            record.monitorIndex = adapters[std::size_t(best)]->monitorIndex;
            if (FAILED(CreateWindowedDevice(record)))
                SetError(mode == ModePreview ? saver_error::NoPreview
                                             : saver_error::CreateDeviceFailed);
            else
                devices.push_back(std::move(record));
        }
    }

    // Full-screen devices may have changed the display modes, and with them the desktop layout, so
    // the rectangles are read again after creation and the windows moved to match.
    for (MonitorEntry& m : monitors) {
        MONITORINFO info{};
        // GetMonitorInfoW fails unless the structure's size is filled in beforehand.
        info.cbSize = sizeof info;
        if (!m.monitor || !GetMonitorInfoW(m.monitor, &info)) continue;
        m.screenRect = info.rcMonitor;
        if (mode == ModeFullScreen && m.window) {
            const RECT& r = m.screenRect;
            SetWindowPos(m.window, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOACTIVATE);
        }
    }

    if (mode == ModeFullScreen) {
        // The first rectangle is copied, not merged with the old value; otherwise a lone device on
        // a monitor starting at x = 1920 could give a total that starts elsewhere. Rectangles
        // (0,0)-(1920,1080) and (1920,0)-(3200,1024) give (0,0)-(3200,1080).
        bool first = true;
        for (const MonitorDevice& d : devices) {
            if (d.monitorIndex < 0) continue;
            const RECT& r = monitors[std::size_t(d.monitorIndex)].screenRect;
            if (first) {
                renderTotalRect = r;
                first = false;
            } else {
                renderTotalRect.left = std::min(renderTotalRect.left, r.left);
                renderTotalRect.top = std::min(renderTotalRect.top, r.top);
                renderTotalRect.right = std::max(renderTotalRect.right, r.right);
                renderTotalRect.bottom = std::max(renderTotalRect.bottom, r.bottom);
            }
        }
    }

    // After a creation failure no scene resources are made for any device. A hook that fails
    // inside the loop skips only the rest of its own device's set-up.
    if (!errorMode) {
        for (std::size_t i = 0; i < devices.size(); ++i) {
            // The hooks take no device argument, so the device must be made current before they
            // are called.
            SelectMonitorDevice(i);
            if (FAILED(CreateDeviceResources())) {
                SetError(saver_error::DeviceHookFailed);
                continue;
            }
            // Each flag is set only after its hook succeeded; ReleaseDevices uses them to undo
            // exactly the steps that were completed.
            devices[i].resourcesCreated = true;
            if (FAILED(RestoreDeviceResources())) {
                SetError(saver_error::DeviceHookFailed);
                continue;
            }
            devices[i].resourcesRestored = true;
        }
        // This fills the texts in the device records; the shell's own `deviceText` is refreshed at
        // the next SelectMonitorDevice.
        UpdateDeviceText();
    }
    mouseMoveCount = 0;
    return S_OK;
}

// Returns the first adapter, in monitor order, with a compatible hardware device; failing that,
// the last one with compatible software, or -1 when there is neither.
int CD3DScreensaver::GetBestAdapter() {
    int software = -1;
    for (const MonitorEntry& m : monitors) {
        if (m.adapterIndex < 0 || std::size_t(m.adapterIndex) >= adapters.size()) continue;
        const AdapterInfo& a = *adapters[std::size_t(m.adapterIndex)];
        if (a.hasCompatibleHal) return m.adapterIndex;
        if (a.hasCompatibleSoftware) software = m.adapterIndex;
    }
    return software;
}

void CD3DScreensaver::FillPresentParameters(MonitorDevice& record, const AdapterInfo& adapter,
                                            const ModeChoice& m, bool windowedDevice) {
    D3DPRESENT_PARAMETERS& pp = record.presentParameters;
    // Direct3D may write to this structure during CreateDevice, so every attempt starts from a
    // cleared one.
    pp = {};
    // In a window, a size of zero makes Direct3D take the size of the device window's client area.
    pp.BackBufferWidth = windowedDevice ? 0 : m.width;
    pp.BackBufferHeight = windowedDevice ? 0 : m.height;
    pp.BackBufferFormat = m.format;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = antialiasing > 0 ? D3DMULTISAMPLE_NONMASKABLE : D3DMULTISAMPLE_NONE;
    pp.MultiSampleQuality = 0;
    // Multisampling is only allowed with the discard effect. The copy effect in turn requires the
    // single back buffer set above.
    pp.SwapEffect = antialiasing > 0 ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = adapter.deviceWindow;
    pp.Windowed = windowedDevice ? TRUE : FALSE;
    pp.EnableAutoDepthStencil = useDepthBuffer ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = m.depthStencilFormat;
    pp.Flags = 0;
    pp.FullScreen_RefreshRateInHz = 0;
    pp.PresentationInterval =
        windowedDevice ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_ONE;
}

// Picks the device type, then a starting mode, then tries to create the device, going down through
// the smaller modes on failure. The record receives its device, type and flags only on success,
// though its present parameters change with each attempt.
HRESULT CD3DScreensaver::CreateFullScreenDevice(MonitorDevice& record) {
    AdapterInfo& adapter = *adapters[std::size_t(record.adapterIndex)];
    const std::size_t chosen = ChooseDeviceType(adapter, false);
    if (chosen == adapter.devices.size()) return saver_error::NoDeviceForMode;
    adapter.currentDevice = chosen;
    DeviceChoice& choice = adapter.devices[chosen];
    if (choice.modes.empty()) return saver_error::NoDeviceForMode;

    // The stored mode when it is still offered, else one chosen for the device type.
    std::size_t modeIndex = choice.modes.size();
    // A preferred width of 0 means automatic. Otherwise size and format must all match; a stored
    // mode that is no longer listed falls through to the choice below.
    if (adapter.preferredWidth) {
        for (std::size_t i = 0; i < choice.modes.size(); ++i) {
            const ModeChoice& m = choice.modes[i];
            if (m.width == adapter.preferredWidth && m.height == adapter.preferredHeight &&
                m.format == adapter.preferredFormat) {
                modeIndex = i;
                break;
            }
        }
    }
    if (modeIndex == choice.modes.size()) {
        if (choice.deviceType == D3DDEVTYPE_SW) {
            for (std::size_t i = 0; i < choice.modes.size(); ++i) {
                const ModeChoice& m = choice.modes[i];
                // Software devices get the lowest height other than 400. Given 640x400, 640x480 in
                // 32 bits, 640x480 in 16 bits and 800x600, the first is skipped and the third
                // wins, since at equal height a mode that isn't 16-bit gives way to the later one.
                if (m.height == 400) continue;
                if (modeIndex == choice.modes.size()) {
                    modeIndex = i;
                    continue;
                }
                const ModeChoice& b = choice.modes[modeIndex];
                if (m.height < b.height || (m.height == b.height && !Is16BitFormat(b.format)))
                    modeIndex = i;
            }
        } else {
            for (std::size_t i = 0; i < choice.modes.size(); ++i) {
                const ModeChoice& m = choice.modes[i];
                if (m.width != adapter.desktopMode.Width || m.height != adapter.desktopMode.Height)
                    continue;
                // The first mode of desktop size is kept as a reserve, whatever its format, while
                // the search goes on for a 32-bit one of that size.
                if (modeIndex == choice.modes.size()) modeIndex = i;
                if (Is32BitFormat(m.format)) {
                    modeIndex = i;
                    break;
                }
            }
        }
        // Reached when no mode passed the tests above, for example when the desktop size isn't
        // listed; the list is known not to be empty here.
        if (modeIndex == choice.modes.size()) modeIndex = 0;
    }
    choice.currentMode = DWORD(modeIndex);

    bool fallback = false;
    HRESULT hr = E_FAIL;
    for (;;) {
        const ModeChoice& m = choice.modes[choice.currentMode];
        FillPresentParameters(record, adapter, m, false);
        // Declared inside the loop so that each attempt begins with an empty holder; a device is
        // moved into the record only once CheckNewDevice has accepted it.
        ComHolder<IDirect3DDevice9> created;
        // All full-screen devices share `mainWindow` as focus window, while each draws to its own
        // `hDeviceWindow`.
        hr = direct3D->CreateDevice(UINT(record.adapterIndex), choice.deviceType, mainWindow,
                                    m.behaviourFlags, &record.presentParameters, created.Out());
        if (SUCCEEDED(hr)) {
            hr = CheckNewDevice(created.Get());
            if (SUCCEEDED(hr)) {
                record.device = std::move(created);
                record.deviceType = choice.deviceType;
                record.behaviourFlags = m.behaviourFlags;
                break;
            }
        }
        fallback = true;
        // When no lower mode remains, the error of the last attempt is returned and the stored
        // preference stays untouched.
        if (!FindNextLowerMode(choice)) return hr;
    }

    // The mode that worked becomes the preference before it is written. If 1920x1080 fails in
    // X8R8G8B8 and works in R5G6B5, the latter is stored and will be tried first next time.
    if (fallback) {
        adapter.preferredWidth = record.presentParameters.BackBufferWidth;
        adapter.preferredHeight = record.presentParameters.BackBufferHeight;
        adapter.preferredFormat = record.presentParameters.BackBufferFormat;
        WriteFallbackMode(adapter);
    }
    return S_OK;
}

// Tests the adapter's `currentDevice`, so the caller must have set that first. `behaviourFlags` is
// written only if every check passes.
HRESULT CD3DScreensaver::CheckWindowedFormat(UINT adapterIndex, D3DFORMAT backBufferFormat,
                                             DWORD* behaviourFlags, D3DFORMAT* depthStencil) {
    AdapterInfo& adapter = *adapters[adapterIndex];
    const DeviceChoice& choice = adapter.devices[adapter.currentDevice];
    if (FAILED(direct3D->CheckDeviceType(adapterIndex, choice.deviceType,
                                         adapter.desktopMode.Format, backBufferFormat, TRUE)))
        return E_FAIL;
    DWORD flags = ChooseBehaviourFlags(adapterIndex, choice.caps, backBufferFormat);
    // Zero flags mean that no kind of vertex processing was found for this format.
    if (!flags) return E_FAIL;
    if (!FindDepthStencilFormat(adapterIndex, choice.deviceType, backBufferFormat, depthStencil))
        return E_FAIL;
    *behaviourFlags = flags;
    return S_OK;
}

HRESULT CD3DScreensaver::CreateWindowedDevice(MonitorDevice& record) {
    AdapterInfo& adapter = *adapters[std::size_t(record.adapterIndex)];
    const std::size_t chosen = ChooseDeviceType(adapter, true);
    if (chosen == adapter.devices.size()) return saver_error::NoDeviceForMode;
    // Has to precede the format checks, which look up the device through `currentDevice`.
    adapter.currentDevice = chosen;
    const DeviceChoice& choice = adapter.devices[chosen];

    // The order is the preference: the desktop's own format comes first, and the first format to
    // pass all checks is used.
    const D3DFORMAT candidates[] = {adapter.desktopMode.Format, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,
                                    D3DFMT_A1R5G5B5, D3DFMT_R5G6B5};
    ModeChoice m;
    bool found = false;
    for (D3DFORMAT f : candidates) {
        if (SUCCEEDED(CheckWindowedFormat(UINT(record.adapterIndex), f, &m.behaviourFlags,
                                          &m.depthStencilFormat))) {
            m.format = f;
            found = true;
            break;
        }
    }
    if (!found) return E_FAIL;
    FillPresentParameters(record, adapter, m, true);
    ComHolder<IDirect3DDevice9> created;
    HRESULT hr = direct3D->CreateDevice(UINT(record.adapterIndex), choice.deviceType, mainWindow,
                                        m.behaviourFlags, &record.presentParameters, created.Out());
    if (FAILED(hr)) return hr;
    record.device = std::move(created);
    record.deviceType = choice.deviceType;
    record.behaviourFlags = m.behaviourFlags;
    return hr;
}

// Makes one device current for the hooks by updating the shared `device`, rectangle, back buffer
// description and texts. `index` must be below `devices.size()`. In windowed modes
// `renderCurrentRect` keeps the client area set by CreateDevices.
void CD3DScreensaver::SelectMonitorDevice(std::size_t index) {
    MonitorDevice& d = devices[index];
    device = d.device.Get();
    if (mode == ModeFullScreen && d.monitorIndex >= 0 &&
        std::size_t(d.monitorIndex) < monitors.size())
        renderCurrentRect = monitors[std::size_t(d.monitorIndex)].screenRect;
    if (device) {
        IDirect3DSurface9* backBuffer = nullptr;
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer))) {
            backBuffer->GetDesc(&backBufferDesc);
            // GetBackBuffer adds a reference. If it were kept, a later Reset of the device would
            // fail.
            backBuffer->Release();
        }
    }
    deviceText = d.deviceText;
    frameRateText = d.frameRateText;
    // Called last, so that the application's hook already sees the new device's state.
    OnMonitorSelected(int(index));
}

// Renders every device first and presents them together afterwards. A lost device or a failed
// reset leaves the function early, so no monitor shows a new picture in that frame.
void CD3DScreensaver::HandleDeviceLossAndRender() {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        SelectMonitorDevice(i);
        MonitorDevice& d = devices[i];
        HRESULT hr = device->TestCooperativeLevel();
        if (hr == D3DERR_DEVICELOST) return;  // nothing more this frame, nothing presented
        if (hr == D3DERR_DEVICENOTRESET) {
            // The desktop mode may have changed while the device was lost, and a windowed device
            // depends on it.
            if (windowed)
                direct3D->GetAdapterDisplayMode(
                    UINT(d.adapterIndex), &adapters[std::size_t(d.adapterIndex)]->desktopMode);
            // Reset fails while resources in the default pool still exist, so they go first.
            // Clearing the flag keeps ReleaseDevices from releasing them again if the reset or the
            // restore fails.
            if (d.resourcesRestored) {
                ReleaseDeviceResources();
                d.resourcesRestored = false;
            }
            if (SUCCEEDED(device->Reset(&d.presentParameters)) &&
                SUCCEEDED(RestoreDeviceResources())) {
                d.resourcesRestored = true;
            } else {
                // A device that could not be reset draws nothing more; the error box takes
                // over from the next step.
                errorMode = true;
                return;
            }
        }
        RenderSceneAnswering();
    }
    // A frame cut short by an end shows nothing: the saver ends before the next.
    if (endNoted) return;
    // The result isn't examined here; a device lost by now is noticed by TestCooperativeLevel in
    // the next frame.
    for (MonitorDevice& d : devices) d.device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Undoes the set-up in reverse for each device: restored resources, created resources, then the
// device itself. The Direct3D object goes after all devices.
void CD3DScreensaver::ReleaseDevices() {
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The release hooks work on the current device, so it is selected while it still exists.
        SelectMonitorDevice(i);
        MonitorDevice& d = devices[i];
        if (d.resourcesRestored) {
            ReleaseDeviceResources();
            d.resourcesRestored = false;
        }
        if (d.resourcesCreated) {
            DestroyDeviceResources();
            d.resourcesCreated = false;
        }
        d.device.Release();
    }
    devices.clear();
    // This pointer doesn't own its device and would otherwise still refer to the last one
    // released.
    device = nullptr;
    direct3D.Release();
}

void CD3DScreensaver::UpdateDeviceText() {
    for (MonitorDevice& d : devices) {
        bool hal = d.deviceType == D3DDEVTYPE_HAL;
        const char* type = hal ? "HAL" : d.deviceType == D3DDEVTYPE_SW ? "SW" : "REF";
        const char* suffix = "";
        DWORD f = d.behaviourFlags;
        // The pure flag accompanies hardware vertex processing, so the pair is tested before
        // hardware alone, which would match too.
        if ((f & D3DCREATE_HARDWARE_VERTEXPROCESSING) && (f & D3DCREATE_PUREDEVICE))
            suffix = hal ? " (pure hw vp)" : " (simulated pure hw vp)";
        else if (f & D3DCREATE_HARDWARE_VERTEXPROCESSING)
            suffix = hal ? " (hw vp)" : " (simulated hw vp)";
        else if (f & D3DCREATE_MIXED_VERTEXPROCESSING)
            suffix = hal ? " (mixed vp)" : " (simulated mixed vp)";
        else if (f & D3DCREATE_SOFTWARE_VERTEXPROCESSING)
            suffix = " (sw vp)";
        WString text = platform::Utf8ToUtf16(std::string(type) + suffix);
        if (hal && d.adapterIndex >= 0 && std::size_t(d.adapterIndex) < adapters.size()) {
            const char* description = adapters[std::size_t(d.adapterIndex)]->identifier.Description;
            // The description is in the system's code page, which is UTF-8 here.
            std::size_t length = strnlen(description, 299);
            // Both appends share one limit. "HAL (pure hw vp)" has 16 characters and the separator
            // 2, which leaves 71 of the 89 for the description; a longer one is cut.
            AppendBounded(text, u": ", saver_limits::DeviceTextLength);
            AppendBounded(text, platform::Utf8ToUtf16(std::string_view(description, length)),
                          saver_limits::DeviceTextLength);
        }
        if (text.size() > saver_limits::DeviceTextLength)
            text.resize(saver_limits::DeviceTextLength);
        d.deviceText = std::move(text);
    }
}
