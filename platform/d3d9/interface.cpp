// IDirect3D9: adapters (one per display), their modes and caps answered from what the GL
// implementation can do, and CreateDevice.
#include "platform/d3d9/interface.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/d3d9/device.h"
#include "platform/d3d9/headless.h"
#include "platform/win32/display.h"

namespace platform::d3d9 {
namespace {

// Takes a snapshot of the attached monitors. The position in this list becomes the adapter
// ordinal, so a skipped monitor leaves no gap in the numbering.
std::vector<AdapterDesc> ListAdapters() {
    std::vector<AdapterDesc> list;
    for (const display::Monitor& m : display::Monitors()) {
        if (!m.handle) continue;  // not attached to the desktop
        AdapterDesc a;
        a.width = m.current.width;
        a.height = m.current.height;
        a.refreshRate = m.current.frequency;
        a.monitor = m.handle;
        for (const display::Mode& mode : m.modes) {
            // An adapter whose modes are all dropped here is still listed, with an empty mode
            // list. Depths other than 32 and 16 bits map to D3DFMT_UNKNOWN and are dropped as
            // well, so a 24-bit mode is not enumerated.
            if (mode.width < 640 || mode.height < 400) continue;
            D3DFORMAT f = mode.bitsPerPixel == 32   ? D3DFMT_X8R8G8B8
                          : mode.bitsPerPixel == 16 ? D3DFMT_R5G6B5
                                                    : D3DFMT_UNKNOWN;
            if (f != D3DFMT_UNKNOWN)
                a.modes.push_back({mode.width, mode.height, mode.frequency, f});
        }
        list.push_back(std::move(a));
    }
    return list;
}

// The formats an adapter's display can be in, the same two that ListAdapters gives its modes.
bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

// Wider than the display formats: a back buffer may also carry alpha or 15-bit colour, although no
// listed mode does.
bool IsBackBufferFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5;
}

// Matches the format exactly and keeps the list's order, so that the mode numbers EnumAdapterModes
// takes run from 0 to GetAdapterModeCount - 1 for the same format. Asking for A8R8G8B8 gives an
// empty list, since modes are stored as X8R8G8B8.
std::vector<D3DDISPLAYMODE> ModesOf(const AdapterDesc& a, D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes;
    for (const D3DDISPLAYMODE& m : a.modes)
        if (m.Format == format) modes.push_back(m);
    return modes;
}

}  // namespace

// The cast gives null both for a null pointer and for another implementation of the interface, so
// this hook and those below turn either away without touching it.
bool SimulateDeviceLost(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d) return false;
    d->SetLossState(LossState::Lost);
    return true;
}

bool SimulateDeviceNotReset(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d) return false;
    d->SetLossState(LossState::NotReset);
    return true;
}

std::uint64_t PresentCount(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->PresentCount() : 0;
}

std::size_t ObjectCount(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->ObjectCount() : 0;
}

// The rate is written whether or not the device paces its presents; for a device that is not ours
// *hz is left as it was.
bool PresentsPaced(IDirect3DDevice9* device, unsigned* hz) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d) return false;
    if (hz) *hz = d->Pacer().Rate();
    return d->PacesPresents();
}

bool SetPresentClock(IDirect3DDevice9* device, std::function<double()> now,
                     std::function<void(double)> sleep) {
    auto* d = dynamic_cast<Device*>(device);
    if (!d) return false;
    d->Pacer().SetClock(std::move(now), std::move(sleep));
    return true;
}

std::uint64_t PresentSleeps(IDirect3DDevice9* device) {
    auto* d = dynamic_cast<Device*>(device);
    return d ? d->Pacer().Sleeps() : 0;
}

Direct3D9::Direct3D9(GlCaps caps) : caps(std::move(caps)), adapters(ListAdapters()) {}

UINT Direct3D9::GetAdapterCount() { return UINT(adapters.size()); }

HRESULT Direct3D9::GetAdapterIdentifier(UINT Adapter, DWORD Flags,
                                        D3DADAPTER_IDENTIFIER9* pIdentifier) {
    if (!pIdentifier || Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    // Fields not set below, such as the driver version and the vendor and device ids, read as
    // zero.
    std::memset(pIdentifier, 0, sizeof(*pIdentifier));
    std::snprintf(pIdentifier->Driver, sizeof(pIdentifier->Driver), "%s", "OpenGL 4.5");
    std::snprintf(pIdentifier->Description, sizeof(pIdentifier->Description), "%s",
                  caps.renderer.c_str());
    // Ordinals count from 0 and display names from 1, so adapter 0 gets the name ending in
    // DISPLAY1.
    std::snprintf(pIdentifier->DeviceName, sizeof(pIdentifier->DeviceName), "\\\\.\\DISPLAY%u",
                  Adapter + 1);
    // A stable identifier per renderer and adapter: the same machine reports the same GUID.
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is mixed in by xor and then a multiply that wraps at 64 bits, so the order of the
    // characters matters. The cast to BYTE gives the same hash whether char is signed or not.
    for (char c : caps.renderer + caps.vendor) h = (h ^ BYTE(c)) * 1099511628211ull;
    // Adapters of one machine share the hash up to here; the ordinal changes its low bits, which
    // reach Data1 and so tell the adapters apart.
    h ^= Adapter;
    GUID& g = pIdentifier->DeviceIdentifier;
    g.Data1 = DWORD(h);
    g.Data2 = WORD(h >> 32);
    // Forces the top four bits to 4, the version field of a random GUID: hash bits ABCD hex become
    // 4BCD.
    g.Data3 = WORD(((h >> 48) & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.Data4[i] = BYTE((h * (i + 3)) >> (8 * (i % 8)));
    // Forces the top two bits to binary 10, the GUID variant field: FF hex becomes BF.
    g.Data4[0] = BYTE((g.Data4[0] & 0x3F) | 0x80);
    return D3D_OK;
}

// The return type has no room for an error, so a bad ordinal counts as an adapter without modes.
UINT Direct3D9::GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) {
    if (Adapter >= adapters.size()) return 0;
    return UINT(ModesOf(adapters[Adapter], Format).size());
}

HRESULT Direct3D9::EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode,
                                    D3DDISPLAYMODE* pMode) {
    if (!pMode || Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    auto modes = ModesOf(adapters[Adapter], Format);
    // Mode counts within the asked format, not over the adapter's whole list.
    if (Mode >= modes.size()) return D3DERR_INVALIDCALL;
    *pMode = modes[Mode];
    return D3D_OK;
}

HRESULT Direct3D9::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) {
    if (!pMode || Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    // Size and rate are those found when this object was made; a later change of the desktop's
    // mode does not show here.
    const AdapterDesc& a = adapters[Adapter];
    *pMode = {a.width, a.height, a.refreshRate, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT Direct3D9::CheckDeviceType(UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT BackBufferFormat, BOOL bWindowed) {
    // In these checks a bad ordinal is an invalid call, while a combination that is merely not
    // offered is D3DERR_NOTAVAILABLE, so a caller can go on to try another.
    if (Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    if (DevType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    if (!IsDisplayFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
    // In a window an unknown format stands for the display's current one, so there is nothing to
    // check. Full screen it falls through and the next test refuses it.
    if (bWindowed && BackBufferFormat == D3DFMT_UNKNOWN) return D3D_OK;
    if (!IsBackBufferFormat(BackBufferFormat)) return D3DERR_NOTAVAILABLE;
    // Full screen keeps the display's colour depth.
    if (!bWindowed &&
        LookUpFormat(BackBufferFormat).bytesPerBlock != LookUpFormat(AdapterFormat).bytesPerBlock)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

// Narrows down in steps: the format needs GL storage, compressed ones need the S3TC extension, and
// then the usage picks the rule. The depth-stencil bit is tested first, so it decides when the
// render target bit is set too. With neither bit, only plain textures and surfaces pass; cube and
// volume textures are refused.
bool Direct3D9::FormatUsable(DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) const {
    const FormatInfo& info = LookUpFormat(CheckFormat);
    if (!info.internalFormat) return false;
    if (info.compressed && !caps.s3tc) return false;
    if (Usage & D3DUSAGE_DEPTHSTENCIL)
        return info.depth && (RType == D3DRTYPE_SURFACE || RType == D3DRTYPE_TEXTURE);
    // A depth format gets this far only without D3DUSAGE_DEPTHSTENCIL, and is refused as a colour
    // target or ordinary texture.
    if (info.depth) return false;
    if (Usage & D3DUSAGE_RENDERTARGET) return info.renderable;
    return RType == D3DRTYPE_TEXTURE || RType == D3DRTYPE_SURFACE;
}

HRESULT Direct3D9::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                     DWORD Usage, D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) {
    if (Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
    return FormatUsable(Usage, RType, CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D9::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType,
                                          D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
                                          D3DFORMAT DepthStencilFormat) {
    if (Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL || !IsDisplayFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
    // Each format is judged alone and their bit depths are not compared, so a 16-bit target may go
    // with a deeper depth buffer as long as both pass.
    if (!LookUpFormat(RenderTargetFormat).renderable || !LookUpFormat(DepthStencilFormat).depth)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

void Direct3D9::FillCaps(UINT Adapter, D3DCAPS9& c) const {
    // Whatever is not set below stays zero, which a caller reads as not supported. The vertex and
    // pixel shader versions are among these, so the device presents itself as fixed function.
    std::memset(&c, 0, sizeof(c));
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = Adapter;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_HWRASTERIZATION;
    // Every operation from DISABLE to DOTPRODUCT3 except PREMODULATE.
    c.TextureOpCaps = 0x00FFFFFFu & ~0x00010000u;
    // The smaller of the driver's limit and the layer's own: a driver that reports 16384 is cut to
    // limits::MaxTextureSize when that is lower.
    DWORD size = DWORD(std::min(caps.maxTextureSize, int(limits::MaxTextureSize)));
    c.MaxTextureWidth = size;
    c.MaxTextureHeight = size;
    // ShaderProgram::SetSamplerStage checks stages against the same constant, so a stage number
    // that these caps allow is in range there.
    c.MaxTextureBlendStages = limits::Stages;
    c.MaxSimultaneousTextures = limits::Stages;
    c.MaxActiveLights = limits::Lights;
    c.MaxUserClipPlanes = limits::ClipPlanes;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreamStride = 255;
}

HRESULT Direct3D9::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) {
    if (!pCaps || Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    FillCaps(Adapter, *pCaps);
    return D3D_OK;
}

HMONITOR Direct3D9::GetAdapterMonitor(UINT Adapter) {
    return Adapter < adapters.size() ? adapters[Adapter].monitor : nullptr;
}

// Checks the arguments, makes a GL context, hands it to a new Device and lets Initialise apply the
// presentation parameters. The out pointer is cleared before the other checks, so each failure
// after that leaves the caller with null.
HRESULT Direct3D9::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
                                DWORD BehaviorFlags, D3DPRESENT_PARAMETERS* pPresentationParameters,
                                IDirect3DDevice9** ppReturnedDeviceInterface) {
    if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
    *ppReturnedDeviceInterface = nullptr;
    if (!pPresentationParameters || Adapter >= adapters.size()) return D3DERR_INVALIDCALL;
    if (DeviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    DWORD processing =
        BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one processing bit must be set. Comparing the masked value with each bit in turn
    // refuses none at all as well as two together.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // A pure device has no software vertex processing to fall back on, so the mixed and software
    // modes contradict it.
    if ((BehaviorFlags & D3DCREATE_PUREDEVICE) && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    try {
        // The device window wins over the focus window. With neither, window stays null and the
        // device renders offscreen.
        HWND window = pPresentationParameters->hDeviceWindow
                          ? pPresentationParameters->hDeviceWindow
                          : hFocusWindow;
        std::string error;
        std::unique_ptr<gl::Context> context;
        if (window) context = gl::CreateWindowContext(window, &error);
        // Also reached when the window has no SDL window behind it or its context could not be
        // made; the device then renders offscreen instead of failing.
        if (!context) context = gl::CreateOffscreenContext(&error);
        if (!context) return D3DERR_NOTAVAILABLE;
        // The context moves into the device, so from here on its lifetime follows the device's.
        auto* device = new Device(this, Adapter, window, std::move(context));
        HRESULT hr = device->Initialise(*pPresentationParameters);
        if (FAILED(hr)) {
            device->Release();
            return hr;
        }
        *ppReturnedDeviceInterface = device;
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        // Callers of the COM interface expect an HRESULT, so running out of memory becomes one
        // instead of passing through as an exception.
        return E_OUTOFMEMORY;
    }
}

const AdapterDesc& Direct3D9::AdapterInfo(UINT adapter) const { return adapters.at(adapter); }

}  // namespace platform::d3d9

namespace {

// Finds out once what this GL implementation offers, on a short-lived offscreen context.
bool ProbeGl(platform::d3d9::GlCaps& caps) {
    std::string error;
    auto context = platform::d3d9::gl::CreateOffscreenContext(&error);
    // The queries below answer for the current context, so this must come before them.
    if (!context || !context->MakeCurrent()) return false;
    // epoxy gives the version as ten times the major number plus the minor, so 45 is OpenGL 4.5.
    // That version made core the direct state access calls this layer uses, such as
    // glCreateBuffers and glBlitNamedFramebuffer.
    if (epoxy_gl_version() < 45) return false;
    // Copied, because the text belongs to GL and the context goes when this function returns.
    caps.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    caps.vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    caps.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    return true;
}

}  // namespace

// Null stands for each failure alike: another SDK version, no usable GL 4.5 context, or no memory.
// Otherwise the caller owns the returned object and ends it with Release.
IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    try {
        platform::d3d9::GlCaps caps;
        if (!ProbeGl(caps)) return nullptr;
        return new platform::d3d9::Direct3D9(std::move(caps));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
