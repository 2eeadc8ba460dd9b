// VX_FallingStars: shooting stars that appear at random points of the emission region, fade
// in, fly in one direction while turning, fade out and leave trails of small particles. Cores
// and glows go into two masks that one pass lays, with the scene behind them, over the frame.
#pragma once

#include "scene/MediaDirection.h"
#include "sprites/VX_StaticGenerator.h"

class VX_FallingStars final : public VX_ParticleRctRgnGenerator {
public:
    VX_FallingStars();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The clock step, both lists stepped, new stars, then the quads.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, the mask, no loaded particles, four batches.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // The final pass reads the scene behind the stars (when the stars hold their passes).
    bool NeedsScreenCopy() override { return HoldsGlowPasses(); }
    VX_ParticleGenerator* Clone() const override { return new VX_FallingStars(*this); }

    // Trails along the stars' paths, then a random number of stars for the time passed.
    void EmitStars();
    void WriteQuads(VX_ParticlesObj* object);
    float Fade() const;

    // The "VX_FallingStars" section with the region inline, then the textured base's section.
    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> fallSpeed{8.0f, 0.0f, 0};
    PerSecondCounterRnd starRate;
    MediaDirection fallDirection;
    MediaParamT<unsigned int> starSize{0u};
    UINTSclaleTo<float> glowFactor{0.04f, 1.0f, 0};
    TimeParam shownTime;
    TimeParam fadeInTime;
    TimeParam fadeOutTime;
};
