// The intermediate generator bases, each adding one way of placing what a generator draws:
// VX_StaticGenerator an anchor point, VX_SingleRectGN one placement quad drawn as a single
// textured quad, VX_ParticleOriginGenerator a stream of OriginParticles from the anchor into
// a sector, VX_ParticleRctRgnGenerator an emission region, VX_StringGenerator a start and an
// end point. None is named by an archive on its own.
#pragma once

#include <vector>

#include "scene/MediaDirection.h"
#include "scene/MediaQuad.h"
#include "sprites/OriginParticle.h"
#include "sprites/VX_TexParticleGenerator.h"

class VX_StaticGenerator : public VX_TexParticleGenerator {
public:
    VX_StaticGenerator() = default;

    // The "VX_StaticGenerator" section after its header, then the textured base's section.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
};

class VX_SingleRectGN : public VX_StaticGenerator {
public:
    VX_SingleRectGN() = default;

    // The textured binding, one batch of one quad, and the quad written.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // Writes the placement quad into batch 0 with the first colour, mirrored by the flags.
    void WriteQuad();

    bool Load(VX_IOF_Archive& archive, int version);

    MediaQuad quad;
};

class VX_ParticleOriginGenerator : public VX_StaticGenerator {
public:
    VX_ParticleOriginGenerator();
    VX_ParticleOriginGenerator(const VX_ParticleOriginGenerator& other);

    // The step clock, then Emit.
    void Update(float t, VX_ParticlesObj* object) override;
    // A particle at the anchor with the particle life and a velocity of 100 into the sector.
    virtual OriginParticle NewParticle();

    // Advances and retires the particles, then emits what the fade and rate owe for dt. Time
    // in which nothing can be emitted (fade or rate 0) is owed nothing, so a long hidden phase
    // does not come back as one burst; the list never holds more than MaxParticles, nor more
    // than the show's allowance of live particles gives (what it holds back is not owed).
    void Emit(float dt);
    // The base's lists and the origin particles.
    std::size_t LiveCount() const override {
        return VX_StaticGenerator::LiveCount() + particles.size();
    }
    void AdvanceParticles(float dt);
    float Fade() const;

    bool Load(VX_IOF_Archive& archive, int version);

    UINTSclaleTo<float> particleLife{0.04f, 0.0f, 0};
    MediaParamT<unsigned int> emissionRate{0u};
    MediaParamT<unsigned int> particleSize{0u};
    MediaSector sector;
    // Not the base's speed: this branch runs its own clock on it.
    MediaSpeedParam originSpeed;
    std::vector<OriginParticle> particles;
    float accumulator = 0.0f;
};

class VX_ParticleRctRgnGenerator : public VX_TexParticleGenerator {
public:
    VX_ParticleRctRgnGenerator() = default;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaQuad region;
};

class VX_StringGenerator : public VX_TexParticleGenerator {
public:
    VX_StringGenerator() = default;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<D3DXVECTOR3> startPoint{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<D3DXVECTOR3> endPoint{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
};
