// KVI_PSTree_Curve: the tree leaf that draws a textured band along a curve for every particle
// its parent node makes. The curves come from the selected curve physics (one stripe, a root
// particle and its points, per parent particle); the leaf scales each to a length, trims its
// ends, shapes its width and opacity along it by graphs and joins its points into a bevelled
// band of five triangles per segment, drawn with the leaf's blending and glow and an optional
// inner glow.
#pragma once

#include <vector>

#include "particles/engine/KVI_PSTree_Leaf.h"
#include "particles/engine/KVI_PtclSysPhys_Curves.h"
#include "particles/engine/KVI_T_CustomSelector.h"

class KVI_PSTree_Curve : public KVI_PSTree_Leaf {
public:
    KVI_PSTree_Curve();

    void Store(VX_IOF_Archive& archive) const override;
    // The physics gives every stripe a new chain and new points.
    void Restart() override;
    // A stripe per parent, each root with its colour over life and a random cell of the grid;
    // in a tree, a stripe is made only when its root and points fit in the tree's bound and the
    // show's allowance, and parents past them get none.
    void SpawnFor(const ParticleList& parents) override;
    // The node's particles and the stripes' roots and points.
    void CountParticles(std::size_t& particles, std::size_t& nodes) const override;
    // The physics' step (its new particles are not used); one mesh element.
    int Advance(float step, const ParticleList& parents) override;
    void UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) override;
    // The leaf's drawing, then the inner glow when its quality is above 0.
    void Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender& layer,
                int& depth) override;
    // The leaf's, then the inner glow's size (with its textures when it is drawn) and effect.
    void PrepareResources() override;
    // The physics' stripes go, then every child's particles.
    void ClearParticles() override;
    // The leaf's, then a new random cell for every stripe.
    void ApplyTexture() override;

    // One point of a stripe as the band writer sees it.
    struct Sample {
        D3DXVECTOR3 position;
        D3DXVECTOR3 normalIn, normalOut, inner;
        float u;
        bool flip;
    };
    // The samples of a stripe's points: positions, segment normals, the distance along it
    // (divided by the whole length when normalised), the inner mitre vectors and the bend side.
    static std::vector<Sample> BuildSamples(const ParticleList& points, bool normalise);
    // A width or alpha profile (graphs middle, end, start) at u of the stripe with root R.
    float Profile(const KVI_CustomGraph (&graphs)[3], const TransformParticle& R, float u) const;
    // The bands of every stripe into the mesh (exposed for the tests).
    void WriteBands(CountedMesh& mesh) const;
    // The physics in use when it makes curves (null otherwise).
    KVI_PtclSysPhys_Curves* Curves() const;

    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> middleLength{0u};
    MediaParamT<unsigned int> endLength{0u};
    MediaParamT<unsigned int> startLength{0u};
    // Middle, end, start.
    KVI_CustomGraph widthGraphs[3];
    KVI_CustomGraph alphaGraphs[3];
    MediaParamT<unsigned int> width{40u};
    MediaParamT<int> normalise{1};
    KVI_InnerGlowEffect innerGlow;
    PhysicsSelector selector;
    VX_HLSLEffectFile innerGlowEffectFile{202, u"common_res.dll"};
    VX_SafePtr<KVI_PtclSys_Physics> physics;

private:
    void GiveCell(TransformParticle& root) const;
    // The colour over life and a cell for a new stripe's root.
    void Colour(const ParticleHolder& root) const;
    // The stripes' roots and points.
    std::size_t CurveParticles() const;
};
