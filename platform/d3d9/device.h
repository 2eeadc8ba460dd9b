// Device: the IDirect3DDevice9 methods (argument checks, state recording, resources)
// over one GL context, with the caches that PrepareDraw sends to GL.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/fixed_function.h"
#include "platform/d3d9/gl/context.h"
#include "platform/d3d9/gl/objects.h"
#include "platform/d3d9/pacer.h"
#include "platform/d3d9/resource.h"
#include "platform/d3d9/state.h"

namespace platform::d3d9 {

class Direct3D9;
class ShaderProgram;

enum class LossState { Operational, Lost, NotReset };

// FVF decoding shared by the draw path and the buffer checks.
struct FvfLayout {
    UINT stride = 0;
    UINT positionSize = 0;  // floats: 3 (XYZ) or 4 (XYZRHW)
    int normal = -1, diffuse = -1, specular = -1;
    unsigned texSets = 0;
    int texOffset[8] = {};
    unsigned texSize[8] = {};
    bool valid = false;
};
FvfLayout DecodeFvf(DWORD fvf);

// What the adapter offers, found once when the enumerator starts.
struct GlCaps {
    std::string renderer;
    std::string vendor;
    int maxTextureSize = 0;
    bool s3tc = false;
};

// A write-once-per-use GL buffer that draws stream into; wraps (orphaning the GL store)
// when a write does not fit.
class StreamBuffer {
public:
    void Create(GLenum target, std::size_t size, std::size_t alignment);
    // Copies `bytes` in at a multiple of `align` (0: the buffer's own alignment) and returns
    // the offset, or SIZE_MAX when the buffer cannot hold them.
    std::size_t Write(const void* data, std::size_t bytes, std::size_t align = 0);
    GLuint Get() const { return buffer.get(); }
    void Release() { buffer.Reset(); }
    void Abandon() { buffer.Abandon(); }
    // Counts the wraps: data written before a wrap is gone.
    std::uint64_t generation = 0;

private:
    gl::Buffer buffer;
    std::size_t size = 0, head = 0, alignment = 1;
};

// What was last sent to GL, so that unchanged state is not sent again.
struct GlStateCache {
    GLuint program = ~0u, vao = ~0u, framebuffer = ~0u;
    std::array<GLuint, limits::Stages> textures{}, samplers{};
    int blendEnable = -1;
    GLenum srcBlend = 0, dstBlend = 0, blendEquation = 0;
    int depthTest = -1, depthWrite = -1;
    GLenum depthFunc = 0;
    int cull = -1;
    GLenum cullFace = 0;
    GLenum polygonMode = 0;
    unsigned colorMask = ~0u;
    unsigned clipMask = ~0u;
    int viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1.0f, -1.0f};
    int scissor = -1;
};

class Device final : public com::ComObject<IDirect3DDevice9> {
public:
    Device(Direct3D9* parent, UINT adapter, HWND window, std::unique_ptr<gl::Context> context);
    ~Device() override;
    // Makes the back buffer and sets every state; D3D_OK or the failure code.
    HRESULT Initialise(const D3DPRESENT_PARAMETERS& params);

    HRESULT TestCooperativeLevel() override;
    HRESULT GetDirect3D(IDirect3D9** ppD3D9) override;
    HRESULT GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                          IDirect3DSurface9** ppBackBuffer) override;
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
                          D3DPOOL Pool, IDirect3DTexture9** ppTexture,
                          HANDLE* pSharedHandle) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer9** ppVertexBuffer,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer9** ppIndexBuffer,
                              HANDLE* pSharedHandle) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format,
                               D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                               BOOL Lockable, IDirect3DSurface9** ppSurface,
                               HANDLE* pSharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
                                      BOOL Discard, IDirect3DSurface9** ppSurface,
                                      HANDLE* pSharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
                                        IDirect3DSurface9** ppSurface,
                                        HANDLE* pSharedHandle) override;
    HRESULT StretchRect(IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect,
                        IDirect3DSurface9* pDestSurface, const RECT* pDestRect,
                        D3DTEXTUREFILTERTYPE Filter) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* pRenderTarget,
                                IDirect3DSurface9* pDestSurface) override;
    HRESULT SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override;
    HRESULT GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z,
                  DWORD Stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL9* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT9* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT9* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT SetClipPlane(DWORD Index, const float* pPlane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type,
                                 DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override;
    HRESULT SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                          UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                 UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                 UINT primCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                            const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* pShader) override;
    HRESULT SetFVF(DWORD FVF) override;
    HRESULT GetFVF(DWORD* pFVF) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                            UINT OffsetInBytes, UINT Stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* pIndexData) override;

    // Internal interface (tracked resources, loss injection, programs).
    bool MakeCurrent() { return context && context->MakeCurrent(); }
    void Track(TrackedResource* r) { resources.insert(r); }
    void Untrack(TrackedResource* r) { resources.erase(r); }
    // A buffer or texture name is about to be deleted: GL may hand it out again, so no cache
    // may still believe it bound.
    void ForgetBuffer(GLuint name);
    void ForgetTexture(GLuint name);
    void SetLossState(LossState s) { loss = s; }
    LossState GetLossState() const { return loss; }
    // Binds an effect's program for the following draws (null: fixed function again).
    void SetShaderProgram(ShaderProgram* program);
    ShaderProgram* GetShaderProgram() const { return userProgram; }
    // GL work done outside the device's caches (effects): forget what was last sent.
    void InvalidateGlState();
    const GlCaps& Caps() const;
    UINT Adapter() const { return adapter; }
    // Test queries: successful presents so far, and the live objects that hold GL names
    // (resources, cached programs, vertex layouts and samplers).
    std::uint64_t PresentCount() const { return presents; }
    // Whether the device's own depth buffer holds GL storage yet.
    bool AutoDepthMade() const { return autoDepth && autoDepth->storage->texture; }
    std::size_t ObjectCount() const;
    // Whether Present paces itself (an interval that waits for the refresh on a window whose
    // swap does not), and the pacer it uses.
    bool PacesPresents() const { return paced; }
    FramePacer& Pacer() { return pacer; }

protected:
    void OnFinalPublicRelease() override;

private:
    friend class ShaderProgram;
    struct StageBinding {
        Texture* texture = nullptr;
    };
    struct ProgramKeyHash {
        std::size_t operator()(const std::pair<VertexKey, FragmentKey>& k) const {
            return KeyHash(k.first) * 31 + KeyHash(k.second);
        }
    };
    struct ProgramKeyEq {
        bool operator()(const std::pair<VertexKey, FragmentKey>& a,
                        const std::pair<VertexKey, FragmentKey>& b) const {
            return KeyEquals(a.first, b.first) && KeyEquals(a.second, b.second);
        }
    };
    struct VertexKeyHash {
        std::size_t operator()(const VertexKey& k) const { return KeyHash(k); }
    };
    struct VertexKeyEq {
        bool operator()(const VertexKey& a, const VertexKey& b) const { return KeyEquals(a, b); }
    };
    // One per vertex format drawn: the decoded format and its vertex array.
    struct VertexLayout {
        FvfLayout format;
        gl::VertexArray vao;
        unsigned enabled = 0;  // attribute mask currently enabled on the VAO
        GLuint buffer = 0;     // vertex buffer binding last set on the VAO
        std::size_t offset = 0;
        UINT stride = 0;
        GLuint elements = 0;
    };

    HRESULT CreateBackBuffer(const D3DPRESENT_PARAMETERS& params);
    // A depth buffer made on first use gets its GL texture now, holding the far plane; false
    // when GL refuses it. Storage that has its texture already answers true.
    bool MakeOnFirstUse(TextureStorage& storage);
    void ReleaseBindings();
    void ResetStateToDefaults();
    HRESULT CreateSurface(UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                          IDirect3DSurface9** ppSurface);
    Texture* TextureOf(IDirect3DBaseTexture9* texture) const;
    Surface* SurfaceOf(IDirect3DSurface9* surface) const;
    void SetSurfaceRef(Surface*& slot, Surface* value);
    void ResetViewportToTarget();

    // Draw path (device_draw.cpp). The caller has made the context current.
    HRESULT PrepareDraw(UINT stride, GLuint vertexBuffer, std::size_t vertexOffset,
                        UINT vertexBytesAvailable, UINT firstVertex, UINT vertexCount);
    // Builds the program keys and what follows from them for the current state; false when
    // no fixed-function program links.
    bool BuildDrawKeys(const FvfLayout& format);
    void BindElements(GLuint buffer);
    // False when the current targets cannot be drawn to together (sizes or samples differ).
    bool ApplyFramebuffer();
    void ApplyRasterState();
    void ApplyTextures();
    void ApplyConstants();
    VertexKey BuildVertexKey(const FvfLayout& l, unsigned texOutputs) const;
    FragmentKey BuildFragmentKey() const;
    GLuint FixedProgram(const VertexKey& vk, const FragmentKey& fk);
    // The layout of state.fvf, made at its first draw; null for a format that cannot be drawn.
    VertexLayout* CurrentLayout();
    GLuint SamplerFor(unsigned stage);
    void BindProgram(GLuint program);
    void BindFramebuffer(GLuint fbo);
    void SetViewportGl(int x, int y, int w, int h);
    // Present of a multisampled back buffer into a window of w x h.
    void PresentMultisampled(TextureStorage& bb, int w, int h);
    // The texture shown from showFramebuffer, attached when it changes.
    void AttachShown(GLuint texture);
    // Drops the present framebuffers' attachments and the resolve copy (a new back buffer).
    void ForgetPresentTargets();

    com::Ref<IDirect3D9> parentRef;
    Direct3D9* parent;
    UINT adapter;
    HWND window;  // the device window, or null
    std::unique_ptr<gl::Context> context;
    D3DPRESENT_PARAMETERS params{};
    LossState loss = LossState::Operational;
    bool inScene = false;
    std::uint64_t presents = 0;

    DeviceState state;
    Surface* backBuffer = nullptr;
    Surface* autoDepth = nullptr;
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    std::array<StageBinding, limits::Stages> stages{};
    VertexBuffer* streamBuffer = nullptr;
    UINT streamOffset = 0, streamStride = 0;
    IndexBuffer* indexBuffer = nullptr;
    ShaderProgram* userProgram = nullptr;

    std::uint32_t dirtyMask = dirty::All;
    unsigned dirtySamplers = 0xFF;

    std::unordered_set<TrackedResource*> resources;
    std::unordered_map<std::pair<VertexKey, FragmentKey>, gl::Program, ProgramKeyHash, ProgramKeyEq>
        programs;
    std::unordered_map<DWORD, VertexLayout> layouts;
    VertexLayout* currentLayout = nullptr;  // layouts[state.fvf] once looked up; null after SetFVF
    std::unordered_map<std::uint64_t, gl::Sampler> samplers;
    std::array<GLuint, limits::Stages> stageSamplers{};
    gl::Framebuffer readFramebuffer, blitFramebuffer;
    // The draw framebuffers by their attachments (at most MaxTargetFramebuffers, the least
    // recently used one re-pointed beyond that), so that drawing by turns into a few targets
    // (a mask and the back buffer) attaches and checks each pair once.
    struct TargetFramebuffer {
        GLuint colour = 0;
        GLint level = 0;
        GLuint depth = 0;
        gl::Framebuffer fbo;
        bool complete = false;
        std::uint64_t used = 0;
    };
    static constexpr std::size_t MaxTargetFramebuffers = 8;
    std::vector<TargetFramebuffer> targetFramebuffers;
    GLuint drawFramebuffer = 0;  // the current target's, once ApplyFramebuffer has run
    std::uint64_t framebufferUses = 0;
    // Present's own: the back buffer (or its resolve copy) to show, and the single-sampled
    // copy of a multisampled back buffer when the window needs a stretch, kept between frames.
    gl::Framebuffer showFramebuffer, resolveFramebuffer;
    gl::Texture resolveTexture;
    GLuint shownTexture = 0;
    // Whether GL resolves a multisampled back buffer in the window's flipped blit: unknown
    // (-1) until the first such present, then 1 or 0.
    int directResolve = -1;
    bool paced = false;
    FramePacer pacer;
    StreamBuffer vertexStream, uniformStream;
    GlStateCache glState;
    // The keys of the last build, and what every draw until the next build needs of them.
    VertexKey lastVertexKey;
    FragmentKey lastFragmentKey;
    bool keysValid = false;
    unsigned drawAttributes = 0;  // vertex attributes the program fetches
    UINT drawExtent = 0;          // bytes of each vertex that those attributes reach
    unsigned drawStages = 0;      // stages whose texture and sampler the program reads
    bool framebufferComplete = true;
    GLuint lastFixedProgram = 0;
    std::size_t transformsOffset = 0, fixedOffset = 0;
    // The constant blocks last written into the uniform stream and the stream's generation
    // then: a block equal to the one bound, not lost to a wrap since, is not written again.
    TransformsBlock sentTransforms{};
    FixedBlock sentFixed{};
    std::uint64_t sentTransformsGeneration = ~std::uint64_t(0);
    std::uint64_t sentFixedGeneration = ~std::uint64_t(0);
};

}  // namespace platform::d3d9
