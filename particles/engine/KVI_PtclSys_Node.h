// The nodes of a node-based particle system: a tree whose every node owns a physics object that
// holds its particles, each born for a particle of the parent node. The root holds the system's
// one root particle; emitter nodes give their particles the node's effects and let their children
// spawn for them; picture nodes (KVI_PtclSysNode_Picture) also draw.
#pragma once

#include "particles/engine/KVI_ParticlSystem_Effect.h"
#include "particles/engine/KVI_PtclSys_Physics.h"
#include "scene/KVI_SmartVector.h"
#include "scene/MediaControlSet.h"
#include "scene/ShowAllowance.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CountedMesh;
class KVI_PtclSysPhys_RootPnt;
class VX_ABRender;

// What a node system holds of the show's allowance of live work. Every birth of its nodes, a
// group's for its parents and a source's as time passes, asks it first, so that whatever the
// nesting and the stored counts one system holds no more than the allowance gives it and the
// systems of a show together no more than the allowance. A particle carries a clone of each of
// its node's effects and runs them every step: it costs a unit with up to EffectsPerUnit of
// them, and a unit more for every EffectsPerUnit beyond.
struct NodeSystemBudget {
    static constexpr std::size_t EffectsPerUnit = 8;
    // The units of one particle of a node with `effects` effects.
    static std::size_t ParticleUnits(std::size_t effects) {
        return effects > EffectsPerUnit ? (effects + EffectsPerUnit - 1) / EffectsPerUnit : 1;
    }
    // How many particles of `units` units each may be born now (not yet counted).
    std::size_t Room(std::size_t units) { return account.Offer(SIZE_MAX) / units; }
    // `particles` births of `units` units each.
    void Add(std::size_t particles, std::size_t units) { account.Add(particles * units); }

    ShowAllowance::Account account;
};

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
    // The units the particles of this node and the nodes below it hold.
    virtual std::size_t HeldUnits() const;
    // The budget of the system this node belongs to: its root's (none for a node under no root).
    NodeSystemBudget* Budget();
    virtual NodeSystemBudget* OwnBudget() { return nullptr; }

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
    // Both first count what the system holds into its budget.
    void SpawnFor(const ParticleList* parents) override;
    int Emit(float dt) override;
    NodeSystemBudget* OwnBudget() override { return &budget; }
    void ToRootSpace(D3DXVECTOR3& point) const override;
    const ParticleList* GetParticles() const override;
    void ApplyTransform(D3DXMATRIX& matrix) const override;
    bool Load(VX_IOF_Archive& archive, int version);

    // The root particle (null when the stored physics was of another class).
    TransformParticle* RootParticle() const;

    VX_SafePtr<KVI_PtclSysPhys_RootPnt> physics;
    // The system's share of the show's allowance, held in units.
    NodeSystemBudget budget;
};

class KVI_PtclSysNode_Emitter : public KVI_PtclSys_Node {
public:
    void Store(VX_IOF_Archive& archive) const override;
    void Reset() override;
    void SpawnFor(const ParticleList* parents) override;
    int Emit(float dt) override;
    const ParticleList* GetParticles() const override;
    std::size_t HeldUnits() const override;
    // The units of one of this node's particles.
    std::size_t ParticleUnits() const;
    // Gives a new particle an effects vector on this node's effects and rebuilds its transforms.
    virtual void AttachEffects(TransformParticle& particle);
    bool Load(VX_IOF_Archive& archive, int version);

    // Any point-list physics; empty when the stored one was of another class.
    VX_SafePtr<KVI_PtclSysPhys_Points> physics;

protected:
    void StoreEmitterSection(VX_IOF_Archive& archive) const;
    void SpawnChildren(const ParticleList& made);
    // The physics' births for the parents, and in one step, as many as the system's budget
    // gives, counted in it.
    ParticleList Spawned(const ParticleList& parents);
    ParticleList Advanced(float dt);
};

// An emitter whose default physics is a track.
class KVI_PtclSysNode_Track : public KVI_PtclSysNode_Emitter {
public:
    KVI_PtclSysNode_Track();
    void Store(VX_IOF_Archive& archive) const override;
    bool Load(VX_IOF_Archive& archive, int version);
};
