// VX_Plant: one picture on the single quad, swayed by its effect, which receives the running
// time, a frequency and two magnitudes. VX_Smoke: puffs from the anchor into the sector that
// drift under a wind, grow, turn and fade. VX_AnimatedFont: a line of animated letter images
// at the positions stored with the scene, scaled as a whole about the anchor.
#pragma once

#include <map>

#include "player/ResourceKey.h"
#include "sprites/VX_StaticGenerator.h"

class VX_Plant final : public VX_SingleRectGN {
public:
    static constexpr int PlantEffectId = 263;

    VX_Plant();

    // "Main" with the texture, the clock and the sway values over batch 0, straight into the
    // frame; without an effect the picture is drawn still.
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    void Update(float t, VX_ParticlesObj* object) override;
    int FallbackEffectId() const override { return PlantEffectId; }
    VX_ParticleGenerator* Clone() const override { return new VX_Plant(*this); }

    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam swaySpeed;
    UINTSclaleTo<float> frequency{0.1f, 0.0f, 0};
    UINTSclaleTo<float> wMagnitude{0.002f, 0.0f, 0};
    UINTSclaleTo<float> bMagnitude{0.002f, 0.0f, 0};
};

// The effect of ours that draws the stage-0 sprites of the smoke, the font and the animations.
constexpr int GeneratorSpritesEffectId = 264;

class VX_Smoke : public VX_ParticleOriginGenerator {
public:
    VX_Smoke();

    // Batch 0 with the first link's current frame on stage 0 and the effect's current technique.
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The clock step, the emission, then the puffs' quads.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, one batch and five seconds of smoke already in the air.
    void BindRenderObject(VX_ParticlesObj* object) override;
    OriginParticle NewParticle() override;
    int FallbackEffectId() const override { return GeneratorSpritesEffectId; }
    VX_ParticleGenerator* Clone() const override { return new VX_Smoke(*this); }

    void WritePuffs(VX_ParticlesObj* object);

    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> wind{2.0f, -100.0f, 0};
};

class VX_AnimatedFont final : public VX_StaticGenerator {
public:
    VX_AnimatedFont();

    // Each letter's quad with its current frame on stage 0; letters that share a texture and
    // lie next to each other in the batch go in one draw.
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The clock step, then every letter's frames.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, one batch, the letters' frames, their quads and the scaling.
    void BindRenderObject(VX_ParticlesObj* object) override;
    int FallbackEffectId() const override { return GeneratorSpritesEffectId; }
    VX_ParticleGenerator* Clone() const override { return new VX_AnimatedFont(*this); }

    // One corner quad per letter that has both a position and frames.
    void WriteLetterQuads(VX_ParticlesObj* object);
    void SetTransform(VX_ParticlesObj* object);
    // Letters drawn: as many as have both frames and a stored position.
    std::size_t LetterCount() const { return std::min(letterFrames.size(), primary.size()); }

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<kvi_string> text;
    MediaSpeedParam frameSpeed;
    UINTSclaleTo<float> scale{0.01f, 0.0f, 0};
    MediaParamT<unsigned int> layout1{0u};
    MediaParamT<unsigned int> layout2{0u};
    MediaParamT<unsigned int> layout3{0u};
    MediaParamT<int> layout4{0};
    std::map<char16_t, ResourceKey> letterMap;
    MediaQuad bounds;
    std::vector<VX_ImageFileLink> letterImages;
    std::vector<DocImageFrames> letterFrames;
    MediaQuad layoutQuad;
};
