// KVI_PtclSysNode_Picture: the node of a node system that draws. An emitter node whose particles
// become camera-facing textured quads, one per particle, with an animated picture, a colour, a
// size and the particle quad effect, each picture node filling and drawing one counted mesh of
// the system's render object.
#pragma once

#include "particles/engine/CountedMesh.h"
#include "particles/engine/KVI_PtclSysEffects.h"
#include "particles/engine/KVI_PtclSys_Node.h"
#include "particles/engine/WorldMatrixCache.h"
#include "player/KVI_AlerterTextureSRC.h"
#include "scene/ComHolder.h"
#include "scene/ParticleColorParams.h"
#include "scene/VX_FileLink3.h"

class KVI_PtclSysNode_Picture : public KVI_PtclSysNode_Emitter {
public:
    KVI_PtclSysNode_Picture();

    void Store(VX_IOF_Archive& archive) const override;
    // The effect from the current document, then the frames (premultiplied), the size from the
    // image when it is 0 and the quad's height from the cell's proportions.
    void PrepareResources() override;
    void Reset() override;
    // Moves the picture's animation and the particles; counts 1. Children are not visited.
    int Emit(float dt) override;
    void FillMeshes(std::vector<CountedMesh>& meshes, int& counter) override;
    void Render(std::vector<CountedMesh>& meshes, int& counter, VX_ABRender* layer,
                int& depth) override;
    void AttachEffects(TransformParticle& particle) override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The quads of the particles into the mesh (exposed for the tests).
    void WriteQuads(CountedMesh& mesh) const;
    // The technique the current frame draws with: premultiplied or plain.
    const char* Technique() const;

    KVI_AlerterTextureSRC texture;
    MediaParamT<unsigned int> size{0u};
    MediaParamT<int> flipVertical{0};
    MediaParamT<int> flipHorizontal{0};
    ParticleColorParams colour;
    KVI_PtclSysEffect<KVI_PtclSysEffect_Rotation> rotation;
    VX_HLSLEffectFile effectFile{185, u"common_res.dll"};
    ComHolder<ID3DXEffect> effect;
    D3DXVECTOR3 xAxis{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 yAxis{0.0f, 1.0f, 0.0f};

private:
    // The ancestors' world matrices of the current fill.
    mutable WorldMatrixCache ancestors;
};
