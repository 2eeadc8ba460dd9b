// Shared pieces of the fixed-function layer tests: a flat colour drawn as a scene object
// would, and the check that a layer stores the record it was read from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "player/VX_2D_Light.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/scene/RecordingStream.h"
#include "tools/ArchiveWriter.h"

namespace fixed_test {

// The rectangle in one colour, untextured, through the first texture stage.
inline void DrawFlatQuad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1,
                         D3DCOLOR colour) {
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d3d9_test::DrawRhwColorQuad(d, x0, y0, x1, y1, colour);
}

// The bytes of a layer's record up to the base's section, which `w` ends with the header of.
inline std::vector<std::uint8_t> OwnSection(const tools::ArchiveWriter& w) {
    const std::size_t base = tools::ArchiveWriter().Header("VX_2D_Light", 1).Data().size();
    return std::vector<std::uint8_t>(w.Data().begin(), w.Data().end() - std::ptrdiff_t(base));
}

// The layer stored: its own section must be `own` to the byte, the base's following. Then
// the whole read back as a Layer; null when it reads as none.
template <class Layer>
std::unique_ptr<Layer> StoredAndReadBack(const VX_2D_Light& layer,
                                         const std::vector<std::uint8_t>& own) {
    scene_test::Recording out;
    layer.Store(out.archive);
    EXPECT_GE(out.Bytes().size(), own.size());
    if (out.Bytes().size() < own.size()) return nullptr;
    EXPECT_TRUE(std::equal(own.begin(), own.end(), out.Bytes().begin()));
    scene_test::Reading back(out.writer);
    std::unique_ptr<VX_2D_Light> again(back->Read2DLight());
    if (!dynamic_cast<Layer*>(again.get())) return nullptr;
    return std::unique_ptr<Layer>(static_cast<Layer*>(again.release()));
}

}  // namespace fixed_test
