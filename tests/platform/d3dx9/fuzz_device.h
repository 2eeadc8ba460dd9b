// The headless device of the fuzz targets that load onto a device: a 32 x 32 windowed back
// buffer, with a depth buffer when asked. A target that cannot make it aborts: nothing it
// would run then reaches the device.
#pragma once

#include <cstdlib>

#include "platform/d3d9/d3d9.h"
#include "tests/platform/d3d9/windowed_params.h"

inline IDirect3DDevice9* MakeFuzzDevice(bool depth) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) std::abort();
    D3DPRESENT_PARAMETERS pp = d3d9_test::WindowedParams(32, 32, depth);
    IDirect3DDevice9* made = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &pp, &made)))
        std::abort();
    d3d->Release();
    return made;
}
