// Pieces of the rain and Brownian tests: a picture of the test's own under an image link of the
// offscreen fixture's document.
#pragma once

#include <functional>
#include <vector>

#include "player/KVI_DocResManagerTmp.h"
#include "player/VX_DocResManager.h"
#include "tests/support/PixelFixture.h"

namespace controls_test {

// A w x h picture of the given pixels as the link's frames, image and texture of that size.
inline void PutPicture(VX_DocResManager& document, IDirect3DDevice9* device,
                       const VX_ImageFileLink& link, UINT w, UINT h,
                       const std::function<D3DCOLOR(UINT, UINT)>& pixel) {
    std::vector<D3DCOLOR> argb(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) argb[std::size_t(y) * w + x] = pixel(x, y);
    TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
    frames = test_support::OneTextureFrames(device, w, h, argb, 0.1f);
    frames.aspect = float(h) / float(w);
}

}  // namespace controls_test
