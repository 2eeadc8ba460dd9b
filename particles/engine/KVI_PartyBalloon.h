// KVI_PartyBalloon: the tree leaf that draws its quads as balloons, a base picture lit by two
// light maps (the first three images of its texture) whose strengths are its parameters. It
// spawns, moves and writes its quads as the leaf does; only the drawing differs.
#pragma once

#include "particles/engine/KVI_PSTree_Leaf.h"

class KVI_PartyBalloon : public KVI_PSTree_Leaf {
public:
    void Store(VX_IOF_Archive& archive) const override;
    // The balloon never asks the layer for the frame behind it, so it never counts a switch,
    // whatever glow mode it stored.
    int NeedsScreenCopy() const override { return 0; }
    // Nor does it draw a glow, so it holds no glow surface.
    bool DrawsGlow() const override { return false; }
    // "PartyBalloon" with the first three frame sets; a light map the texture lacks weighs 0,
    // and without a base picture nothing is drawn.
    void Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender& layer,
                int& depth) override;

    // The light-map weights the drawing hands the effect: 1, then each map's strength (0 for a
    // map the texture lacks).
    void LightMapsOpacity(float weights[3]) const;

    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> lightMap1{0.01f, 0.0f, 0u};
    UINTSclaleTo<float> lightMap2{0.01f, 0.0f, 0u};
};
