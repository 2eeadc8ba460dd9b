// Shared set-up for the Direct3D 9 tests: an offscreen device and pixel read-back
// through GetRenderTargetData, as the player itself reads pixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/platform/d3d9/windowed_params.h"

namespace d3d9_test {

using platform::com::Ref;

inline Ref<IDirect3DDevice9> MakeDevice(IDirect3D9* d3d, UINT w, UINT h, bool depth = true) {
    D3DPRESENT_PARAMETERS pp = WindowedParams(w, h, depth);
    Ref<IDirect3DDevice9> dev;
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &pp, dev.out());
    EXPECT_EQ(hr, D3D_OK);
    return dev;
}

// As MakeDevice, with the antialiased back buffer the saver asks for (discarding, multisampled).
inline Ref<IDirect3DDevice9> MakeMultisampledDevice(IDirect3D9* d3d, UINT w, UINT h) {
    D3DPRESENT_PARAMETERS pp = WindowedParams(w, h);
    pp.MultiSampleType = D3DMULTISAMPLE_NONMASKABLE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    Ref<IDirect3DDevice9> dev;
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                   &pp, dev.out());
    EXPECT_EQ(hr, D3D_OK);
    return dev;
}

// The pixels of a render-target surface as D3DCOLOR values, rows top to bottom.
inline std::vector<D3DCOLOR> ReadSurface(IDirect3DDevice9* dev, IDirect3DSurface9* rt) {
    D3DSURFACE_DESC desc{};
    rt->GetDesc(&desc);
    Ref<IDirect3DSurface9> sys;
    EXPECT_EQ(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                               D3DPOOL_SYSTEMMEM, sys.out(), nullptr),
              D3D_OK);
    EXPECT_EQ(dev->GetRenderTargetData(rt, sys.get()), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<D3DCOLOR> pixels(std::size_t(desc.Width) * desc.Height);
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(&pixels[std::size_t(y) * desc.Width],
                    static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch, desc.Width * 4);
    sys->UnlockRect();
    return pixels;
}

// The w x h pixels of a lockable 32-bit surface, rows top to bottom (zeros when it does not
// lock).
inline std::vector<D3DCOLOR> ReadLocked(IDirect3DSurface9* s, UINT w, UINT h) {
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<D3DCOLOR> pixels(std::size_t(w) * h);
    if (!lr.pBits) return pixels;
    for (UINT y = 0; y < h; ++y)
        std::memcpy(&pixels[std::size_t(y) * w],
                    static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch, w * 4);
    s->UnlockRect();
    return pixels;
}

// A 32-bit level of a lockable texture, rows top to bottom.
inline std::vector<D3DCOLOR> ReadLevel(IDirect3DTexture9* tex, UINT level) {
    D3DSURFACE_DESC desc{};
    tex->GetLevelDesc(level, &desc);
    Ref<IDirect3DSurface9> s;
    EXPECT_EQ(tex->GetSurfaceLevel(level, s.out()), D3D_OK);
    return ReadLocked(s.get(), desc.Width, desc.Height);
}

inline std::vector<D3DCOLOR> ReadBackBuffer(IDirect3DDevice9* dev) {
    Ref<IDirect3DSurface9> bb;
    EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb.out()), D3D_OK);
    return ReadSurface(dev, bb.get());
}

// A managed A8R8G8B8 texture filled from ARGB values, rows top to bottom.
inline Ref<IDirect3DTexture9> MakeTexture(IDirect3DDevice9* dev, UINT w, UINT h,
                                          const std::vector<D3DCOLOR>& argb,
                                          D3DFORMAT format = D3DFMT_A8R8G8B8) {
    Ref<IDirect3DTexture9> tex;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, tex.out(), nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                    &argb[std::size_t(y) * w], w * 4);
    tex->UnlockRect(0);
    return tex;
}

struct RhwTexVertex {
    float x, y, z, rhw;
    float u, v;
};
struct RhwColorVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
struct RhwColorTexVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD RhwTexFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
constexpr DWORD RhwColorFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr DWORD RhwColorTexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The clockwise strip over pixels [0, size) x [0, size) in one colour, the texture from u, v 0
// at the top left to 1 at the bottom right.
inline std::array<RhwColorTexVertex, 4> RhwColorTexSquare(float size, D3DCOLOR c) {
    const float e = size - 0.5f;
    return {{{-0.5f, e, 0, 1, c, 0, 1},
             {-0.5f, -0.5f, 0, 1, c, 0, 0},
             {e, e, 0, 1, c, 1, 1},
             {e, -0.5f, 0, 1, c, 1, 0}}};
}

// Screen-space quad over [x0, x1) x [y0, y1) pixels, as a clockwise strip.
inline void DrawRhwColorQuad(IDirect3DDevice9* dev, float x0, float y0, float x1, float y1,
                             D3DCOLOR c) {
    RhwColorVertex v[4] = {{x0 - 0.5f, y1 - 0.5f, 0, 1, c},
                           {x0 - 0.5f, y0 - 0.5f, 0, 1, c},
                           {x1 - 0.5f, y1 - 0.5f, 0, 1, c},
                           {x1 - 0.5f, y0 - 0.5f, 0, 1, c}};
    dev->SetFVF(RhwColorFvf);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(RhwColorVertex)), D3D_OK);
}

inline void DrawRhwTexQuad(IDirect3DDevice9* dev, float x0, float y0, float x1, float y1) {
    RhwTexVertex v[4] = {{x0 - 0.5f, y1 - 0.5f, 0, 1, 0, 1},
                         {x0 - 0.5f, y0 - 0.5f, 0, 1, 0, 0},
                         {x1 - 0.5f, y1 - 0.5f, 0, 1, 1, 1},
                         {x1 - 0.5f, y0 - 0.5f, 0, 1, 1, 0}};
    dev->SetFVF(RhwTexFvf);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(RhwTexVertex)), D3D_OK);
}

inline int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }

// Each channel within `tolerance` of the expected value.
inline ::testing::AssertionResult ColorNear(D3DCOLOR actual, D3DCOLOR expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X != 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        dev = MakeDevice(d3d.get(), Width, Height);
        ASSERT_TRUE(dev);
    }
    static constexpr UINT Width = 64, Height = 48;
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> dev;
};

}  // namespace d3d9_test
