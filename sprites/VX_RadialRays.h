// VX_RadialRays: a fan of textured light rays from the anchor point, turning or swinging
// about it. With its random switch on every ray has its own length and gap from a fixed
// seed, the same in every frame. The time line's fade shortens the rays or makes them
// fainter. Drawn through the mask and composite of the textured generators. The rays it draws
// are held of the show's allowance: a fan given less than it asks for draws fewer of them over
// the same extent.
#pragma once

#include "sprites/VX_StaticGenerator.h"

class VX_RadialRays final : public VX_StaticGenerator {
public:
    enum RotationMode { Forwards = 0, Backwards = 1, Swing = 2 };
    // The rays a frame draws at most; a fan of more draws an even selection of them.
    static constexpr unsigned int MaxDrawnRays = 1024;
    // The rays a fan builds for each ray it draws at most: a ray the fan builds without
    // drawing it still takes its steps of the pattern.
    static constexpr unsigned int BuiltPerDrawnRay = 16;

    VX_RadialRays();

    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // The clock step and the rotation of the fan.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, the mask target, one batch and the rays built (none yet: they
    // are granted when the fan is first built to draw).
    void BindRenderObject(VX_ParticlesObj* object) override;
    VX_ParticleGenerator* Clone() const override { return new VX_RadialRays(*this); }

    // Rewrites batch 0 with one quad per drawn ray; with `grow`, first asks the allowance for
    // the rays the fan still lacks.
    void BuildRays(VX_ParticlesObj* object, bool grow = true);
    // The rays a frame draws, given none of the allowance: every ray of a fan of at most
    // MaxDrawnRays, else an even selection of that many.
    unsigned int WantedDrawnRays() const;
    // The fan's angle in radians for the clock's running total.
    float FanAngle() const;

    // The "VX_RadialRays" section after its header, then the "VX_StaticGenerator" section.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> rayLength{0u};
    MediaParamT<unsigned int> rayWidth{0u};
    MediaParamT<unsigned int> rayCount{0u};
    MediaParamT<int> textureIndex{0};
    MediaParamT<int> random{0};
    MediaParamT<unsigned int> seed{0u};
    UINTSclaleTo<float> jitter{-0.01f, 1.0f, 0};
    // Turning speed in radians per second; its words are the fan's clock.
    MediaSpeedParam turnSpeed;
    MediaParamT<int> rotationMode{0};
    UINTSclaleTo<float> fadeDepth{-0.01f, 1.0f, 0};
    UINTSclaleTo<float> swingAmplitude{0.02f, 0.0f, 0};
    // About Z by the fan angle of the last update; no turn before the first.
    D3DXMATRIX rotation;
    // The drawn rays held of the show's allowance, each costing its quad's fill.
    ShowAllowance::Account rayAccount;
};
