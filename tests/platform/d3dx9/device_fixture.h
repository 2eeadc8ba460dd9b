// An offscreen device for the D3DX tests, texel access to managed textures and read-back
// of render targets through a system-memory surface.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace d3dx9_test {

using platform::com::Ref;

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT Width = 64, Height = 64;

    void SetUp() override {
        d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = Width;
        pp.BackBufferHeight = Height;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = TRUE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &pp, dev.out()),
                  D3D_OK);
    }

    // Render-target pixels as D3DCOLOR values, rows top to bottom.
    std::vector<D3DCOLOR> ReadTarget(IDirect3DSurface9* rt) {
        D3DSURFACE_DESC desc{};
        rt->GetDesc(&desc);
        Ref<IDirect3DSurface9> sys;
        EXPECT_EQ(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                   D3DPOOL_SYSTEMMEM, sys.out(), nullptr),
                  D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(rt, sys.get()), D3D_OK);
        return ReadLocked(sys.get(), desc.Width, desc.Height);
    }

    std::vector<D3DCOLOR> ReadBackBuffer() {
        Ref<IDirect3DSurface9> bb;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, bb.out()), D3D_OK);
        return ReadTarget(bb.get());
    }

    D3DCOLOR BackBufferAt(UINT x, UINT y) { return ReadBackBuffer()[y * Width + x]; }

    static std::vector<D3DCOLOR> ReadLocked(IDirect3DSurface9* s, UINT w, UINT h) {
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

    // A 32-bit level of a lockable texture.
    static std::vector<D3DCOLOR> ReadLevel(IDirect3DTexture9* tex, UINT level) {
        D3DSURFACE_DESC desc{};
        tex->GetLevelDesc(level, &desc);
        Ref<IDirect3DSurface9> s;
        EXPECT_EQ(tex->GetSurfaceLevel(level, s.out()), D3D_OK);
        return ReadLocked(s.get(), desc.Width, desc.Height);
    }

    Ref<IDirect3DTexture9> MakeTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& argb,
                                       D3DFORMAT format = D3DFMT_A8R8G8B8) {
        Ref<IDirect3DTexture9> tex;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, tex.out(), nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + std::size_t(y) * lr.Pitch,
                        &argb[std::size_t(y) * w], w * 4);
        tex->UnlockRect(0);
        return tex;
    }

    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> dev;
};

inline int Channel(D3DCOLOR c, int shift) { return int((c >> shift) & 0xFF); }

inline ::testing::AssertionResult ColorNear(D3DCOLOR actual, D3DCOLOR expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " != 0x" << expected;
    return ::testing::AssertionSuccess();
}

}  // namespace d3dx9_test
