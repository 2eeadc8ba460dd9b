// An offscreen device for the D3DX tests, texel access to managed textures and read-back
// of render targets through a system-memory surface.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9math.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace d3dx9_test {

using d3d9_test::Channel;
using d3d9_test::ColorNear;
using platform::com::Ref;

// World and view transforms of identity and a projection of target pixels (y down) with
// depths zn to zf, no culling: what draws in scene pixels need.
inline void SetPixelTransforms(IDirect3DDevice9* dev, UINT width, UINT height, float zn, float zf) {
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixOrthoOffCenterLH(&projection, 0, float(width), float(height), 0, zn, zf);
    dev->SetTransform(D3DTS_WORLD, &identity);
    dev->SetTransform(D3DTS_VIEW, &identity);
    dev->SetTransform(D3DTS_PROJECTION, &projection);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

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
        return d3d9_test::ReadLocked(s, w, h);
    }
    static std::vector<D3DCOLOR> ReadLevel(IDirect3DTexture9* tex, UINT level) {
        return d3d9_test::ReadLevel(tex, level);
    }

    Ref<IDirect3DTexture9> MakeTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& argb,
                                       D3DFORMAT format = D3DFMT_A8R8G8B8) {
        return d3d9_test::MakeTexture(dev.get(), w, h, argb, format);
    }

    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> dev;
};

}  // namespace d3dx9_test
