// KVI_PSTree_Leaf: the drawing node of a particle tree. Its geometry makes its particles once for
// every particle its parent makes; it moves them and writes one textured, stretched quad per
// particle into its counted mesh of the tree's render object, drawn with the effect the root
// hands down in normal or additive blending, optionally over a blurred glow of its quads.
#pragma once

#include "particles/engine/KVI_PSTree_Root.h"
#include "player/KVI_AlerterTextureSRC.h"
#include "player/KVI_PrerenderEffect.h"
#include "scene/KVI_VGraph.h"
#include "scene/MediaDirection.h"
#include "scene/ParticleColorParams.h"

class KVI_PSTree_Leaf : public KVI_PSTree_Node {
public:
    KVI_PSTree_Leaf();

    void Store(VX_IOF_Archive& archive) const override;
    int NeedsScreenCopy() const override { return glowMode.value == 2 ? 1 : 0; }
    // Whether the drawing glows, and so needs the glow surface.
    virtual bool DrawsGlow() const { return glowMode.value > 0; }
    // The geometry's particles for the parent, each with its colour over life; children are not
    // spawned.
    void SpawnForParticle(const ParticleHolder& parent) override;
    // The picture's frame clock and the particles move; one mesh element.
    int Advance(float step, const ParticleList& parents) override;
    void UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) override;
    // Glow mode 2 first takes the tree's target switch; then the glow pass and the quads.
    void Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender& layer,
                int& depth) override;
    // The picture, the view size with the glow surface's textures (when the leaf glows), and
    // the own effect, which also blurs the glow.
    void PrepareResources() override;
    // Reloads the frames and gives every particle a cell of the picture's grid.
    virtual void ApplyTexture();

    bool Load(VX_IOF_Archive& archive, int version);

    // The quads of the particles into the mesh (exposed for the tests).
    void WriteQuads(CountedMesh& mesh) const;
    // The technique of the blend mode and the current frame.
    const char* Technique() const;
    // The current frame texture of frame set i (null when there is none).
    IDirect3DTexture9* FrameTexture(std::size_t i) const;
    // With a glow mode above 0: the quads into the glow surface, its blur, and the blurred
    // quads tinted over the target; over the frame behind ("DrawGlowScreen") when the mode is
    // 2, the frame was handed over for this leaf and the layer provides it.
    void DrawGlow(CountedMesh& element, ID3DXEffect* effect, VX_ABRender& layer,
                  bool frameHandedOver);

    VX_HLSLEffectFile effectFile{202, u"common_res.dll"};
    KVI_AlerterTextureSRC texture;
    MediaParamT<int> mirrorVertical{0};
    MediaParamT<int> mirrorHorizontal{0};
    MediaParamT<unsigned int> size{0u};
    ParticleColorParams colour;
    // The colour transform the geometry's plans end with, for the geometry it was handed to.
    const KVI_PtclSys_Geometry* colourGeometry = nullptr;
    TransformHolder colouring;
    std::uint32_t colourPlace = ChainPlan::OwnValues;
    MediaParamT<int> blendMode{0};
    MediaParamT<int> glowMode{0};
    MediaParamT<unsigned long> glowColour{0ul};
    UINTSclaleTo<float> glowBrightness{0.02f, 0.0f, 0u};
    MediaParamT<int> blurRounds{0};
    GraphSpreadParams stretch;
    MediaDirection direction;
    UINTSclaleTo<float> pivotX{0.01f, -0.5f, 50u};
    UINTSclaleTo<float> pivotY{0.01f, -0.5f, 50u};
    KVI_BlurSurface glowSurface;
    int viewWidth = 0;
    int viewHeight = 0;
    ComHolder<ID3DXEffect> ownEffect;

    // The leaf section (and the node section after it), as the subclasses end theirs.
    void StoreLeafSection(VX_IOF_Archive& archive) const;
};
