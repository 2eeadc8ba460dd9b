// VX_TexParticleGenerator: the textured base of every concrete generator: its image links
// and their frames, its effect, two tints, the blend mode and mirror flags, and the drawing
// of the particles into a mask target that is then composited over the scene.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/d3dx9/d3dx9effect.h"
#include "player/LayerQuad.h"
#include "player/RenderTargetSet.h"
#include "player/TargetAccount.h"
#include "player/TextureFrames.h"
#include "player/VX_SimpleMesh.h"
#include "scene/ComHolder.h"
#include "scene/GuidKey.h"
#include "scene/SmartCOLORREF.h"
#include "scene/VX_FileLink3.h"
#include "sprites/VX_MaskTiles.h"
#include "sprites/VX_ParticleGenerator.h"

class VX_TexParticleGenerator : public VX_ParticleGenerator {
public:
    // The module the generators' own effects live in, and the id of the effect that serves
    // a link whose bytes are not our effect format.
    static constexpr const char16_t* Module = u"common_res.dll";
    static constexpr int DefaultEffectId = 260;

    enum BlendMode { Common = 0, Screen = 1, ColorDodge = 2, Sum = 3 };

    VX_TexParticleGenerator() = default;
    VX_TexParticleGenerator(const VX_TexParticleGenerator& other);

    PreviewImage GetPreviewImage(int reserved) override;
    void CollectImages(std::vector<VX_ImageFileLink>& images) override;
    // Keeps the render object and fetches the frames of the links and the effect.
    void BindRenderObject(VX_ParticlesObj* object) override;
    // Screen and colour dodge read the scene behind the particles.
    bool NeedsScreenCopy() override;
    // The common_res.dll effect that serves an empty link or one whose bytes are not our
    // effect format.
    virtual int FallbackEffectId() const { return DefaultEffectId; }

    // The document's target for the mask, made at the back buffer's size.
    void EnsureMaskTarget();
    // Batch 0 into the mask with "BlendMask" and the texture, then the composite; without an
    // effect, batch 0 straight into the current target with the fixed pipeline. A composite
    // laid over the scene (common and sum) clears and lays over only the mask's tiles that
    // the quads reach and the screen shows: elsewhere the mask is clear and the composite
    // would add nothing.
    void DrawMasked(VX_ABRender* renderer, VX_ParticlesObj* object, IDirect3DTexture9* texture);
    // Batches 0 to last, each with the current frame of its own link, into the mask with
    // "JoinMask" (nothing without an effect). The caller composites.
    void DrawJoinedMask(std::size_t last, VX_ABRender* renderer, VX_ParticlesObj* object);
    // The mask over the scene by the blend mode; nothing without an effect or for a blend
    // mode outside 0 to 3, which names no composite.
    void ComposeMask(VX_ABRender* renderer);
    // The technique and textures of the blend mode's composite; false for a mode that names
    // none.
    bool SelectComposite(VX_ABRender* renderer);

    // Batch 0 with the first link's current frame on the device's stage 0, through the
    // effect's current technique (the fixed pipeline without an effect).
    void DrawOnStageZero(VX_ABRender* renderer, VX_ParticlesObj* object);

    // A batch drawn with the current frame of a frames record.
    struct MaskBatch {
        std::size_t batch;
        int texture;
    };
    // The glowing generators' drawing: the core batches into the mask's current texture and
    // the glow batches into its other one, both with "BlendMask_Max", then "Main" lays the
    // scene behind the object, the glows and the cores over the frame. Nothing without an
    // effect or a mask, or without the allowance's room for its passes (HoldsGlowPasses).
    void DrawGlowing(VX_ABRender* renderer, VX_ParticlesObj* object,
                     std::initializer_list<MaskBatch> cores, std::initializer_list<MaskBatch> glows);

    // The current frame of the frames record i, or null when there is none. An index outside
    // the list takes the nearest record, so an archived index never reads past the list.
    IDirect3DTexture9* FrameTexture(int i) const;
    ID3DXEffect* Effect() const { return effect.Get(); }
    RenderTargetSet* MaskTarget() const { return maskTarget; }

    // The "VX_TexParticleGenerator" section after its header (versions 1 to 3), then the
    // "VX_ParticleGenerator" section.
    bool Load(VX_IOF_Archive& archive, int version);

    std::vector<VX_ImageFileLink> textureLinks;
    VX_HLSLEffectFile effectLink;
    SmartCOLORREF firstColour;
    SmartCOLORREF secondColour;
    MediaParamT<int> blendMode{0};
    MediaParamT<int> verticalMirror{0};
    MediaParamT<int> horizontalMirror{0};
    int imageSource = 0;
    std::vector<DocImageFrames> frames;
    ComHolder<ID3DXEffect> effect;
    RenderTargetSet* maskTarget = nullptr;
    // One mask for every generator of the document: each clears it, draws into it and lays it
    // over the scene within its own draw, so none sees another's, and a screen-sized target is
    // held once rather than once per generator.
    GuidKey maskKey = SharedMaskKey();
    VX_ParticlesObj* renderObject = nullptr;
    // The mask's tiles the last masked draw reached. The screen quad's parts over them are
    // written into the document's mesh under the mask's key, shared as the mask is.
    MaskTiles maskTiles;

    // The key of the generators' shared mask target.
    static const GuidKey& SharedMaskKey();

protected:
    // Whether the object may draw its glow this frame. DrawGlowing's clears of the mask, its
    // blend over the frame and the copy of the frame below it each cover the view: a glowing
    // object holds their fill of the show's allowance (asked for once it draws, kept from then
    // on), and one without room draws nothing and asks for no copy until room frees.
    bool HoldsGlowPasses();
    // Begins rendering into the mask (with the layer laid out for it) and clears it.
    bool BeginMask(VX_ABRender* renderer, D3DCOLOR clear);
    // The same without the clear.
    bool BeginMaskUncleared(VX_ABRender* renderer);
    void EndMask(VX_ABRender* renderer);

private:
    // Marks maskTiles with the tiles batch 0's quads reach in the mask (the mask's view
    // pushed) that the screen shows through the screen quad (`screen`, the layer's view at the
    // target; `toPixels`, the quad's texture coordinates to its pixels); false when the
    // mapping is not one the tiles can follow.
    bool FindMaskTiles(VX_ParticlesObj& object, const TargetMapping& screen,
                       const Affine2D& toPixels);
    // The screen quad's parts over the marked tiles into `tiles` (`toPosition`, its texture
    // coordinates to its own positions); their count.
    unsigned int BuildCompositeTiles(VX_IndexedMesh<DX_V::PCT>& tiles, const LayerQuad& screenQuad,
                                     const LayerQuad::Vertex (&quad)[4], const Affine2D& toPosition);

    TargetAccount glowPasses;
};
