// The particle tree's node: an emitter geometry that makes particles for every particle of its
// parent, and an ordered list of child nodes that make theirs in turn. KVI_PSTree_Node_Parent is
// the parent link every node and the tree's root implement; KVI_PSTree_Stem is the node that only
// carries particles for its children and draws nothing.
#pragma once

#include <algorithm>
#include <cstddef>

#include "particles/engine/KVI_PtclSys_Geometry.h"
#include "scene/KVI_SmartVector.h"
#include "scene/ShowAllowance.h"
#include "scene/VX_IOF_Item.h"
#include "scene/kvi_string.h"

class KVI_PSTree_Node;
class KVI_PtclSys_Mesh;

// The particles a whole tree holds at most, as a particle control holds its own: whatever the
// nesting and the stored counts, births wait while the tree is full. Once the tree is half full,
// a node that holds more than its even share (the bound over the tree's nodes) makes no more, so
// the nodes nearest the root cannot starve the ones below them. One emission or spawn call may
// pass the bound by what it makes for one parent (at most MaxParticlesPerCall). The tree's
// particles, its trails' points among them, also count against the show's allowance of live
// particles, which may hold a call to fewer.
constexpr std::size_t MaxTreeParticles = 16383;

struct TreeParticleBudget {
    // Whether a node holding `held` particles may make more.
    bool Allows(std::size_t held) { return Room(held) > 0; }
    // How many particles one call of a node holding `held` may make now: what the tree's bound
    // lets one call make, held to what the show's allowance gives.
    std::size_t Room(std::size_t held);
    // Whether a node holding `held` may make `n` particles in one piece now: the call may pass
    // the tree's bound by MaxParticlesPerCall at most, and the show's allowance gives all `n`.
    bool Fits(std::size_t held, std::size_t n);
    // `n` births, counted in the tree and in the show.
    void Add(std::size_t n) {
        live += n;
        account.Add(n);
    }
    // The count at the start of an update: the particles the tree holds and its nodes.
    void Recount(std::size_t particles, std::size_t nodeCount) {
        live = particles;
        nodes = std::max<std::size_t>(nodeCount, 1);
        account.Hold(particles);
    }

    // The particles the tree holds: counted at the start of each update, raised by each birth.
    std::size_t live = 0;
    // The tree's nodes (1 or more).
    std::size_t nodes = 1;
    // What the tree holds of the show's allowance.
    ShowAllowance::Account account;
};
class VX_ABRender;
struct ID3DXEffect;

class KVI_PSTree_Node_Parent {
public:
    virtual ~KVI_PSTree_Node_Parent() = default;
    // The child makes its particles for this parent's current particles.
    virtual void SpawnChild(KVI_PSTree_Node& child) = 0;
    virtual void SetParent(KVI_PSTree_Node_Parent* link) = 0;
    // Links above this one (0 for the root or a node not yet attached).
    int Depth() const;
    // The particle budget of the tree this link belongs to (the root's; none for a node that is
    // not attached to a root).
    virtual TreeParticleBudget* Budget();

    KVI_PSTree_Node_Parent* parentLink = nullptr;
};

using NodeList = KVI_SmartVectorPtr<KVI_PSTree_Node>;

class KVI_PSTree_Node : public KVI_IOF_Item, public KVI_PSTree_Node_Parent {
public:
    explicit KVI_PSTree_Node(VX_SafePtr<KVI_PtclSys_Geometry> geometry = {});

    void Store(VX_IOF_Archive& archive) const override = 0;
    // Every particle dead, then a new spawn for the parent's particles.
    virtual void Restart();
    virtual int NeedsScreenCopy() const { return 0; }
    // SpawnForParticle for each particle of the list, in order.
    virtual void SpawnFor(const ParticleList& parents);
    // The geometry's particles for the parent, then every child's spawn for them.
    virtual void SpawnForParticle(const ParticleHolder& parent);
    // One step of the subtree for the parent particles; returns the mesh elements it draws into.
    virtual int Advance(float step, const ParticleList& parents) = 0;
    // Fill and draw the subtree's mesh elements, from the running index on. `depth` is the
    // layer's count of target switches left in the frame, handed to its SwapTarget.
    virtual void UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) = 0;
    virtual void Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender& layer,
                        int& depth) = 0;
    virtual void PrepareResources();
    virtual void ClearParticles();
    // The particles the subtree holds, and its nodes, added to the counts.
    virtual void CountParticles(std::size_t& particles, std::size_t& nodes) const;

    // This node's particles as its children's parents (none without a geometry).
    const ParticleList& Particles() const;
    void SpawnChild(KVI_PSTree_Node& child) override;
    // Stores the link and writes the nesting level (the links above the new parent) into the
    // geometry.
    void SetParent(KVI_PSTree_Node_Parent* link) override;

    // Name, geometry, child list; then the geometry is bound and the children attached.
    bool Load(VX_IOF_Archive& archive, int version);

    kvi_string name;
    VX_SafePtr<KVI_PtclSys_Geometry> geometry;
    NodeList children;

protected:
    void StoreNodeSection(VX_IOF_Archive& archive) const;
};

class KVI_PSTree_Stem : public KVI_PSTree_Node {
public:
    void Store(VX_IOF_Archive& archive) const override;
    int NeedsScreenCopy() const override;
    // Every parent's emission, the children's spawn for the newborn, the geometry's update, then
    // the children's own steps (first to last) on the geometry's particles.
    int Advance(float step, const ParticleList& parents) override;
    // The children, last to first.
    void UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) override;
    void Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect, VX_ABRender& layer,
                int& depth) override;

    bool Load(VX_IOF_Archive& archive, int version);
};

// An int32 count and that many tree nodes through the item registry, appended (the list is not
// cleared). A negative count, or one the bytes left cannot hold, reads nothing; an item that is
// no tree node is kept as an empty holder, which the walks skip.
void ReadNodeList(VX_IOF_Archive& archive, NodeList& list);
void WriteNodeList(VX_IOF_Archive& archive, const NodeList& list);
// Attaches every child of the list to the link.
void AttachChildren(NodeList& list, KVI_PSTree_Node_Parent* link);
// The budget's counts made afresh from the particles the list's subtrees hold.
void RecountBudget(const NodeList& list, TreeParticleBudget& budget);
