/*
 * Runs the node tree of a particle system: births flow from the root down, and each emitter hands
 * its new particles to its children as parents. The root recounts what the tree holds before each
 * SpawnFor or Emit pass, and emitters then ask the budget of the topmost node how many births they
 * may make. Emitters attach their effects to new particles before the children see them. Loading
 * and storing follow the same tree, with every derived section wrapping the section of its base.
 */
#include "particles/engine/KVI_PtclSys_Node.h"

#include "particles/engine/EngineCommon.h"
#include "particles/engine/KVI_PtclSysPhys_Groups.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_PtclSysNode_Root, KVI_IOF_Item> rootReader(u"KVI_PtclSysNode_Root");
IOF_Virtual_ReaderT_II<KVI_PtclSysNode_Emitter, KVI_IOF_Item> emitterReader(
    u"KVI_PtclSysNode_Emitter");
IOF_Virtual_ReaderT_II<KVI_PtclSysNode_Track, KVI_IOF_Item> trackReader(u"KVI_PtclSysNode_Track");

// The least bytes a stored object takes: an empty wide class name and the version.
constexpr std::uint32_t MinObjectBytes = 8;

template <class T>
void ReadHolderList(VX_IOF_Archive& archive, KVI_SmartVectorPtr<T>& list, T* (VX_IOF_Archive::*read)()) {
    // Entries are appended, and a null result is kept too, so loops over these lists have to test
    // each item. Reading stops at the first failure, which can leave fewer than count entries.
    const std::int32_t count = archive.ReadCount(MinObjectBytes);
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        list.value.push_back(VX_SafePtr<T>((archive.*read)()));
        list.selectedIndex.SetValue(int(list.value.size()) - 1);
    }
    list.NotifyChanged(nullptr);
}

template <class T>
void WriteHolderList(VX_IOF_Archive& archive, const KVI_SmartVectorPtr<T>& list) {
    // Null entries write nothing, so they must not be counted: a list of three with one null
    // stores the count 2, followed by two objects.
    std::int32_t count = 0;
    for (const auto& item : list.value)
        if (item) ++count;
    archive.Stream()->WriteInt(&count);
    for (const auto& item : list.value)
        if (item) item->Store(archive);
}

// The births `make` gives the node's physics, held to what the system's budget gives and
// counted in it.
template <class Make>
ParticleList Budgeted(KVI_PtclSys_Node& node, KVI_PtclSys_Physics& physics, std::size_t units,
                      Make make) {
    NodeSystemBudget* budget = node.Budget();
    // The cap has to be set before make runs and is lifted right after, so it binds this one call.
    // What was really made, not what was allowed, is then added to the budget.
    if (budget) physics.birthCap = budget->Room(units);
    ParticleList made = make();
    physics.birthCap = KVI_PtclSys_Physics::NoBirthCap;
    if (budget) budget->Add(made.size(), units);
    return made;
}

}  // namespace

KVI_PtclSys_Node* VX_IOF_Archive::ReadNode() {
    return ptcl::CastOrDelete<KVI_PtclSys_Node>(ReadItem<KVI_IOF_Item>());
}

// ----- base

KVI_PtclSys_Node::KVI_PtclSys_Node() : callbacks(this) {}

KVI_PtclSys_Node::~KVI_PtclSys_Node() {
    // A child can outlive this node through another holder, so its raw back link is cleared,
    // unless it already points to another parent.
    for (const NodeHolder& child : children.value)
        if (child && child->parentNode == this) child->parentNode = nullptr;
}

void KVI_PtclSys_Node::Store(VX_IOF_Archive& archive) const { StoreNodeSection(archive); }

void KVI_PtclSys_Node::PrepareResources() {
    for (const NodeHolder& child : children.value)
        if (child) child->PrepareResources();
}

void KVI_PtclSys_Node::Reset() {
    for (const NodeHolder& child : children.value)
        if (child) child->Reset();
}

void KVI_PtclSys_Node::SpawnFor(const ParticleList* parents) {
    for (const NodeHolder& child : children.value)
        if (child) child->SpawnFor(parents);
}

int KVI_PtclSys_Node::Emit(float) { return 0; }

void KVI_PtclSys_Node::FillMeshes(std::vector<CountedMesh>& meshes, int& counter) {
    // Goes from the last child to the first, as Render does. Both passes hand one running counter
    // through the tree, so keep their orders the same.
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) (*it)->FillMeshes(meshes, counter);
}

void KVI_PtclSys_Node::Render(std::vector<CountedMesh>& meshes, int& counter, VX_ABRender* layer,
                              int& depth) {
    for (auto it = children.value.rbegin(); it != children.value.rend(); ++it)
        if (*it) (*it)->Render(meshes, counter, layer, depth);
}

std::size_t KVI_PtclSys_Node::HeldUnits() const {
    std::size_t units = 0;
    for (const NodeHolder& child : children.value)
        if (child) units += child->HeldUnits();
    return units;
}

// The topmost node supplies the budget, and it is looked up on each call, so a subtree moved to
// another tree draws on that tree's budget.
NodeSystemBudget* KVI_PtclSys_Node::Budget() {
    // A loop in the links ends without a budget.
    KVI_PtclSys_Node* top = this;
    for (int depth = 0; top->parentNode; top = top->parentNode)
        if (++depth > VX_IOF_Archive::MaxNesting * 4) return nullptr;
    return top->OwnBudget();
}

void KVI_PtclSys_Node::ToRootSpace(D3DXVECTOR3& point) const {
    if (parentNode) parentNode->ToRootSpace(point);
}

bool KVI_PtclSys_Node::LoadNodeSection(VX_IOF_Archive& archive, int version) {
    archive.ReadWString(&name);
    ReadHolderList(archive, children, &VX_IOF_Archive::ReadNode);
    // The links are set only after all children are read, so a child cannot reach up the tree
    // during its own Load.
    for (const NodeHolder& child : children.value)
        if (child) child->parentNode = this;
    if (version > 1) {
        archive.ReadWString();  // the extension registry has no entries
        extension.Release();
        ReadHolderList(archive, effects, &VX_IOF_Archive::ReadEffect);
    }
    return !archive.Failed();
}

void KVI_PtclSys_Node::StoreNodeSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Node", 2);
    archive.Stream()->WriteWString(&name);
    WriteHolderList(archive, children);
    const kvi_string none;
    // Fills the place of the name that LoadNodeSection reads before the effects from version 2 on;
    // without it the effects would be read from the wrong position.
    archive.Stream()->WriteWString(&none);
    WriteHolderList(archive, effects);
}

// ----- root

KVI_PtclSysNode_Root::KVI_PtclSysNode_Root() : physics(new KVI_PtclSysPhys_RootPnt()) {}

TransformParticle* KVI_PtclSysNode_Root::RootParticle() const {
    return physics && !physics->particles.empty() ? physics->particles.front().Get() : nullptr;
}

void KVI_PtclSysNode_Root::SpawnFor(const ParticleList*) {
    // Births only add to the budget, so the account is set afresh from what the tree holds now,
    // which leaves out particles gone since the last pass.
    budget.account.Hold(HeldUnits());
    // The list passed in is ignored: the root's children take its own particles as parents.
    KVI_PtclSys_Node::SpawnFor(physics ? &physics->particles : nullptr);
}

int KVI_PtclSysNode_Root::Emit(float dt) {
    budget.account.Hold(HeldUnits());
    if (physics) physics->Advance(dt, dt);
    int count = 0;
    for (const NodeHolder& child : children.value)
        if (child) count += child->Emit(dt);
    return count;
}

void KVI_PtclSysNode_Root::ToRootSpace(D3DXVECTOR3& point) const {
    // With the root at (2, 0, 0), the point (5, 0, 0) becomes (3, 0, 0). ApplyTransform goes the
    // other way and adds the position after the given matrix.
    if (physics) point -= physics->position.value;
}

const ParticleList* KVI_PtclSysNode_Root::GetParticles() const {
    return physics ? &physics->particles : nullptr;
}

void KVI_PtclSysNode_Root::ApplyTransform(D3DXMATRIX& matrix) const {
    if (!physics) return;
    const D3DXVECTOR3& p = physics->position.value;
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, p.x, p.y, p.z);
    matrix = matrix * t;
}

bool KVI_PtclSysNode_Root::Load(VX_IOF_Archive& archive, int) {
    physics = ptcl::KeepIf<KVI_PtclSysPhys_RootPnt>(archive.ReadPhysics());
    return LoadNodeSection(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysNode_Root::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysNode_Root", 1);
    if (physics) physics->Store(archive);
    StoreNodeSection(archive);
}

// ----- emitter

void KVI_PtclSysNode_Emitter::Reset() {
    if (physics) physics->Clear();
    KVI_PtclSys_Node::Reset();
}

void KVI_PtclSysNode_Emitter::SpawnChildren(const ParticleList& made) {
    // Children get only the particles just made, so a parent does not receive its fixed set again
    // on a later step.
    for (const NodeHolder& child : children.value)
        if (child) child->SpawnFor(&made);
}

ParticleList KVI_PtclSysNode_Emitter::Spawned(const ParticleList& parents) {
    if (!physics) return {};
    return Budgeted(*this, *physics, ParticleUnits(), [&] { return physics->SpawnFor(parents); });
}

ParticleList KVI_PtclSysNode_Emitter::Advanced(float dt) {
    if (!physics) return {};
    return Budgeted(*this, *physics, ParticleUnits(), [&] { return physics->Advance(dt, dt); });
}

std::size_t KVI_PtclSysNode_Emitter::ParticleUnits() const {
    std::size_t n = 0;
    // Null effects add no cost. HeldUnits and both budgeted calls use this same weight, so the
    // births added during a pass agree with the next recount.
    for (const EffectHolder& effect : effects.value)
        if (effect) ++n;
    return NodeSystemBudget::ParticleUnits(n);
}

std::size_t KVI_PtclSysNode_Emitter::HeldUnits() const {
    const std::size_t own = physics ? physics->particles.size() * ParticleUnits() : 0;
    return own + KVI_PtclSys_Node::HeldUnits();
}

void KVI_PtclSysNode_Emitter::SpawnFor(const ParticleList* parents) {
    // Without physics there are no parents to hand on, so spawning stops at this node, while Emit
    // still goes on to the children.
    if (!physics) return;
    const ParticleList made = Spawned(parents ? *parents : ParticleList());
    for (const ParticleHolder& p : made) AttachEffects(*p);
    SpawnChildren(made);
}

int KVI_PtclSysNode_Emitter::Emit(float dt) {
    if (physics) {
        // New particles first get their effects, then the children's fixed sets; the children's
        // own Emit follows in the same step.
        const ParticleList made = Advanced(dt);
        for (const ParticleHolder& p : made) AttachEffects(*p);
        SpawnChildren(made);
    }
    // Sums only what the children report; this node's own births are not in it.
    int count = 0;
    for (const NodeHolder& child : children.value)
        if (child) count += child->Emit(dt);
    return count;
}

const ParticleList* KVI_PtclSysNode_Emitter::GetParticles() const {
    return physics ? &physics->particles : nullptr;
}

void KVI_PtclSysNode_Emitter::AttachEffects(TransformParticle& particle) {
    // Appended before the loop so that Rebuild runs over the whole chain, this transform included.
    particle.transforms.push_back(TransformHolder(new PtclTr_EffectsVector(&effects)));
    for (const TransformHolder& t : particle.transforms)
        if (t) t->Rebuild();
}

bool KVI_PtclSysNode_Emitter::Load(VX_IOF_Archive& archive, int) {
    physics = ptcl::KeepIf<KVI_PtclSysPhys_Points>(archive.ReadPhysics());
    return LoadNodeSection(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysNode_Emitter::StoreEmitterSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysNode_Emitter", 1);
    if (physics) physics->Store(archive);
    StoreNodeSection(archive);
}

void KVI_PtclSysNode_Emitter::Store(VX_IOF_Archive& archive) const { StoreEmitterSection(archive); }

// ----- track

KVI_PtclSysNode_Track::KVI_PtclSysNode_Track() {
    // A default for new nodes; Emitter::Load replaces it with the physics from the archive.
    physics = VX_SafePtr<KVI_PtclSysPhys_Points>(new KVI_PtclSysPhys_Track());
}

bool KVI_PtclSysNode_Track::Load(VX_IOF_Archive& archive, int) {
    // The argument is evaluated before the call, so the nested emitter header is consumed before
    // Load reads the physics that follows it.
    return KVI_PtclSysNode_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysNode_Track::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysNode_Track", 1);
    StoreEmitterSection(archive);
}
