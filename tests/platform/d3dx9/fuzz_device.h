// The headless device of the fuzz targets that load onto a device: a 32 x 32 windowed back
// buffer, with a depth buffer when asked. A target that cannot make it aborts: nothing it
// would run then reaches the device.
#pragma once

#include <cstdlib>

#include "platform/d3d9/d3d9.h"

inline IDirect3DDevice9* MakeFuzzDevice(bool depth) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) std::abort();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 32;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = depth ? D3DFMT_D24S8 : D3DFMT_UNKNOWN;
    IDirect3DDevice9* made = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &pp, &made)))
        std::abort();
    d3d->Release();
    return made;
}
