/*
 * Turns counts into particles and elapsed time into counts. The base Emit asks the shape's
 * StartPosition once per particle; the position list replaces Emit, because there every birth has
 * to take a free entry. An occupied entry and its death routine refer to each other: the routine's
 * destructor frees the entry, and DetachAll cuts the link before the entries go. The counters
 * carry state from call to call, so each step's time must be passed to them exactly once.
 */
#include "particles/controls/KVI_ImetterGeom.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "player/ViewState.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

namespace {
float Random01() { return float(platform::Rand()) / 32767.0f; }
}  // namespace

RoutineParticleList KVI_ImetterGeom::Emit(std::int32_t count) {
    RoutineParticleList out;
    count = std::min(count, MaxEmissionPerCall);
    if (count <= 0) return out;
    out.items.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) out.AddParticle(StartPosition());
    return out;
}

// Without a current view the centre falls to the origin.
void KVI_PointImitter::CenterInView() {
    const ViewState* view = GetCurrentViewState();
    const float w = view ? view->sceneWidth : 0.0f, h = view ? view->sceneHeight : 0.0f;
    centre.SetValue(D3DXVECTOR3(w / 2, h / 2, 0));
}

// The radius is drawn evenly, not by area, so particles crowd towards the centre: about half of
// them land in the inner quarter of the disc's area.
D3DXVECTOR3 KVI_CircleImitter::StartPosition() {
    const float r = Random01();
    D3DXVECTOR3 d;
    RandomDirectionInSector(&d, r * diameter / 2, 0.0f, 360.0f);
    return D3DXVECTOR3(centre.value.x + d.x, centre.value.y + d.y, centre.value.z + d.z);
}

D3DXVECTOR3 KVI_SectorImitter::StartPosition() {
    const float r = Random01();
    // halfWidth holds the full span, hence w / 2 on each side: d = 90 and w = 40 give directions
    // from 70 to 110 degrees.
    const float d = float(sector.value), w = float(sector.halfWidth.value);
    D3DXVECTOR3 v;
    RandomDirectionInSector(&v, r * float(radius.value), d - w / 2, d + w / 2);
    return D3DXVECTOR3(centre.value.x + v.x, centre.value.y + v.y, centre.value.z + v.z);
}

D3DXVECTOR3 KVI_RectImitter::StartPosition() {
    const D3DXVECTOR3& p0 = area.Corner(0);
    const D3DXVECTOR3& p3 = area.Corner(3);
    const float y = p0.y + Random01() * (p3.y - p0.y);
    const float x = p0.x + Random01() * (p3.x - p0.x);
    return D3DXVECTOR3(x, y, 0);
}

IPR_ArrayPtclDeath::~IPR_ArrayPtclDeath() {
    // After detaching, the owner may be destroyed or its entries replaced, so neither the pointer
    // nor the index may be used.
    if (!detached && owner) owner->Release(entry);
}

KVI_PosArrImitter::KVI_PosArrImitter(const KVI_PosArrImitter& other) : KVI_ImetterGeom(other) {
    entries.reserve(other.entries.size());
    for (const Entry& e : other.entries) entries.push_back({e.x, e.y, e.z, nullptr});
    for (std::size_t i = 0; i < entries.size(); ++i) freeList.push_back(std::int32_t(i));
}

KVI_PosArrImitter::~KVI_PosArrImitter() { DetachAll(); }

void KVI_PosArrImitter::DetachAll() {
    for (Entry& e : entries)
        if (e.routine) {
            e.routine->detached = true;
            e.routine = nullptr;
        }
}

RoutineParticleList KVI_PosArrImitter::Emit(std::int32_t count) {
    RoutineParticleList out;
    count = std::min(count, MaxEmissionPerCall);
    // Running out of free positions ends the loop early, so the result can be shorter than count.
    for (std::int32_t n = 0; n < count && !freeList.empty(); ++n) {
        const std::size_t k = std::size_t(platform::Rand()) % freeList.size();
        const std::int32_t index = freeList[k];
        Entry& e = entries[std::size_t(index)];
        ParticleHolder& p = out.AddParticle(D3DXVECTOR3(e.x, e.y, e.z));
        auto* death = new IPR_ArrayPtclDeath(index, this);
        // The link runs both ways: DetachAll finds the routine through the entry, and the routine
        // finds the entry by its index.
        e.routine = death;
        p->AddRoutine(RoutineHolder(death), false);
        // The last free position takes the picked one's place: a field of a million spots
        // would otherwise move the whole list for every birth.
        freeList[k] = freeList.back();
        freeList.pop_back();
    }
    return out;
}

void KVI_PosArrImitter::Release(std::int32_t index) {
    if (index < 0 || std::size_t(index) >= entries.size()) return;
    // The routine is being destroyed when it calls this; a pointer left here would dangle and
    // DetachAll would write through it.
    entries[std::size_t(index)].routine = nullptr;
    freeList.push_back(index);
}

void KVI_PosArrImitter::SetPositions(const std::vector<D3DXVECTOR3>& positions) {
    // This has to come before the clear, since the entries are the only way to the routines. A
    // particle still alive from the old set would otherwise release an index of the new one.
    DetachAll();
    entries.clear();
    freeList.clear();
    for (const D3DXVECTOR3& p : positions) {
        freeList.push_back(std::int32_t(entries.size()));
        entries.push_back({p.x, p.y, p.z, nullptr});
    }
}

void KVI_PosArrImitter::ReadPositions(VX_IOF_Archive& archive) {
    const std::int32_t count = archive.ReadCount(12);
    std::vector<D3DXVECTOR3> positions;
    positions.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) positions.push_back(ptcl::ReadVector(archive));
    SetPositions(positions);
}

std::int32_t KVI_EvenImitter::Count(float dt) {
    const float r = rate.Derived();
    // Written negated so that a NaN rate also gives 0. Time is not accumulated meanwhile, so a
    // rate switched on later starts without a backlog.
    if (!(r > 0.0f)) return 0;
    accumulated += dt;
    const float whole = std::min(std::floor(accumulated * r), float(MaxEmissionPerCall));
    const auto n = std::int32_t(whole);
    // Only the time of the whole particles is taken off. At 20 per second and 0.12 s, 2.4 gives 2
    // particles and leaves 0.02 s for the next call.
    accumulated -= float(n) / r;
    // What the cap held back is dropped, not carried: a backlog would only grow.
    if (n == MaxEmissionPerCall && accumulated * r >= 1.0f) accumulated = 0.0f;
    return n;
}

std::int32_t KVI_RndImitter::Count(float dt) {
    clock += dt;
    const float lo = std::max(minimum.value, 0.0f);
    const float hi = std::max(maximum.value, 0.0f);
    std::int32_t n = 0;
    // One particle per elapsed interval, counted in a loop; negative stored intervals count as
    // 0, and a run of tiny intervals is held to the per-call ceiling.
    while (!(next >= clock)) {
        // Intervals of 0 would never move next past clock; such a call gives one particle instead
        // of looping.
        if (lo == 0.0f && hi == 0.0f) return n + 1;
        if (n >= MaxEmissionPerCall) {
            // Overdue intervals are dropped here. Left standing, they would hold the following
            // calls at the ceiling until worked off.
            next = clock;
            return n;
        }
        // With both limits at 0.5, next at 0 and clock at 1.2, next moves to 0.5, 1.0 and 1.5,
        // which counts 3.
        next += lo + Random01() * (hi - lo);
        ++n;
    }
    return n;
}
