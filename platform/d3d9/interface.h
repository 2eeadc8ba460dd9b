// Direct3D9: the IDirect3D9 object, holding the adapter list and the GL capabilities
// found when it was made.
#pragma once

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device.h"

namespace platform::d3d9 {

// One adapter per monitor of the desktop, in the display module's order.
struct AdapterDesc {
    // The monitor's current mode when the adapter was listed; GetAdapterDisplayMode reports these
    // values.
    UINT width = 0, height = 0, refreshRate = 60;
    HMONITOR monitor = nullptr;
    std::vector<D3DDISPLAYMODE> modes;  // X8R8G8B8 and R5G6B5 modes of at least 640 x 400
};

// The Adapter argument of the methods is an index into the adapter list. List and capabilities are
// both fixed at construction, so a monitor attached later shows up only in a newly made object.
class Direct3D9 final : public com::ComObject<IDirect3D9> {
public:
    explicit Direct3D9(GlCaps caps);

    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                 D3DADAPTER_IDENTIFIER9* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) override;
    HRESULT EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                             D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                            D3DFORMAT BackBufferFormat, BOOL bWindowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                              DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat,
                                   D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                         DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice9** ppReturnedDeviceInterface) override;

    // Clears the structure before filling it. Adapter is copied in unchecked, so the caller
    // validates it first, as GetDeviceCaps does.
    void FillCaps(UINT Adapter, D3DCAPS9& caps) const;
    // Takes no adapter, because the answer rests on the format table and the GL capabilities,
    // which all adapters share.
    bool FormatUsable(DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) const;
    // Throws std::out_of_range for a bad ordinal, unlike the interface methods, which answer with
    // an error, 0 or null.
    const AdapterDesc& AdapterInfo(UINT adapter) const;
    const GlCaps caps;

private:
    // Not changed after construction, so a reference from AdapterInfo holds for as long as this
    // object lives.
    std::vector<AdapterDesc> adapters;
};

}  // namespace platform::d3d9
