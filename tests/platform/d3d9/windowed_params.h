// The presentation parameters of the tests' and fuzz targets' offscreen devices: a windowed
// 32-bit back buffer of w x h, copied on present, with a depth buffer when asked.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace d3d9_test {

inline D3DPRESENT_PARAMETERS WindowedParams(UINT w, UINT h, bool depth = true) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    return pp;
}

}  // namespace d3d9_test
