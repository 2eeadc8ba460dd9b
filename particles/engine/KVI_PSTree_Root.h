// KVI_PSTree_Root: the scene object of a particle tree, one root particle with a position, size,
// transparency and speed, and the first generation of tree nodes that spawn for it.
// KVI_PtclSys_Mesh, its render object, runs the tree's clock and holds one counted mesh per
// drawing leaf.
#pragma once

#include <vector>

#include "particles/engine/CountedMesh.h"
#include "particles/engine/KVI_PSTree_Node.h"
#include "scene/ComHolder.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaParam.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"

class KVI_PSTree_Root : public VX_ABObj_Constructor, public KVI_PSTree_Node_Parent {
public:
    KVI_PSTree_Root();
    // Shares the child list and the root particle; copies the settings, the clock, the render
    // object pointer and the effect.
    KVI_PSTree_Root(const KVI_PSTree_Root& other);

    void Store(VX_IOF_Archive& archive) const override;
    // With the restart flag set: every child clears its particles, the root particle's age goes
    // back to 0 and the first generation spawns again.
    void Restart() override;
    int GetCategory() override { return 8; }
    KVI_RenderObj* CreateRenderObject() override;
    // The effect, the centring of a new object, each child's resources and first spawn.
    virtual void Setup();
    virtual KVI_PSTree_Root* Clone() const { return new KVI_PSTree_Root(*this); }

    // One frame at running time t: the clock, the root particle, every child's step, the mesh
    // vector sized to the drawing leaves and filled, children last to first.
    void Update(float t, KVI_PtclSys_Mesh* mesh);
    // Every child last to first; the frame counted one target switch for the tree when it
    // needs a screen copy, so the render object grants one switch per frame.
    void Render(KVI_PtclSys_Mesh* mesh, VX_ABRender& layer, int& depth);
    int NeedsScreenCopy() const;

    void SpawnChild(KVI_PSTree_Node& child) override;
    void SetParent(KVI_PSTree_Node_Parent* link) override { parentLink = link; }
    TreeParticleBudget* Budget() override { return &budget; }

    bool Load(VX_IOF_Archive& archive, int version);

    VX_HLSLEffectFile effectFile{185, u"common_res.dll"};
    MediaParamT<D3DXVECTOR3> position{D3DXVECTOR3(0.0f, 0.0f, 0.0f)};
    NodeList children;
    MediaParamT<int> restart{1};
    std::int32_t storedWord = 0;
    UINTSclaleTo<float> size{0.01f, 0.0f, 100u};
    UINTSclaleTo<float> transparency{-0.01f, 1.0f, 0u};
    MediaSpeedParam speed;
    KVI_PtclSys_Mesh* renderObject = nullptr;
    ParticleHolder rootParticle;
    ComHolder<ID3DXEffect> effect;
    // The handed step of the last update (0 on the first).
    float handedStep = 0.0f;
    // What the whole tree holds, against MaxTreeParticles.
    TreeParticleBudget budget;

protected:
    void StoreRootSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSys_Mesh : public VX_ABObj {
public:
    // Takes the clone of the scene object.
    explicit KVI_PtclSys_Mesh(KVI_PSTree_Root* clone);

    void Render(VX_ABRender* renderer, int& depth) override;
    bool NeedsScreenCopy() override { return visible && root->NeedsScreenCopy() != 0; }
    void Update(float t) override { root->Update(t, this); }

    // The one target switch of this frame, if the layer counted one for the tree: true when it
    // was granted (and is gone).
    bool TakeTargetSwitch();

    KVI_PSTree_Root* root;
    // One per drawing leaf, in the order the leaves were reached in the last update.
    std::vector<CountedMesh> meshes;
    // Target switches left in the frame being drawn (0 or 1).
    int switchesLeft = 0;
};
