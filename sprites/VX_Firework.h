// VX_Firework: shells burst from the anchor point in all directions, each leaving a trail of
// sparks that grow and fade; cores and glows are laid over the scene by one pass. A cycling
// time line fires a whole burst at each appearance, a continuous one fires shells one after
// another. VX_FireworkSimple: the firework a scene names, with its shells and sparks.
#pragma once

#include "sprites/VX_StaticGenerator.h"

class VX_Firework : public VX_ParticleOriginGenerator {
public:
    VX_Firework();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The clock step, Step and the quads.
    void Update(float t, VX_ParticlesObj* object) override;
    // The mask, the textured binding, no loaded shells, two batches.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // The final pass reads the scene behind the object, whatever the blend mode (when the
    // object holds its passes).
    bool NeedsScreenCopy() override { return HoldsGlowPasses(); }
    // Sets up a new shell that lives `life` seconds.
    virtual void LaunchShell(GenParticle& shell, float life) = 0;

    // Shells and sparks stepped, sparks along the shells' paths, then the launches.
    void Step(float dt);
    void WriteQuads(VX_ParticlesObj* object);

    MediaParamT<unsigned int> shellCount{0u};
    MediaParamT<unsigned int> coreSize{0u};
    UINTSclaleTo<float> shellSpeed{4.0f, 0.0f, 0};
    UINTSclaleTo<float> glowFactor{0.04f, 1.0f, 0};
    UINTSclaleTo<float> gravity{4.0f, 0.0f, 0};
    bool armed = true;
    float nextLaunch = 0.0f;
};

class VX_FireworkSimple final : public VX_Firework {
public:
    VX_FireworkSimple() = default;

    // A spark: the current fade as its alpha, fading to nothing and growing by the size value
    // over the base's life, flying off at up to the maximum speed.
    void InitParticle(GenParticle& spark, const GenParticle& source) override;
    // A shell: life fraction over `life`, flying out at the shell speed under gravity.
    void LaunchShell(GenParticle& shell, float life) override;
    VX_ParticleGenerator* Clone() const override { return new VX_FireworkSimple(*this); }

    // The "VX_FireworkSimple" section after its header, then the origin generator's section.
    bool Load(VX_IOF_Archive& archive, int version);
};
