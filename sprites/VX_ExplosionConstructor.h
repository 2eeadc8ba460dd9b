// VX_ExplosionConstructor: an explosion or fireball at the centre of an anchored FX control.
// Its sprites sit on the centre, grow while the time line fades in, and are shaded by an
// effect that colours a drifting noise field through a gradient; the noise offsets change
// every whole second of the view clock, from a stored seed (repeatable) or freely.
#pragma once

#include <cstdint>

#include "scene/MediaDirection.h"
#include "sprites/VX_FXParticleSystemCtrl.h"

class VX_ExplosionConstructor : public VX_StatBaseFXCtrl {
public:
    // Sprite size 250, view speed 100 (factor 2).
    VX_ExplosionConstructor();
    VX_ExplosionConstructor(const VX_ExplosionConstructor& other);

    // Noise parameters, drift, (v < 2: legacy timing), seed, random, second colour, then the
    // anchored section; a version-1 section makes a random time line of its legacy values.
    bool Load(VX_IOF_Archive& archive, int version);

    // Offsets, draw count and explosion clock start again; the view clock runs on.
    void Restart() override;
    // The effect, the one placement, the gradient and noise textures, the first offsets.
    void ReloadResources() override;
    // The explosion clock, the reset while hidden, the centre, the growth and fade-in alpha.
    void UpdateSprite(SpriteRecord& sprite) override;
    // The colours, the noise values, the offsets of this second and the phases.
    bool SetupEffect(VX_ABRender* renderer, ParticleGeomArray& array) override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_ExplosionConstructor(*this); }

    // The next noise offsets: drawn freely, or the draw-count-th pair of the seeded sequence.
    // The seeded sequence is walked on from where the last call left the generator, so each
    // call draws one pair however long the object has shown; the generator ends in the state
    // reseeding and drawing all pairs again would leave it in.
    void NextOffsets();

    UINTSclaleTo<float> noise1{-0.01f, 1.0f, 21u};
    UINTSclaleTo<float> noise2{0.01f, 0.0f, 15u};
    UINTSclaleTo<float> noise3{0.01f, 0.0f, 42u};
    MediaDirection drift;
    MediaSpeedParam driftSpeed;
    MediaParamT<unsigned int> seed{0u};
    MediaParamT<int> random{0};
    SmartCOLORREF secondColour{0x000000};
    ComHolder<IDirect3DTexture9> gradientTexture;
    ComHolder<IDirect3DTexture9> noiseTexture;
    float previousOffsets[2] = {0.0f, 0.0f};
    float currentOffsets[2] = {0.0f, 0.0f};
    float lastWholeSecond = 0.0f;
    int drawCount = 1;
    // The explosion clock (the drift speed's clock words).
    float clockStep = 0.0f;
    float clockTotal = 0.0f;
    float clockLast = 0.0f;

private:
    void ResetNoise();

    // The generator state after the seeded pairs drawn so far, and the seed it belongs to.
    std::uint32_t seededState = 0;
    std::uint32_t seededFor = 0;
};
