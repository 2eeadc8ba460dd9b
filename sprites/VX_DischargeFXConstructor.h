// VX_DischargeFXConstructor: an electric bolt between a start and an end point drawn with
// glow, one sprite per bolt segment. The jagged path is drawn anew every tenth of a second of
// the view clock and the segments morph from the previous path to the next one; each segment
// flickers between two variants of the bolt image.
#pragma once

#include <vector>

#include "sprites/VX_FXParticleSystemCtrl.h"

// One segment of a bolt path: its middle, unit direction and side, and its length.
struct BoltSegment {
    D3DXVECTOR3 midpoint{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 direction{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 side{0.0f, 0.0f, 0.0f};
    float length = 0.0f;
};

class VX_DischargeFXConstructor : public VX_GlowEffectCtrl {
public:
    // Effect 97 of the common resources, sprite size 50, additive, a pale yellow bolt with an
    // orange glow.
    VX_DischargeFXConstructor();

    // Start, end, jag, style, flicker interval, morph rate, then the glow section.
    bool Load(VX_IOF_Archive& archive, int version);

    // The path clock and the view clock start again; the next sprite made makes the paths anew.
    void Restart() override;
    // Both paths made anew for the sprite count (the sprite itself is left alone), once for
    // the sprites made together: the paths serve every sprite, and making them again for each
    // of thousands of sprites would take seconds.
    void InitSprite(SpriteRecord& sprite) override;
    // The next segment of the morphing path, its image variant and texture ends.
    void UpdateSprite(SpriteRecord& sprite) override;
    // The segment count starts over; every tenth of a second the next path becomes the
    // previous one and a new next path is made.
    void PreUpdate() override;
    // The effect, the bolt image by style with the glow textures, the one placement.
    void ReloadResources() override;
    VX_ParticleSystemCtrl* Clone() const override { return new VX_DischargeFXConstructor(*this); }

    // Fills the path's segments from start to end: each aims at the end with a random
    // sideways deviation of up to the jag, the remaining distance shared equally, the last
    // one ending on the end point.
    void BuildPath(std::vector<BoltSegment>& path) const;

    MediaParamT<D3DXVECTOR3> start{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    MediaParamT<D3DXVECTOR3> end{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    UINTSclaleTo<float> jag{0.01f, 0.0f, 50u};
    MediaParamT<int> style{1};  // nonzero: bolt image 95, zero: 98
    UINTSclaleTo<float> flickerInterval{-0.001f, 0.1f, 100u};  // seconds
    UINTSclaleTo<float> morphRate{0.1f, 0.0f, 50u};
    std::vector<BoltSegment> previousPath;
    std::vector<BoltSegment> nextPath;
    int segmentIndex = 0;
    float lastRegeneration = 0.0f;

private:
    // Whether the paths were made for the sprites since the last restart.
    bool pathsMade = false;
};
