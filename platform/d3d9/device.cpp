// Device COM methods: argument checks, state recording, resources, targets and loss.
#include "platform/d3d9/device.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/d3d9/interface.h"
#include "platform/d3d9/program.h"
#include "platform/win32/window.h"

namespace platform::d3d9 {
namespace {

// No exception crosses the surface: allocation failures become E_OUTOFMEMORY.
template <class F>
HRESULT Guard(F&& f) {
    // Callers set their output pointer to null before entering, and the lambda stores the new
    // object as its last step. A throw on the way therefore leaves the caller with E_OUTOFMEMORY
    // and a null pointer.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// VX_GL_DEBUG=1 reports every GL error and warning of the device's context on stderr.
void APIENTRY PrintGlMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei,
                             const GLchar* message, const void*) {
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return;
    std::fprintf(stderr, "d3d9 GL %s: %s\n", type == GL_DEBUG_TYPE_ERROR ? "error" : "message",
                 message);
}

// Sums the bytes of a mip chain, halving each side per level but never below 1. For 8x2 with four
// levels the sizes are 8x2, 4x1, 2x1 and 1x1, or 23 texels. Without the clamp a non-square chain
// would reach a side of 0.
std::size_t ChainBytes(const FormatInfo& info, UINT w, UINT h, UINT levels) {
    std::size_t total = 0;
    for (UINT l = 0; l < levels; ++l)
        total += LevelBytes(info, std::max(1u, w >> l), std::max(1u, h >> l));
    return total;
}

// Counts levels until both sides have shifted to zero, so the longer side decides. For 8x2, 8 >> 3
// is still 1 and 8 >> 4 is 0, which gives 4 levels. CreateTexture calls it after the size limits
// are checked, so the shift stays below the width of UINT.
UINT FullChain(UINT w, UINT h) {
    UINT levels = 1;
    while ((w >> levels) || (h >> levels)) ++levels;
    return levels;
}

}  // namespace

// Only stores its arguments. GL setup, which can fail, is left to Initialise, and that must
// succeed before the device is used.
Device::Device(Direct3D9* parent, UINT adapter, HWND window, std::unique_ptr<gl::Context> context)
    : parentRef(parent, true),
      parent(parent),
      adapter(adapter),
      window(window),
      context(std::move(context)) {}

// GL names belong to this device's context, so they are deleted only while it is current. The
// context is a member and is destroyed after this body has run, so everything here still finds it
// alive.
Device::~Device() {
    if (MakeCurrent()) {
        for (TrackedResource* r : resources) {
            r->ReleaseGl();
            r->device = nullptr;
        }
    } else {
        // An object can outlive the device through a reference the application holds. Clearing its
        // pointer leaves it with a null device instead of a dangling one.
        for (TrackedResource* r : resources) r->device = nullptr;
    }
    resources.clear();
    if (!MakeCurrent()) {
        // Without the context the names cannot be deleted; never delete them in another one.
        for (auto& p : programs) p.second.Abandon();
        for (auto& l : layouts) l.second.vao.Abandon();
        for (auto& s : samplers) s.second.Abandon();
        for (TargetFramebuffer& f : targetFramebuffers) f.fbo.Abandon();
        readFramebuffer.Abandon();
        blitFramebuffer.Abandon();
        showFramebuffer.Abandon();
        resolveFramebuffer.Abandon();
        resolveTexture.Abandon();
        vertexStream.Abandon();
        uniformStream.Abandon();
    }
    // After the Abandon calls above, these clears only drop bookkeeping. When the context is
    // current they delete the GL objects.
    programs.clear();
    layouts.clear();
    samplers.clear();
    targetFramebuffers.clear();
    readFramebuffer.Reset();
    blitFramebuffer.Reset();
    showFramebuffer.Reset();
    resolveFramebuffer.Reset();
    resolveTexture.Reset();
    vertexStream.Release();
    uniformStream.Release();
}

const GlCaps& Device::Caps() const { return parent->caps; }

// Fixes the GL conventions the rest of the device relies on, makes the helper framebuffers and
// streams, then the back buffer and the default state. The state comes last because the default
// render target and viewport are taken from the back buffer.
HRESULT Device::Initialise(const D3DPRESENT_PARAMETERS& pp) {
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    // Direct3D's depth range is 0..1; our framebuffers keep Direct3D's top row first (the
    // vertex stage flips y), so GL window coordinates equal Direct3D's.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // GL assumes rows padded to 4 bytes by default. With alignment 1 a row of three 16-bit texels
    // is 6 bytes, not 8, so tightly packed rows transfer correctly in both directions.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Flat shading in Direct3D takes its colour from a primitive's first vertex, while GL uses the
    // last one unless told otherwise.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    if (const char* debug = std::getenv("VX_GL_DEBUG"); debug && *debug == '1') {
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the GL call that caused the message, so a
        // breakpoint in PrintGlMessage shows the offending caller on the stack.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(PrintGlMessage, nullptr);
    }
    readFramebuffer = gl::Framebuffer::Create();
    blitFramebuffer = gl::Framebuffer::Create();
    showFramebuffer = gl::Framebuffer::Create();
    resolveFramebuffer = gl::Framebuffer::Create();
    // A uniform range must start at a multiple of this value. At 256, a 100-byte block that starts
    // at 0 is followed by one at 256. The initial value stands if the query writes nothing.
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // A megabyte each: the frames of a scene stream kilobytes of vertices and constants (the
    // stored vertex buffers hold the rest), and the driver keeps a store resident whole. A
    // write that does not fit wraps onto fresh storage; one larger than the store grows it.
    vertexStream.Create(GL_ARRAY_BUFFER, std::size_t(1) << 20, 16);
    uniformStream.Create(GL_UNIFORM_BUFFER, std::size_t(1) << 20,
                         std::size_t(std::max(alignment, 16)));
    HRESULT hr = CreateBackBuffer(pp);
    if (FAILED(hr)) return hr;
    ResetStateToDefaults();
    return D3D_OK;
}

// Validates and completes a copy of the parameters before creating anything, and writes that copy
// back to the caller only on success. The members backBuffer and autoDepth are overwritten without
// being released, so the caller must have released and cleared them first, as Reset does.
HRESULT Device::CreateBackBuffer(const D3DPRESENT_PARAMETERS& in) {
    ForgetPresentTargets();
    D3DPRESENT_PARAMETERS pp = in;
    const AdapterDesc& a = parent->AdapterInfo(adapter);
    if (pp.Windowed) {
        // Zero sizes take the window's client area: the GL drawable, or the (headless)
        // window's client rectangle; with no window at all, the adapter's mode.
        int w = 0, h = 0;
        RECT client{};
        bool sized = context->WindowSize(&w, &h);
        HWND target = pp.hDeviceWindow ? pp.hDeviceWindow : window;
        if (!sized && target && GetClientRect(target, &client) && client.right > client.left &&
            client.bottom > client.top) {
            w = client.right - client.left;
            h = client.bottom - client.top;
            sized = true;
        }
        // Each side is filled in separately: a request of 0x480 takes its width from the window
        // and keeps 480. The lower bound of 1 keeps a window with no area from asking for an empty
        // texture.
        if (pp.BackBufferWidth == 0) pp.BackBufferWidth = sized ? UINT(std::max(w, 1)) : a.width;
        if (pp.BackBufferHeight == 0) pp.BackBufferHeight = sized ? UINT(std::max(h, 1)) : a.height;
        if (pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    } else if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) {
        // Only windowed devices may leave a size open; full screen must give both.
        return D3DERR_INVALIDCALL;
    }
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    UINT maxSize = UINT(std::max(Caps().maxTextureSize, 1));
    if (pp.BackBufferWidth > maxSize || pp.BackBufferHeight > maxSize) return D3DERR_INVALIDCALL;
    if (!LookUpFormat(pp.BackBufferFormat).renderable) return D3DERR_INVALIDCALL;
    if (pp.EnableAutoDepthStencil && !LookUpFormat(pp.AutoDepthStencilFormat).depth)
        return D3DERR_INVALIDCALL;
    if (pp.SwapEffect < D3DSWAPEFFECT_DISCARD || pp.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;

    // Antialiasing asks for a multisampled back buffer (and depth buffer); the quality level
    // is not used, four samples are.
    UINT samples = 0;
    // Zero samples means an ordinary texture. Otherwise the driver's maximum is capped at four: a
    // limit of 8 gives 4, a limit of 2 gives 2.
    if (pp.MultiSampleType != D3DMULTISAMPLE_NONE) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        samples = UINT(std::clamp(most, 0, 4));
    }
    auto colour = std::make_shared<TextureStorage>(this, pp.BackBufferWidth, pp.BackBufferHeight, 1,
                                                   D3DUSAGE_RENDERTARGET, pp.BackBufferFormat,
                                                   D3DPOOL_DEFAULT);
    // Set before Create, because the sample count is part of the allocation.
    colour->samples = samples;
    if (!colour->Create()) return D3DERR_OUTOFVIDEOMEMORY;
    std::shared_ptr<TextureStorage> depth;
    if (pp.EnableAutoDepthStencil) {
        depth = std::make_shared<TextureStorage>(this, pp.BackBufferWidth, pp.BackBufferHeight, 1,
                                                 D3DUSAGE_DEPTHSTENCIL, pp.AutoDepthStencilFormat,
                                                 D3DPOOL_DEFAULT);
        // Attachments of one framebuffer must agree in sample count, so the depth buffer takes the
        // colour buffer's value.
        depth->samples = samples;
        // Scenes that never test depth never hold it: made when first cleared or tested.
        depth->onFirstUse = true;
    }
    // Intervals other than IMMEDIATE wait for the display's refresh. Where the window system
    // cannot wait, Present sleeps to the mode's refresh rate itself.
    const bool immediate = pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
    const bool synced = context->SetSwapInterval(immediate ? 0 : 1);
    // The device sleeps by itself only when a wait was asked for and the swap interval was
    // refused. Pacing on top of a working swap interval would wait twice per frame.
    paced = !immediate && !synced;
    // A refresh rate requested for full screen wins; windowed devices, and a request of 0, use the
    // adapter's current rate.
    const UINT rate = !pp.Windowed && pp.FullScreen_RefreshRateInHz
                          ? pp.FullScreen_RefreshRateInHz
                          : parent->AdapterInfo(adapter).refreshRate;
    pacer.SetRate(rate);
    // The device keeps its implicit surfaces with private references only.
    backBuffer = new Surface(colour);
    // The private reference is taken before the one that came with new is given up. In the
    // opposite order the surface would have no reference left in between.
    backBuffer->AddRefPrivate();
    backBuffer->Release();
    if (depth) {
        autoDepth = new Surface(depth);
        autoDepth->AddRefPrivate();
        autoDepth->Release();
    }
    // Reached only when everything above succeeded, so params describes the back buffer that
    // actually exists.
    params = pp;
    // Direct3D writes the values it chose back into the caller's parameters.
    const_cast<D3DPRESENT_PARAMETERS&>(in) = pp;
    return D3D_OK;
}

// Gives a deferred depth buffer its GL texture and a defined content. Returns true at once when
// the texture already exists, and false when there is nothing to defer or the allocation fails.
// The context must be current.
bool Device::MakeOnFirstUse(TextureStorage& d) {
    if (d.texture) return true;
    if (!d.onFirstUse || !d.Create()) return false;
    // As if cleared to the far plane, through a framebuffer of its own (without scissor).
    GLuint fbo = blitFramebuffer.get();
    const bool stencil = d.format == D3DFMT_D24S8;
    const GLenum attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glNamedFramebufferTexture(fbo, attachment, d.texture.get(), 0);
    // Clears obey the scissor test and the depth write mask, so both are opened first. The cached
    // values in glState are updated along with GL; otherwise later state changes would be compared
    // with settings that no longer hold.
    if (glState.scissor != 0) {
        glDisable(GL_SCISSOR_TEST);
        glState.scissor = 0;
    }
    glDepthMask(GL_TRUE);
    glState.depthWrite = 1;
    const float far = 1.0f;
    if (stencil)
        glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, far, 0);
    else
        glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &far);
    // The framebuffer is shared with StretchRect, so it is handed back empty. A leftover depth
    // attachment could clash in sample count with the next colour copy.
    glNamedFramebufferTexture(fbo, attachment, 0, 0);
    // The depth surface now has a texture that still has to be attached for drawing, and the write
    // mask was forced on above, so both groups must be sent again.
    dirtyMask |= dirty::Framebuffer | dirty::DepthStencil;
    return true;
}

// Gives up every private reference held through a binding: textures, stream, indices and targets.
// The implicit back buffer and depth surface have a separate owning reference, which the callers
// release afterwards.
void Device::ReleaseBindings() {
    for (auto& s : stages) {
        if (s.texture) s.texture->ReleasePrivate();
        s.texture = nullptr;
    }
    if (streamBuffer) streamBuffer->ReleasePrivate();
    streamBuffer = nullptr;
    if (indexBuffer) indexBuffer->ReleasePrivate();
    indexBuffer = nullptr;
    SetSurfaceRef(renderTarget, nullptr);
    SetSurfaceRef(depthStencil, nullptr);
    userProgram = nullptr;
}

// Order matters: the viewport is derived from renderTarget, so the target is bound first, and the
// GL caches are invalidated last so that everything set here is sent. The flag passed to
// SetDefaultState is there because Direct3D enables depth testing by default only with an
// automatic depth buffer.
void Device::ResetStateToDefaults() {
    SetDefaultState(state, autoDepth != nullptr);
    currentLayout = nullptr;
    SetSurfaceRef(renderTarget, backBuffer);
    SetSurfaceRef(depthStencil, autoDepth);
    streamOffset = streamStride = 0;
    ResetViewportToTarget();
    InvalidateGlState();
}

// Makes the next draw send everything, whatever GL holds now. The all-ones generations match no
// counter value in practice, and 0xFF marks samplers 0 to 7.
void Device::InvalidateGlState() {
    dirtyMask = dirty::All;
    sentTransformsGeneration = sentFixedGeneration = ~std::uint64_t(0);
    dirtySamplers = 0xFF;
    keysValid = false;
    glState = GlStateCache{};
}

// Covers the whole bound mip level with depth range 0 to 1. For level 1 of a 256x128 texture the
// viewport is 128x64, not the size of the top level.
void Device::ResetViewportToTarget() {
    if (!renderTarget) return;
    const TextureStorage& t = *renderTarget->storage;
    state.viewport = {0,    0,   t.Width(renderTarget->level), t.Height(renderTarget->level),
                      0.0f, 1.0f};
    dirtyMask |= dirty::Viewport | dirty::Transforms;
}

// Rebinds a target slot. The new surface is referenced before the old one is released, and
// rebinding the same surface returns early, so neither references nor dirty bits change.
void Device::SetSurfaceRef(Surface*& slot, Surface* value) {
    if (slot == value) return;
    if (value) value->AddRefPrivate();
    if (slot) slot->ReleasePrivate();
    slot = value;
    dirtyMask |= dirty::Framebuffer;
}

void Device::OnFinalPublicRelease() {
    // Drop what the device holds so that nothing it keeps outlives it.
    ReleaseBindings();
    if (backBuffer) backBuffer->ReleasePrivate();
    if (autoDepth) autoDepth->ReleasePrivate();
    backBuffer = autoDepth = nullptr;
}

// Reset refuses a Lost device and accepts one that is NotReset. Callers therefore poll this method
// until the answer changes from D3DERR_DEVICELOST to D3DERR_DEVICENOTRESET, and then call Reset.
HRESULT Device::TestCooperativeLevel() {
    switch (loss) {
        case LossState::Lost:
            return D3DERR_DEVICELOST;
        case LossState::NotReset:
            return D3DERR_DEVICENOTRESET;
        default:
            return D3D_OK;
    }
}

HRESULT Device::GetDirect3D(IDirect3D9** ppD3D9) {
    if (!ppD3D9) return D3DERR_INVALIDCALL;
    // The returned interface carries a reference that the caller must release.
    parent->AddRef();
    *ppD3D9 = parent;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* pCaps) {
    if (!pCaps) return D3DERR_INVALIDCALL;
    parent->FillCaps(adapter, *pCaps);
    return D3D_OK;
}

// Tears down bindings and implicit surfaces, lets each tracked resource react through OnReset,
// then builds the new back buffer and default state. The device counts as operational only after
// all of that has worked.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) return D3DERR_INVALIDCALL;
    if (loss == LossState::Lost) return D3DERR_DEVICELOST;
    return Guard([&]() -> HRESULT {
        if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
        // A Reset between BeginScene and EndScene ends the scene; otherwise the next BeginScene
        // would fail.
        inScene = false;
        ReleaseBindings();
        // While bound as the render target, the back buffer had two private references, one from
        // the binding and this owning one. Both must go before the pointer is cleared.
        if (backBuffer) backBuffer->ReleasePrivate();
        if (autoDepth) autoDepth->ReleasePrivate();
        backBuffer = autoDepth = nullptr;
        // Default-pool objects that are still alive lose their contents; their owners
        // restore them. Managed objects keep theirs.
        for (TrackedResource* r : resources) r->OnReset();
        HRESULT hr = CreateBackBuffer(*pp);
        if (FAILED(hr)) {
            // The device now has no back buffer. TestCooperativeLevel reports
            // D3DERR_DEVICENOTRESET and Present fails until a later Reset succeeds.
            loss = LossState::NotReset;
            return hr;
        }
        ResetStateToDefaults();
        loss = LossState::Operational;
        return D3D_OK;
    });
}

// Shows the whole back buffer in the device's own window; the rectangles, override window and
// dirty region are ignored. Any loss state, including NotReset, is answered with
// D3DERR_DEVICELOST.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
    if (loss != LossState::Operational) return D3DERR_DEVICELOST;
    if (!backBuffer || !MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    TextureStorage& bb = *backBuffer->storage;
    // A framebuffer blit is clipped by the scissor test, so a rectangle left over from drawing
    // would cut the presented picture.
    if (glState.scissor != 0) {
        glDisable(GL_SCISSOR_TEST);
        glState.scissor = 0;
    }
    int w = 0, h = 0;
    if (!context->WindowSize(&w, &h)) {
        context->Present(0, 0, 0, false);  // nothing to show: a flush
    } else if (bb.samples > 1) {
        PresentMultisampled(bb, w, h);
    } else {
        AttachShown(bb.texture.get());
        context->Present(showFramebuffer.get(), int(bb.width), int(bb.height), false);
    }
    // Presenting can leave another framebuffer bound. This value matches no framebuffer the device
    // uses, so the next draw binds its own again.
    glState.framebuffer = ~0u;
    if (paced) pacer.Wait();
    ++presents;
    return D3D_OK;
}

// Remembers the attached texture by name, so that presenting the same back buffer frame after
// frame does not attach it again.
void Device::AttachShown(GLuint texture) {
    if (shownTexture == texture) return;
    glNamedFramebufferTexture(showFramebuffer.get(), GL_COLOR_ATTACHMENT0, texture, 0);
    shownTexture = texture;
}

// Must run before the back buffer is replaced. The resolve copy has the old size and format, and
// GL may give a new texture the name of a deleted one, which AttachShown would then take for
// already attached.
void Device::ForgetPresentTargets() {
    if (showFramebuffer)
        glNamedFramebufferTexture(showFramebuffer.get(), GL_COLOR_ATTACHMENT0, 0, 0);
    if (resolveFramebuffer)
        glNamedFramebufferTexture(resolveFramebuffer.get(), GL_COLOR_ATTACHMENT0, 0, 0);
    shownTexture = 0;
    resolveTexture.Reset();
}

// Shows a multisampled back buffer, directly if GL allows it and through a single-sampled copy
// otherwise. In directResolve a negative value means not tried yet, 1 means it works and 0 means
// it was refused.
void Device::PresentMultisampled(TextureStorage& bb, int w, int h) {
    const GLint bw = GLint(bb.width), bh = GLint(bb.height);
    AttachShown(bb.texture.get());
    // At the window's own size one flipped blit resolves the samples into the window, where
    // GL allows it (Mesa does); the first such present finds out.
    if (w == bw && h == bh && directResolve != 0) {
        // The last argument is true only while the answer is unknown, so the result is probed
        // once. If the probe fails, control falls through and this same frame is shown through the
        // copy.
        if (context->Present(showFramebuffer.get(), bw, bh, directResolve < 0)) {
            directResolve = 1;
            return;
        }
        directResolve = 0;
    }
    // Otherwise the samples are resolved into a single-sampled copy kept for the next frame,
    // and the copy is shown.
    if (!resolveTexture) {
        resolveTexture = gl::Texture::CreateTexture(GL_TEXTURE_2D);
        glTextureStorage2D(resolveTexture.get(), 1, bb.info.internalFormat, bw, bh);
        glNamedFramebufferTexture(resolveFramebuffer.get(), GL_COLOR_ATTACHMENT0,
                                  resolveTexture.get(), 0);
    }
    // Resolving samples needs equal source and destination sizes, so this step never scales.
    // Fitting the picture to the window is left to the Present call after it.
    glBlitNamedFramebuffer(showFramebuffer.get(), resolveFramebuffer.get(), 0, 0, bw, bh, 0, 0, bw,
                           bh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    context->Present(resolveFramebuffer.get(), bw, bh, false);
}

// Counts tracked resources and the cached programs, layouts and samplers. The fixed helper
// framebuffers and streams are not included.
std::size_t Device::ObjectCount() const {
    return resources.size() + programs.size() + layouts.size() + samplers.size();
}

HRESULT Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                              IDirect3DSurface9** ppBackBuffer) {
    if (!ppBackBuffer) return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    // There is one swap chain and one reachable back buffer, so only index 0 works, even if
    // BackBufferCount asked for more.
    if (iSwapChain != 0 || iBackBuffer != 0 || Type != D3DBACKBUFFER_TYPE_MONO || !backBuffer)
        return D3DERR_INVALIDCALL;
    backBuffer->AddRef();
    *ppBackBuffer = backBuffer;
    return D3D_OK;
}

// Checks size, pool, usage, format and level count before allocating. The storage is shared and
// the returned Texture is a wrapper around it, so a failure after Create frees the storage along
// with the local pointer.
HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                              D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (pSharedHandle) return D3DERR_INVALIDCALL;
    // Both the driver's limit and the device's own fixed limit apply; the smaller one counts.
    UINT maxSize = std::min<UINT>(UINT(Caps().maxTextureSize), limits::MaxTextureSize);
    if (Width == 0 || Height == 0 || Width > maxSize || Height > maxSize) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && Pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    // Managed contents are kept by the device across Reset, and Direct3D does not allow combining
    // that pool with dynamic usage.
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (!parent->FormatUsable(Usage, D3DRTYPE_TEXTURE, Format)) return D3DERR_INVALIDCALL;
    UINT full = FullChain(Width, Height);
    // Zero levels asks for the full chain. A 256x64 texture gets 9, from 256x64 down to 1x1, and a
    // request for 10 fails on the next line.
    if (Levels == 0) Levels = full;
    if (Levels > full) return D3DERR_INVALIDCALL;
    const FormatInfo& info = LookUpFormat(Format);
    if (ChainBytes(info, Width, Height, Levels) > limits::MaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return Guard([&]() -> HRESULT {
        auto storage =
            std::make_shared<TextureStorage>(this, Width, Height, Levels, Usage, Format, Pool);
        if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
        *ppTexture = new Texture(std::move(storage));
        return D3D_OK;
    });
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer9** ppVertexBuffer, HANDLE* pSharedHandle) {
    if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    if (pSharedHandle || Length == 0) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (Length > limits::MaxResourceBytes) return D3DERR_OUTOFVIDEOMEMORY;
    // Vertex and index buffers use the same BufferStorage and differ only in the wrapper: this one
    // remembers the FVF, the index buffer its index format. The FVF is stored as given, without a
    // check.
    return Guard([&]() -> HRESULT {
        auto storage = std::make_shared<BufferStorage>(this, Length, Usage, Pool);
        if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
        *ppVertexBuffer = new VertexBuffer(std::move(storage), FVF);
        return D3D_OK;
    });
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) {
    if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
    *ppIndexBuffer = nullptr;
    if (pSharedHandle || Length == 0) return D3DERR_INVALIDCALL;
    // The index size comes from the format, so only the 16-bit and 32-bit index formats are
    // accepted.
    if (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (Length > limits::MaxResourceBytes) return D3DERR_OUTOFVIDEOMEMORY;
    return Guard([&]() -> HRESULT {
        auto storage = std::make_shared<BufferStorage>(this, Length, Usage, Pool);
        if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
        *ppIndexBuffer = new IndexBuffer(std::move(storage), Format);
        return D3D_OK;
    });
}

// Shared last step of the three surface creators. They have already checked and cleared ppSurface
// and vetted the format and pool; only size and memory limits are checked here. The result has a
// single level.
HRESULT Device::CreateSurface(UINT Width, UINT Height, D3DFORMAT Format, DWORD Usage, D3DPOOL Pool,
                              IDirect3DSurface9** ppSurface) {
    UINT maxSize = std::min<UINT>(UINT(Caps().maxTextureSize), limits::MaxTextureSize);
    if (Width == 0 || Height == 0 || Width > maxSize || Height > maxSize) return D3DERR_INVALIDCALL;
    if (LevelBytes(LookUpFormat(Format), Width, Height) > limits::MaxResourceBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return Guard([&]() -> HRESULT {
        auto storage =
            std::make_shared<TextureStorage>(this, Width, Height, 1, Usage, Format, Pool);
        if (!storage->Create()) return D3DERR_OUTOFVIDEOMEMORY;
        *ppSurface = new Surface(std::move(storage));
        return D3D_OK;
    });
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                                   D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                   BOOL Lockable, IDirect3DSurface9** ppSurface,
                                   HANDLE* pSharedHandle) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    // Only the implicit back buffer and its depth buffer can be multisampled; surfaces created
    // separately are refused any sample type but NONE.
    if (pSharedHandle || MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (!LookUpFormat(Format).renderable) return D3DERR_INVALIDCALL;
    return CreateSurface(Width, Height, Format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, ppSurface);
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                          D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                          BOOL Discard, IDirect3DSurface9** ppSurface,
                                          HANDLE* pSharedHandle) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    if (pSharedHandle || MultiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (!LookUpFormat(Format).depth) return D3DERR_INVALIDCALL;
    return CreateSurface(Width, Height, Format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, ppSurface);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                            IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) {
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    if (pSharedHandle || (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    if (!parent->FormatUsable(0, D3DRTYPE_SURFACE, Format)) return D3DERR_INVALIDCALL;
    return CreateSurface(Width, Height, Format, 0, Pool, ppSurface);
}

// Turns a public interface into the device's own class. Null, a foreign implementation and an
// object of another device all give null, so callers need only one test. SurfaceOf works the same
// way.
Texture* Device::TextureOf(IDirect3DBaseTexture9* texture) const {
    auto* t = dynamic_cast<Texture*>(texture);
    return t && t->storage->device == this ? t : nullptr;
}

Surface* Device::SurfaceOf(IDirect3DSurface9* surface) const {
    auto* s = dynamic_cast<Surface*>(surface);
    return s && s->storage->device == this ? s : nullptr;
}

namespace {

// Right and bottom are exclusive, and the rectangle must not be empty or reversed. In a 64x64
// level {0,0,64,64} passes, {0,0,65,64} sticks out, and {10,0,10,5} has no width.
bool RectInside(const RECT& r, UINT w, UINT h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= LONG(w) && r.bottom <= LONG(h);
}

}  // namespace

// Blits between two default-pool surfaces through two scratch framebuffers, so the targets bound
// for drawing are not disturbed. Arguments are checked fully before the loss state, so a bad call
// fails on a lost device too.
HRESULT Device::StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                            IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                            D3DTEXTUREFILTERTYPE Filter) {
    Surface* src = SurfaceOf(pSourceSurface);
    Surface* dst = SurfaceOf(pDestSurface);
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    TextureStorage& s = *src->storage;
    TextureStorage& d = *dst->storage;
    // A deferred depth buffer must exist before it can be read or written. While the device is
    // lost this step is skipped, and the next check therefore accepts a missing texture if it is
    // marked onFirstUse.
    if ((s.onFirstUse || d.onFirstUse) && loss == LossState::Operational && MakeCurrent() &&
        (!MakeOnFirstUse(s) || !MakeOnFirstUse(d)))
        return D3DERR_OUTOFVIDEOMEMORY;
    if ((!s.texture && !s.onFirstUse) || (!d.texture && !d.onFirstUse) ||
        s.pool != D3DPOOL_DEFAULT || d.pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (s.info.depth != d.info.depth || s.info.compressed || d.info.compressed)
        return D3DERR_INVALIDCALL;
    // A render target may receive another colour format, which the blit converts. A plain texture
    // must match the source format exactly.
    if (!d.info.depth && !(d.usage & D3DUSAGE_RENDERTARGET) && d.format != s.format)
        return D3DERR_INVALIDCALL;
    UINT sw = s.Width(src->level), sh = s.Height(src->level), dw = d.Width(dst->level),
         dh = d.Height(dst->level);
    RECT sr = pSourceRect ? *pSourceRect : RECT{0, 0, LONG(sw), LONG(sh)};
    RECT dr = pDestRect ? *pDestRect : RECT{0, 0, LONG(dw), LONG(dh)};
    if (!RectInside(sr, sw, sh) || !RectInside(dr, dw, dh)) return D3DERR_INVALIDCALL;
    // Depth is copied only as a whole surface onto one of the same size, since GL cannot filter
    // depth in a blit.
    if (s.info.depth && (pSourceRect || pDestRect || sw != dw || sh != dh))
        return D3DERR_INVALIDCALL;
    if (d.samples > 1) return D3DERR_INVALIDCALL;
    if (s.samples > 1 &&
        (sr.right - sr.left != dr.right - dr.left || sr.bottom - sr.top != dr.bottom - dr.top))
        return D3DERR_INVALIDCALL;  // GL resolves only at the same size
    // A valid copy on a lost device reports success and does nothing, so the application learns of
    // the loss from Present or TestCooperativeLevel.
    if (loss != LossState::Operational) return D3D_OK;
    if (!MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    GLenum attachment = s.info.depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    glNamedFramebufferTexture(readFramebuffer.get(), attachment, s.texture.get(),
                              GLint(src->level));
    glNamedFramebufferTexture(blitFramebuffer.get(), attachment, d.texture.get(),
                              GLint(dst->level));
    if (glState.scissor != 0) {
        glDisable(GL_SCISSOR_TEST);
        glState.scissor = 0;
    }
    bool scaled = (sr.right - sr.left) != (dr.right - dr.left) ||
                  (sr.bottom - sr.top) != (dr.bottom - dr.top);
    // Linear filtering is used only when the size changes, so a same-size copy stays exact. NONE
    // and POINT give nearest, LINEAR and ANISOTROPIC give linear, and depth is always nearest, as
    // GL requires.
    GLenum filter = (!s.info.depth && scaled && Filter >= D3DTEXF_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glBlitNamedFramebuffer(readFramebuffer.get(), blitFramebuffer.get(), sr.left, sr.top, sr.right,
                           sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                           s.info.depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, filter);
    // Detached at once, so that a later depth copy does not meet a colour attachment left by this
    // one, and deleted textures are not kept alive by the scratch framebuffers.
    glNamedFramebufferTexture(readFramebuffer.get(), attachment, 0, 0);
    glNamedFramebufferTexture(blitFramebuffer.get(), attachment, 0, 0);
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                    IDirect3DSurface9* pDestSurface) {
    Surface* src = SurfaceOf(pRenderTarget);
    Surface* dst = SurfaceOf(pDestSurface);
    if (!src || !dst) return D3DERR_INVALIDCALL;
    TextureStorage& s = *src->storage;
    TextureStorage& d = *dst->storage;
    if (!(s.usage & D3DUSAGE_RENDERTARGET) || d.pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (s.format != d.format || s.Width(src->level) != d.Width(dst->level) ||
        s.Height(src->level) != d.Height(dst->level))
        return D3DERR_INVALIDCALL;
    // Unlike StretchRect this reports the loss, because the caller is about to read pixels that
    // would not have arrived.
    if (loss != LossState::Operational) return D3DERR_DEVICELOST;
    return Guard([&]() -> HRESULT {
        // The pixels travel through a temporary block: ReadLevel fetches them from the target and
        // WriteLevel stores them in the destination. A failed read leaves the destination as it
        // was.
        std::vector<BYTE> pixels;
        if (!s.ReadLevel(src->level, pixels)) return D3DERR_DRIVERINTERNALERROR;
        d.WriteLevel(dst->level, pixels.data());
        return D3D_OK;
    });
}

// Null is refused here, because SurfaceOf returns null for it; a device keeps a colour target at
// all times between resets.
HRESULT Device::SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) {
    if (RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
    Surface* s = SurfaceOf(pRenderTarget);
    if (!s || !(s->storage->usage & D3DUSAGE_RENDERTARGET) || !s->storage->texture)
        return D3DERR_INVALIDCALL;
    SetSurfaceRef(renderTarget, s);
    // Runs even when the same surface is set again, so any call that succeeds discards a viewport
    // set earlier.
    ResetViewportToTarget();
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) {
    if (!ppRenderTarget) return D3DERR_INVALIDCALL;
    *ppRenderTarget = nullptr;
    if (RenderTargetIndex != 0) return D3DERR_INVALIDCALL;
    if (!renderTarget) return D3DERR_NOTFOUND;
    renderTarget->AddRef();
    *ppRenderTarget = renderTarget;
    return D3D_OK;
}

// Null is valid and leaves drawing without a depth buffer. A deferred depth surface is accepted
// although it has no texture yet.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) {
    Surface* s = nullptr;
    if (pNewZStencil) {
        s = SurfaceOf(pNewZStencil);
        if (!s || !s->storage->info.depth || (!s->storage->texture && !s->storage->onFirstUse))
            return D3DERR_INVALIDCALL;
    }
    SetSurfaceRef(depthStencil, s);
    dirtyMask |= dirty::DepthStencil;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) {
    if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
    *ppZStencilSurface = nullptr;
    if (!depthStencil) return D3DERR_NOTFOUND;
    depthStencil->AddRef();
    *ppZStencilSurface = depthStencil;
    return D3D_OK;
}

// Scenes do not nest: a second BeginScene without EndScene fails, and so does an EndScene without
// a scene. The pair only keeps this flag and does no GL work.
HRESULT Device::BeginScene() {
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

// Finds the slot for the matrix and the group of constants that depends on it. World and
// projection touch only the transforms, the view also the lighting constants, and texture matrices
// only the fixed-function constants. D3DTS_TEXTURE2, value 18, lands in slot 18 - 16 = 2.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    D3DMATRIX* slot = nullptr;
    std::uint32_t group = dirty::Transforms;
    switch (State) {
        case D3DTS_WORLD:
            slot = &state.world;
            break;
        case D3DTS_VIEW:
            slot = &state.view;
            group |= dirty::FixedConstants;
            break;  // lights follow the view
        case D3DTS_PROJECTION:
            slot = &state.projection;
            break;
        default:
            if (State >= D3DTS_TEXTURE0 && State <= D3DTS_TEXTURE7) {
                slot = &state.textureMatrices[State - D3DTS_TEXTURE0];
                group = dirty::FixedConstants;
            }
    }
    if (!slot) return D3DERR_INVALIDCALL;
    // Setting the same matrix again costs no upload. The test is on bytes, so 0.0 and -0.0 count
    // as different, which at worst sends the constants once more.
    if (std::memcmp(slot, pMatrix, sizeof(D3DMATRIX)) == 0) return D3D_OK;
    *slot = *pMatrix;
    dirtyMask |= group;
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) {
    if (!pMatrix) return D3DERR_INVALIDCALL;
    switch (State) {
        case D3DTS_WORLD:
            *pMatrix = state.world;
            return D3D_OK;
        case D3DTS_VIEW:
            *pMatrix = state.view;
            return D3D_OK;
        case D3DTS_PROJECTION:
            *pMatrix = state.projection;
            return D3D_OK;
        default:
            if (State >= D3DTS_TEXTURE0 && State <= D3DTS_TEXTURE7) {
                *pMatrix = state.textureMatrices[State - D3DTS_TEXTURE0];
                return D3D_OK;
            }
            return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* pViewport) {
    if (!pViewport || !renderTarget) return D3DERR_INVALIDCALL;
    const TextureStorage& t = *renderTarget->storage;
    UINT w = t.Width(renderTarget->level), h = t.Height(renderTarget->level);
    const D3DVIEWPORT9& v = *pViewport;
    // X and Y are compared with the target first, so the unsigned subtractions cannot wrap. On a
    // target 640 wide, X 600 with Width 100 fails because only 40 columns remain.
    if (v.Width == 0 || v.Height == 0 || v.X >= w || v.Y >= h || v.Width > w - v.X ||
        v.Height > h - v.Y)
        return D3DERR_INVALIDCALL;
    // Written as a negated conjunction so that NaN is refused too. MinZ may be greater than MaxZ,
    // which reverses the depth range.
    if (!(v.MinZ >= 0.0f && v.MinZ <= 1.0f && v.MaxZ >= 0.0f && v.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    state.viewport = v;
    dirtyMask |= dirty::Viewport | dirty::Transforms;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* pViewport) {
    if (!pViewport) return D3DERR_INVALIDCALL;
    *pViewport = state.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* pMaterial) {
    if (!pMaterial) return D3DERR_INVALIDCALL;
    state.material = *pMaterial;
    dirtyMask |= dirty::FixedConstants;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* pMaterial) {
    if (!pMaterial) return D3DERR_INVALIDCALL;
    *pMaterial = state.material;
    return D3D_OK;
}

// Stores a copy without enabling the light; LightEnable does that. Range is checked only for point
// lights, and the negated comparison also refuses NaN.
HRESULT Device::SetLight(DWORD Index, const D3DLIGHT9* pLight) {
    if (!pLight || Index >= limits::Lights) return D3DERR_INVALIDCALL;
    if (pLight->Type != D3DLIGHT_POINT && pLight->Type != D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (pLight->Type != D3DLIGHT_DIRECTIONAL && !(pLight->Range >= 0.0f)) return D3DERR_INVALIDCALL;
    state.lights[Index] = *pLight;
    // A change of light type affects the fixed-function vertex program as well as its constants,
    // so both groups are marked.
    dirtyMask |= dirty::FixedConstants | dirty::FixedVertex;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD Index, D3DLIGHT9* pLight) {
    if (!pLight || Index >= limits::Lights) return D3DERR_INVALIDCALL;
    *pLight = state.lights[Index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD Index, BOOL Enable) {
    if (Index >= limits::Lights) return D3DERR_INVALIDCALL;
    // Any non-zero BOOL is stored as true. The light's values are not checked, so enabling one
    // that was never set uses what the default state holds for it.
    state.lightEnabled[Index] = Enable != FALSE;
    dirtyMask |= dirty::FixedConstants | dirty::FixedVertex;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD Index, const float* pPlane) {
    if (!pPlane || Index >= limits::ClipPlanes) return D3DERR_INVALIDCALL;
    std::memcpy(state.clipPlanes[Index].data(), pPlane, 4 * sizeof(float));
    dirtyMask |= dirty::FixedConstants;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) {
    // States without a name in the enumeration are accepted below this limit; they are stored and
    // can be read back.
    if (DWORD(State) >= limits::RenderStates) return D3DERR_INVALIDCALL;
    if (state.renderStates[State] == Value) return D3D_OK;
    state.renderStates[State] = Value;
    // RenderStateGroup maps the state to the part of the GL state that depends on it, so a change
    // of one state resends only that part.
    dirtyMask |= RenderStateGroup(State);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) {
    if (!pValue || DWORD(State) >= limits::RenderStates) return D3DERR_INVALIDCALL;
    *pValue = state.renderStates[State];
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (Stage >= limits::Stages) return D3DERR_INVALIDCALL;
    // An empty stage is a normal answer: the call succeeds with a null texture, whereas
    // GetRenderTarget reports D3DERR_NOTFOUND for an empty slot.
    if (Texture* t = stages[Stage].texture) {
        t->AddRef();
        *ppTexture = t;
    }
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) {
    if (Stage >= limits::Stages) return D3DERR_INVALIDCALL;
    Texture* t = nullptr;
    if (pTexture) {
        t = TextureOf(pTexture);
        // System-memory textures cannot be drawn from, and neither can one that has no GL texture
        // at the moment.
        if (!t || t->storage->pool == D3DPOOL_SYSTEMMEM || !t->storage->texture)
            return D3DERR_INVALIDCALL;
    }
    Texture*& slot = stages[Stage].texture;
    if (slot == t) return D3D_OK;
    if (t) t->AddRefPrivate();
    if (slot) slot->ReleasePrivate();
    slot = t;
    // The fixed-function pixel program depends on whether a stage has a texture, since a stage
    // that reads a missing one passes its input through. Binding or unbinding can therefore change
    // the program, not just the texture unit.
    dirtyMask |= dirty::Textures | dirty::FixedPixel;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) {
    if (!pValue || Stage >= limits::Stages || DWORD(Type) >= limits::StageStates)
        return D3DERR_INVALIDCALL;
    *pValue = state.stageStates[Stage][Type];
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) {
    if (Stage >= limits::Stages || DWORD(Type) >= limits::StageStates) return D3DERR_INVALIDCALL;
    DWORD& slot = state.stageStates[Stage][Type];
    if (slot == Value) return D3D_OK;
    slot = Value;
    // Sorts the change by what it affects. Bump matrix, scale and offset are plain numbers and
    // need only new constants; the other states can alter the generated vertex or pixel program.
    switch (Type) {
        case D3DTSS_TEXCOORDINDEX:
        case D3DTSS_TEXTURETRANSFORMFLAGS:
            dirtyMask |= dirty::FixedVertex | dirty::FixedPixel;
            break;
        case D3DTSS_BUMPENVMAT00:
        case D3DTSS_BUMPENVMAT01:
        case D3DTSS_BUMPENVMAT10:
        case D3DTSS_BUMPENVMAT11:
        case D3DTSS_BUMPENVLSCALE:
        case D3DTSS_BUMPENVLOFFSET:
            dirtyMask |= dirty::FixedConstants;
            break;
        default:
            dirtyMask |= dirty::FixedPixel | dirty::FixedVertex;
            break;
    }
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) {
    if (!pValue || Sampler >= limits::Stages || DWORD(Type) >= limits::SamplerStates)
        return D3DERR_INVALIDCALL;
    *pValue = state.samplerStates[Sampler][Type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) {
    if (Sampler >= limits::Stages || DWORD(Type) >= limits::SamplerStates)
        return D3DERR_INVALIDCALL;
    DWORD& slot = state.samplerStates[Sampler][Type];
    if (slot == Value) return D3D_OK;
    slot = Value;
    // Samplers have their own mask with one bit each, apart from dirtyMask: changing sampler 3
    // sets 0x8, and only that sampler has to be looked up again.
    dirtySamplers |= 1u << Sampler;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* pShader) {
    // Accepting null lets callers select the fixed-function vertex stage, which is the only one
    // this method can set.
    return pShader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetFVF(DWORD FVF) {
    if (state.fvf == FVF) return D3D_OK;
    state.fvf = FVF;
    // The cached layout describes the old vertex format, so it is dropped and must be found again
    // for the new one.
    currentLayout = nullptr;
    dirtyMask |= dirty::VertexInput | dirty::FixedVertex;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* pFVF) {
    if (!pFVF) return D3DERR_INVALIDCALL;
    *pFVF = state.fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                UINT OffsetInBytes, UINT Stride) {
    if (StreamNumber != 0) return D3DERR_INVALIDCALL;
    VertexBuffer* vb = nullptr;
    if (pStreamData) {
        vb = dynamic_cast<VertexBuffer*>(pStreamData);
        // A buffer that belongs to another device, or whose device is gone, is refused before any
        // binding changes.
        if (!vb || vb->storage->device != this) return D3DERR_INVALIDCALL;
    }
    // Referencing the new buffer first makes it harmless to set the buffer that is already bound.
    // Offset and stride are stored without a check against the buffer's size.
    if (vb) vb->AddRefPrivate();
    if (streamBuffer) streamBuffer->ReleasePrivate();
    streamBuffer = vb;
    streamOffset = OffsetInBytes;
    streamStride = Stride;
    return D3D_OK;  // the draw compares the vertex array's binding with the stream's
}

// Null unbinds the index buffer. As with the stream, the new reference is taken before the old one
// is dropped, and no dirty bit is set.
HRESULT Device::SetIndices(IDirect3DIndexBuffer9* pIndexData) {
    IndexBuffer* ib = nullptr;
    if (pIndexData) {
        ib = dynamic_cast<IndexBuffer*>(pIndexData);
        if (!ib || ib->storage->device != this) return D3DERR_INVALIDCALL;
    }
    if (ib) ib->AddRefPrivate();
    if (indexBuffer) indexBuffer->ReleasePrivate();
    indexBuffer = ib;
    return D3D_OK;
}

}  // namespace platform::d3d9
