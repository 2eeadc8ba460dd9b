// An offscreen device for the D3DX tests, texel access to managed textures and read-back
// of render targets through a system-memory surface.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3dx9_test {

using d3d9_test::Channel;
using d3d9_test::ColorNear;
using platform::com::Ref;

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT Width = 64, Height = 64;

    void SetUp() override {
        d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        dev = d3d9_test::MakeDevice(d3d.get(), Width, Height, false);
        ASSERT_TRUE(dev);
    }

    // Render-target pixels as D3DCOLOR values, rows top to bottom.
    std::vector<D3DCOLOR> ReadTarget(IDirect3DSurface9* rt) {
        return d3d9_test::ReadSurface(dev.get(), rt);
    }
    std::vector<D3DCOLOR> ReadBackBuffer() { return d3d9_test::ReadBackBuffer(dev.get()); }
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
        return d3d9_test::MakeTexture(dev.get(), w, h, argb, format);
    }

    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> dev;
};

}  // namespace d3dx9_test
