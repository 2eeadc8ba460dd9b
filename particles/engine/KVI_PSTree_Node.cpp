/*
 * Carries births, steps, mesh filling, drawing and storage down through the child lists of a
 * particle tree. In a step a stem emits for each parent particle, lets its children spawn for the
 * newborn, moves its own particles and then steps the children on what it holds. Births are
 * counted in one TreeParticleBudget, found by climbing the parent links, so the bound applies to a
 * node once it is attached to a root. Filling and drawing share a running mesh index and must
 * visit the children in the same order.
 */
#include "particles/engine/KVI_PSTree_Node.h"

#include "particles/engine/EngineCommon.h"
#include "particles/engine/KVI_PSGeometry_Direct.h"
#include "platform/d3dx9/d3dx9effect.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_PSTree_Stem, KVI_IOF_Item> stemReader(u"KVI_PSTree_Stem");

// The smallest stored node: a class header (marker, length, version).
constexpr std::uint32_t MinNodeBytes = 8;

const ParticleList& NoParticles() {
    static const ParticleList none;
    return none;
}

}  // namespace

KVI_PSTree_Node* VX_IOF_Archive::ReadTreeNode() {
    return ptcl::CastOrDelete<KVI_PSTree_Node>(ReadItem<KVI_IOF_Item>());
}

// A child of the root has depth 1, its own child 2. With a loop in the links the count stops one
// past four times MaxNesting.
int KVI_PSTree_Node_Parent::Depth() const {
    int depth = 0;
    for (const KVI_PSTree_Node_Parent* up = parentLink; up; up = up->parentLink) {
        ++depth;
        if (depth > VX_IOF_Archive::MaxNesting * 4) break;  // a loop in the links ends here
    }
    return depth;
}

TreeParticleBudget* KVI_PSTree_Node_Parent::Budget() {
    // Each link asks the one above it; a loop in the links ends without a budget.
    int depth = 0;
    // The topmost link gives the answer: a root its own budget, while an unattached node runs this
    // same method, finds nothing to climb and returns null, which the callers take as no bound.
    for (KVI_PSTree_Node_Parent* up = parentLink; up; up = up->parentLink) {
        if (++depth > VX_IOF_Archive::MaxNesting * 4) return nullptr;
        if (!up->parentLink) return up->Budget();
    }
    return nullptr;
}

void ReadNodeList(VX_IOF_Archive& archive, NodeList& list) {
    const std::int32_t count = archive.ReadCount(MinNodeBytes);
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        list.value.push_back(VX_SafePtr<KVI_PSTree_Node>(archive.ReadTreeNode()));
        list.selectedIndex.SetValue(int(list.value.size()) - 1);
        list.NotifyChanged(nullptr);
    }
}

// Counts the filled holders first, so that the number written equals the items that follow: three
// holders with one empty give a count of 2.
void WriteNodeList(VX_IOF_Archive& archive, const NodeList& list) {
    std::int32_t count = 0;
    for (const auto& child : list.value)
        if (child) ++count;
    archive.Stream()->WriteInt(&count);
    for (const auto& child : list.value)
        if (child) child->Store(archive);
}

void AttachChildren(NodeList& list, KVI_PSTree_Node_Parent* link) {
    for (const auto& child : list.value)
        if (child) child->SetParent(link);
}

void RecountBudget(const NodeList& list, TreeParticleBudget& budget) {
    std::size_t particles = 0, nodes = 0;
    for (const auto& child : list.value)
        if (child) child->CountParticles(particles, nodes);
    budget.Recount(particles, nodes);
}

// From half the bound (8191 live) on, the even share decides. With 10 nodes it is 16383 / 10 =
// 1638: a node holding 1637 may go on, one holding 1638 gets 0. The max keeps the division from a
// node count of 0.
std::size_t TreeParticleBudget::Room(std::size_t held) {
    if (live >= MaxTreeParticles) return 0;
    if (!(live < MaxTreeParticles / 2 || held < MaxTreeParticles / std::max<std::size_t>(nodes, 1)))
        return 0;
    return account.Offer(MaxParticlesPerCall);
}

// All or nothing. With 16000 live, n may reach 383 + MaxParticlesPerCall, provided the node still
// has room and the allowance offers the whole n.
bool TreeParticleBudget::Fits(std::size_t held, std::size_t n) {
    if (Room(held) == 0 || live + n > MaxTreeParticles + MaxParticlesPerCall) return false;
    return account.Offer(n) == n;
}

KVI_PSTree_Node::KVI_PSTree_Node(VX_SafePtr<KVI_PtclSys_Geometry> held)
    : geometry(std::move(held)) {
    if (geometry) geometry->BindToNode(this);
}

const ParticleList& KVI_PSTree_Node::Particles() const {
    return geometry ? geometry->particles : NoParticles();
}

void KVI_PSTree_Node::Restart() {
    if (geometry) geometry->KillAll();
    if (parentLink) parentLink->SpawnChild(*this);
}

void KVI_PSTree_Node::SpawnFor(const ParticleList& parents) {
    TreeParticleBudget* budget = Budget();
    if (!budget) {
        for (const ParticleHolder& parent : parents) SpawnForParticle(parent);
        return;
    }
    // The room is asked anew for each parent, since the births for the one before have raised the
    // count. The cap holds the geometry to it for this one spawn; once there is no room, the
    // remaining parents go without.
    for (const ParticleHolder& parent : parents) {
        const std::size_t held = Particles().size();
        const std::size_t room = budget->Room(held);
        if (room == 0) break;
        const std::size_t liveBefore = budget->live;
        if (geometry) geometry->birthCap = room;
        SpawnForParticle(parent);
        if (geometry) geometry->birthCap = KVI_PtclSys_Geometry::NoBirthCap;
        // This node's own births count at least once: the node's spawn counts them before its
        // children spawn for them; a spawn of a drawing node counts nothing itself.
        const std::size_t counted = budget->live - liveBefore, own = Particles().size() - held;
        // A leaf that makes 5 has counted 0, so 5 are added here. A stem that makes 5 and whose
        // children make 20 has already counted 25, so nothing is added twice.
        if (own > counted) budget->Add(own - counted);
    }
}

void KVI_PSTree_Node::SpawnForParticle(const ParticleHolder& parent) {
    if (!geometry) return;
    const ParticleList born = geometry->SpawnFor(parent);
    if (TreeParticleBudget* budget = Budget()) budget->Add(born.size());
    for (const auto& child : children.value)
        if (child) child->SpawnFor(born);
}

void KVI_PSTree_Node::PrepareResources() {
    for (const auto& child : children.value)
        if (child) child->PrepareResources();
}

void KVI_PSTree_Node::ClearParticles() {
    if (geometry) geometry->ClearParticles();
    for (const auto& child : children.value)
        if (child) child->ClearParticles();
}

// Virtual, so that a node holding particles outside its geometry can add them, as the trace does
// with its trail points.
void KVI_PSTree_Node::CountParticles(std::size_t& particles, std::size_t& nodes) const {
    particles += Particles().size();
    ++nodes;
    for (const auto& child : children.value)
        if (child) child->CountParticles(particles, nodes);
}

void KVI_PSTree_Node::SpawnChild(KVI_PSTree_Node& child) { child.SpawnFor(Particles()); }

void KVI_PSTree_Node::SetParent(KVI_PSTree_Node_Parent* link) {
    parentLink = link;
    if (geometry) geometry->nestingLevel = link ? link->Depth() : 0;
}

bool KVI_PSTree_Node::Load(VX_IOF_Archive& archive, int) {
    name = archive.ReadWString();
    geometry = VX_SafePtr<KVI_PtclSys_Geometry>(archive.ReadGeometry());
    ReadNodeList(archive, children);
    if (geometry) geometry->BindToNode(this);
    AttachChildren(children, this);
    return true;
}

void KVI_PSTree_Node::StoreNodeSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Node", 1);
    archive.Stream()->WriteWString(&name);
    if (geometry) {
        geometry->Store(archive);
    } else {
        // Load reads a geometry at this place in any case, so a node without one writes a default
        // point geometry to keep the child list where the reader expects it.
        KVI_PSGeometry_Point().Store(archive);
    }
    WriteNodeList(archive, children);
}

void KVI_PSTree_Stem::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSTree_Stem", 1);
    StoreNodeSection(archive);
}

int KVI_PSTree_Stem::NeedsScreenCopy() const {
    int sum = 0;
    for (const auto& child : children.value)
        if (child) sum += child->NeedsScreenCopy();
    return sum;
}

// The number returned must equal the mesh indexes the subtree takes in UpdateParticles, since the
// root sizes its mesh vector by it.
int KVI_PSTree_Stem::Advance(float step, const ParticleList& parents) {
    if (!geometry) {
        // No particles to carry, but the leaves below still fill and draw their elements.
        int count = 0;
        for (const auto& child : children.value)
            if (child) count += child->Advance(step, {});
        return count;
    }
    TreeParticleBudget* budget = Budget();
    ParticleList newborn;
    for (const ParticleHolder& parent : parents) {
        if (budget) {
            geometry->birthCap = budget->Room(geometry->particles.size());
            if (geometry->birthCap == 0) break;
        }
        ParticleList made = geometry->Emit(step, parent);
        if (budget) budget->Add(made.size());
        newborn.insert(newborn.end(), made.begin(), made.end());
    }
    // Lifted after the break too, where the cap is 0 and would hold back later spawns that set no
    // cap of their own, such as those the root starts.
    geometry->birthCap = KVI_PtclSys_Geometry::NoBirthCap;
    for (const auto& child : children.value)
        if (child) child->SpawnFor(newborn);
    geometry->UpdateParticles(step);
    int count = 0;
    for (const auto& child : children.value)
        if (child) count += child->Advance(step, geometry->particles);
    return count;
}

void KVI_PSTree_Stem::UpdateParticles(KVI_PtclSys_Mesh* mesh, int& index) {
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) (*it)->UpdateParticles(mesh, index);
}

void KVI_PSTree_Stem::Render(KVI_PtclSys_Mesh* mesh, int& index, ID3DXEffect* effect,
                             VX_ABRender& layer, int& depth) {
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it) {
        if (!*it) continue;
        // Each child gets its own reference for the call.
        if (effect) effect->AddRef();
        (*it)->Render(mesh, index, effect, layer, depth);
        if (effect) effect->Release();
    }
}

bool KVI_PSTree_Stem::Load(VX_IOF_Archive& archive, int) {
    return KVI_PSTree_Node::Load(archive, archive.ReadSectionHeader());
}
