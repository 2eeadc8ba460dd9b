// VX_AirBrush: the generators whose particles were painted with a brush when the scene was
// made; every painted particle is one textured quad, animated in place and never emitted.
// VX_Bling: sparkles that grow, shrink and start over, drawn in two layers. VX_CustomAirBrush:
// static quads of an animated image. VX_TwinklingStars: quads whose size flashes now and then.
// VX_Aurora: a curtain of tall quads moved by three travelling sine waves along the stroke.
#pragma once

#include <algorithm>

#include "player/TextureFrames.h"
#include "sprites/VX_TexParticleGenerator.h"

class VX_AirBrush : public VX_TexParticleGenerator {
public:
    VX_AirBrush() = default;

    int GetKindFlag() override { return 0; }
    // Batch 0 through the mask with the first link's current frame.
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // Painted particles stay as they are.
    void Update(float t, VX_ParticlesObj* object) override {}
    // The textured binding, the mask target, one batch and the painted particles the show's
    // allowance gives.
    void BindRenderObject(VX_ParticlesObj* object) override;

    // The shown painted particles with the other lists.
    std::size_t LiveCount() const override { return VX_TexParticleGenerator::LiveCount() + shown; }
    // Shows as many more painted particles, in their stored order, as the show's allowance
    // gives, at most an even share at a time, so that the objects of a slide bound one after
    // the other share it; each is started by StartPainted. True if any more are shown.
    bool ShowPainted();
    // Sets up a painted particle when it is first shown.
    virtual void StartPainted(GenParticle& p) {}

    // One rotated quad per shown painted particle into batch 0, with the time line's fade.
    void WriteQuads();
    float Fade() const;

    // The "VX_AirBrush" section after its header, then the "VX_TexParticleGenerator" section.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> brushSize{0u};
    float aspect = 1.0f;
    GenParticleList painted;
    // How many of the painted particles, from the first, are shown: what the show's allowance
    // gave so far (all of them, up to MaxParticles, when it has room).
    std::size_t shown = 0;
};

class VX_Bling final : public VX_AirBrush {
public:
    VX_Bling();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    void Update(float t, VX_ParticlesObj* object) override;
    // Two batches, the mask, and the shown sparkles.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // The sparkle's processes at a random phase of its cycle.
    void StartPainted(GenParticle& p) override;
    VX_ParticleGenerator* Clone() const override { return new VX_Bling(*this); }

    // The grow-and-shrink processes of one sparkle; returns the length of its cycle. A grow
    // time of 0 starts the sparkle at full size, a shrink time of 0 ends its cycle there, and
    // a cycle of no length keeps it at full size.
    float AttachProcesses(GenParticle& p) const;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam processSpeed;
    TimeParam growTime;
    TimeParam shrinkTime;
    MediaSpeedParam rotationSpeed;
    UINTSclaleTo<float> minimumSize{0.01f, 0.0f, 0};
};

class VX_CustomAirBrush final : public VX_AirBrush {
public:
    VX_CustomAirBrush();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // Steps the image's frames on the frame clock; the quads again when more are shown.
    void Update(float t, VX_ParticlesObj* object) override;
    // The airbrush binding, the image's frames and aspect, and the quads written once.
    void BindRenderObject(VX_ParticlesObj* object) override;
    VX_ParticleGenerator* Clone() const override { return new VX_CustomAirBrush(*this); }

    bool Load(VX_IOF_Archive& archive, int version);

    VX_ImageFileLink image;
    MediaSpeedParam frameSpeed;
    DocImageFrames imageFrames;
};

class VX_TwinklingStars final : public VX_AirBrush {
public:
    VX_TwinklingStars();

    void Update(float t, VX_ParticlesObj* object) override;
    // A twinkle on the star's size.
    void StartPainted(GenParticle& p) override;
    VX_ParticleGenerator* Clone() const override { return new VX_TwinklingStars(*this); }

    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam twinkleSpeed;
};

class VX_Aurora final : public VX_AirBrush {
public:
    VX_Aurora();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The three wave clocks, then the curtain's quads.
    void Update(float t, VX_ParticlesObj* object) override;
    void BindRenderObject(VX_ParticlesObj* object) override;
    VX_ParticleGenerator* Clone() const override { return new VX_Aurora(*this); }

    void WriteCurtain();

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> height{0u};
    MediaSpeedParam wave1Speed;
    UINTSclaleTo<float> wave1Amplitude{0.01f, 0.0f, 0};
    UINTSclaleTo<float> wave1Length{1.0f, 1.0f, 0};
    MediaSpeedParam wave2Speed;
    UINTSclaleTo<float> wave2Amplitude{0.01f, 0.0f, 0};
    UINTSclaleTo<float> wave2Length{1.0f, 1.0f, 0};
    MediaSpeedParam wave3Speed;
    UINTSclaleTo<float> wave3Amplitude{1.0f, 0.0f, 0};
    UINTSclaleTo<float> wave3Length{1.0f, 1.0f, 0};
    MediaParamT<unsigned int> waveDirection{0u};
};
