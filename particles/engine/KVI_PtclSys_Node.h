// The nodes of a node-based particle system: a tree whose every node owns a physics object that
// holds its particles, each born for a particle of the parent node. The root holds the system's
// one root particle; emitter nodes give their particles the node's effects and let their children
// spawn for them; picture nodes (KVI_PtclSysNode_Picture) also draw.
#pragma once

#include "particles/engine/KVI_ParticlSystem_Effect.h"
#include "particles/engine/KVI_PtclSys_Physics.h"
#include "scene/KVI_SmartVector.h"
#include "scene/MediaControlSet.h"

#include <vector>

struct CountedMesh;
class KVI_PtclSysPhys_RootPnt;
class VX_ABRender;

class KVI_PtclSys_Node : public KVI_IOF_Item {
public:
    KVI_PtclSys_Node();
    ~KVI_PtclSys_Node() override;

    void Store(VX_IOF_Archive& archive) const override;
    virtual void PrepareResources();
    virtual void Reset();
    virtual void SpawnFor(const ParticleList* parents);
    // The number of picture nodes reached below (and at) this node.
    virtual int Emit(float dt);
    // Children last to first; each picture node takes the render object's mesh at the counter
    // and moves the counter on, so fill and draw meet the same mesh.
    virtual void FillMeshes(std::vector<CountedMesh>& meshes, int& counter);
    virtual void Render(std::vector<CountedMesh>& meshes, int& counter, VX_ABRender* layer,
                        int& depth);
    virtual void ToRootSpace(D3DXVECTOR3& point) const;
    virtual const ParticleList* GetParticles() const { return nullptr; }
    virtual void ApplyTransform(D3DXMATRIX& matrix) const {}

    // The "KVI_PtclSys_Node" section: name, children, from version 2 the extension name and the
    // effects. Entries that read no object keep their place as empty holders and are skipped.
    bool LoadNodeSection(VX_IOF_Archive& archive, int version);
    void StoreNodeSection(VX_IOF_Archive& archive) const;

    kvi_string name;
    EffectList effects;
    VX_SafePtr<VX_IOF_Item> extension;
    KVI_PtclSys_Node* parentNode = nullptr;
    KVI_SmartVectorPtr<KVI_PtclSys_Node> children;
    MediaControlSet callbacks;
};

using NodeHolder = VX_SafePtr<KVI_PtclSys_Node>;

class KVI_PtclSysNode_Root : public KVI_PtclSys_Node {
public:
    KVI_PtclSysNode_Root();
    void Store(VX_IOF_Archive& archive) const override;
    void SpawnFor(const ParticleList* parents) override;
    int Emit(float dt) override;
    void ToRootSpace(D3DXVECTOR3& point) const override;
    const ParticleList* GetParticles() const override;
    void ApplyTransform(D3DXMATRIX& matrix) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The root particle (null when the stored physics was of another class).
    TransformParticle* RootParticle() const;

    VX_SafePtr<KVI_PtclSysPhys_RootPnt> physics;
};

class KVI_PtclSysNode_Emitter : public KVI_PtclSys_Node {
public:
    void Store(VX_IOF_Archive& archive) const override;
    void Reset() override;
    void SpawnFor(const ParticleList* parents) override;
    int Emit(float dt) override;
    const ParticleList* GetParticles() const override;
    // Gives a new particle an effects vector on this node's effects and rebuilds its transforms.
    virtual void AttachEffects(TransformParticle& particle);
    bool Load(VX_IOF_Archive& archive, int version);

    // Any point-list physics; empty when the stored one was of another class.
    VX_SafePtr<KVI_PtclSysPhys_Points> physics;

protected:
    void StoreEmitterSection(VX_IOF_Archive& archive) const;
    void SpawnChildren(const ParticleList& made);
};

// An emitter whose default physics is a track.
class KVI_PtclSysNode_Track : public KVI_PtclSysNode_Emitter {
public:
    KVI_PtclSysNode_Track();
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);
};
