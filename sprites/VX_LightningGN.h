// VX_LightningGN: a lightning bolt between the start and end points, a jagged stroke made by
// midpoint displacement and corner cutting with branches on three levels, drawn as core and
// glow strips laid over the scene. A new bolt at every appearance (the same one each time
// with the random switch off); it flickers while shown, grows while fading in and dims while
// fading out. The bolt's nodes hold their quads' fill of the show's allowance: a bolt without
// room for all of them is made with fewer passes of the displacement, one without room for a
// single segment is not drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/ShowAllowance.h"
#include "sprites/VX_StaticGenerator.h"

// One point of a bolt's stroke, with the branch that starts there.
struct BoltNode {
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    float width = 0.0f;
    float phase = 0.0f;
    std::vector<BoltNode> children;
};

class VX_LightningGN final : public VX_StringGenerator {
public:
    // However the archive sets detail and branch counts, a bolt has at most this many nodes
    // (all its quads fit one batch) and each level at most MaxBranches branch points.
    static constexpr std::size_t MaxNodes = 4096;
    static constexpr unsigned int MaxBranches = 1024;

    VX_LightningGN();

    void Restart() override { lastTime = 0.0f; }
    void Draw(VX_ABRender* renderer, VX_ParticlesObj* object) override;
    // A new bolt when the time line leaves its hidden state, then the quads.
    void Update(float t, VX_ParticlesObj* object) override;
    // The textured binding, the first bolt, the mask and three batches.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // The final pass reads the scene behind the bolt, whatever the blend mode; a bolt the
    // allowance had no room for draws nothing.
    bool NeedsScreenCopy() override { return !bolt.empty() && HoldsGlowPasses(); }
    VX_ParticleGenerator* Clone() const override { return new VX_LightningGN(*this); }

    void BuildBolt();
    // The units the bolt costs the show's allowance: a unit for each of its quads (written
    // again at every flicker, as a particle's) and their fill (each quad's no more than the
    // stage of `stage` square units, 0 when not known).
    double BoltUnits(double stage) const;
    // The strips' alpha at a node of the given phase for the time line's state and fade.
    float NodeAlpha(float phase) const;
    // Rewrites the batches when the bolt or its light changed since the last write.
    void WriteQuads(VX_ParticlesObj* object);
    // Nodes of the whole bolt.
    std::size_t NodeCount() const;

    // The "VX_LightningGN" section after its header (versions 1 and 2), then the string
    // generator's section; version 1 then plays on a random time line made from its values.
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> coreWidth{0u};
    MediaParamT<unsigned int> detail{0u};
    UINTSclaleTo<float> jaggedness{0.004f, 0.0f, 0};
    MediaParamT<unsigned int> seed{0u};
    UINTSclaleTo<float> branchLength{0.01f, 0.0f, 0};
    UINTSclaleTo<float> branchAngle{0.015707964f, 0.0f, 0};
    UINTSclaleTo<float> startWidth{-0.01f, 1.0f, 0};
    MediaParamT<unsigned int> branches{0u};
    MediaParamT<unsigned int> secondBranches{0u};
    MediaParamT<unsigned int> thirdBranches{0u};
    UINTSclaleTo<float> flicker{0.01f, 0.0f, 0};
    MediaParamT<unsigned int> glowWidth{0u};
    MediaParamT<int> random{0};
    std::vector<BoltNode> bolt;
    ShowAllowance::Account nodeAccount;
    float lastTime = 0.0f;
    bool struck = false;
    // Bumped at every build; what the batches were last written for.
    std::uint32_t generation = 0;
    struct LightKey {
        std::uint32_t generation = 0xFFFFFFFFu;
        int state = -1;
        float fade = -1.0f;
        float flickerAlpha = -1.0f;
        bool operator==(const LightKey&) const = default;
    } written;

private:
    struct BranchRecord {
        int index = -1;
        std::vector<BranchRecord> children;
    };
    // The bolt of at most `budget` nodes, from the seed when the random switch is off.
    void BuildWithin(std::size_t budget);
    void BuildSegment(std::vector<BoltNode>& list, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                      int passes, float widthFactor, std::vector<BranchRecord>& records,
                      float phaseValue, std::size_t& budget);
};
