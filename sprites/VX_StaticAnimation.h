// The generators that move one picture about while its frames play: VX_StaticAnimation on
// the single placement quad, VX_BrownAnimation as copies wandering by random walks inside the
// region, and VX_PathAnimtion as one copy running back and forth along the polyline of its
// base VX_PathGenerator.
#pragma once

#include <vector>

#include "sprites/VX_StaticGenerator.h"

class VX_StaticAnimation final : public VX_SingleRectGN {
public:
    static constexpr int EffectId = 116;

    VX_StaticAnimation();

    // "Blend_Normal" with the current frame and the first colour faded by the time line.
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The frame clock, then the frames forwards or backwards.
    void Update(float t, VX_ParticlesObj* object) override;
    int FallbackEffectId() const override { return EffectId; }
    VX_ParticleGenerator* Clone() const override { return new VX_StaticAnimation(*this); }

    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam frameSpeed;
    MediaParamT<int> reverse{0};
};

class VX_BrownAnimation final : public VX_ParticleRctRgnGenerator {
public:
    VX_BrownAnimation();
    // The copy's walks steer by its own settings.
    VX_BrownAnimation(const VX_BrownAnimation& other);

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // Frames, the walks, the copies kept at their count, then their quads.
    void Update(float t, VX_ParticlesObj* object) override;
    void BindRenderObject(VX_ParticlesObj* object) override;
    int FallbackEffectId() const override;
    VX_ParticleGenerator* Clone() const override { return new VX_BrownAnimation(*this); }

    // Copies made up to the count as far as the show's allowance gives, extra ones removed.
    void FillParticles();
    void WriteQuads(VX_ParticlesObj* object);

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> particleCount{0u};
    UINTSclaleTo<float> pictureSize{0.01f, 0.0f, 0};
    UINTSclaleTo<float> speedFactor{0.04f, 0.0f, 0};
    MediaSpeedParam frameSpeed;
    UINTSclaleTo<float> changeInterval{0.08f, 0.25f, 0};
    UINTSclaleTo<float> accelerationTime{0.02f, 0.02f, 0};

private:
    // The values the walks read, refreshed from the parameters every update.
    void PointSettings();
    float speedValue = 0.0f, intervalValue = 0.25f, accelerationValue = 0.02f;
    BrownianSettings settings;
};

class VX_PathGenerator : public VX_TexParticleGenerator {
public:
    bool Load(VX_IOF_Archive& archive, int version);

    std::vector<D3DXVECTOR3> path;
};

class VX_PathAnimtion final : public VX_PathGenerator {
public:
    VX_PathAnimtion();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The motion step, the frames, then the walk and the quad.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, one batch, the walk back at the first point.
    void BindRenderObject(VX_ParticlesObj* object) override;
    int FallbackEffectId() const override;
    VX_ParticleGenerator* Clone() const override { return new VX_PathAnimtion(*this); }

    // Moves the sprite m along the path, turning at either end. A path of fewer than two
    // points, or of no length, holds the sprite at its first point.
    void MoveAlongPath(float m);
    void WriteQuad(VX_ParticlesObj* object, float m);

    bool Load(VX_IOF_Archive& archive, int version);

    MediaSpeedParam motionSpeed;
    MediaSpeedParam frameSpeed;
    UINTSclaleTo<float> pictureSize{0.01f, 0.0f, 0};
    MediaParamT<int> orientationMode{0};
    MediaParamT<int> verticalFlip{0};
    MediaParamT<int> horizontalFlip{0};
    D3DXVECTOR3 previous{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 current{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    std::size_t cursor = 0;
    bool backward = false;
};
