/*
 * Steps particles through their own lists of routines and keeps the list of live ones compact. A
 * particle's step runs the age routine first, resets force and multipliers for the other routines,
 * runs those in order, then derives direction and side from the resulting velocity. The list drops
 * whatever ended in the same pass, and can reorder itself by lower box edge to hand touching pairs
 * to a merge action.
 */
#include "particles/controls/RoutineParticle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "particles/controls/OverlapSweep.h"

bool IPR_ConstantAge::Update(float dt, RoutineParticle& p) {
    p.Age() += dt;
    // The limit itself still counts as alive: with a maximum of 1 and steps of 0.5 the particle
    // lives at 0.5 and 1.0 and ends at 1.5.
    return p.Age() <= GetMaximum();
}

RoutineParticle::RoutineParticle(const D3DXVECTOR3& start) {
    // The standard set-up gives most particles a few routines: room for them at once.
    routines.reserve(4);
    Init(start);
}

RoutineParticle::~RoutineParticle() {
    ClearSafePtrList(routines);
    ageRoutine.Release();
}

void RoutineParticle::Init(const D3DXVECTOR3& start) {
    D3DXMatrixIdentity(&orientation);
    position = start;
    velocity = acceleration = force = direction = side = D3DXVECTOR3(0, 0, 0);
    values = {0, 1, 1, 0, 0, 0, 0};
    multipliers.fill(1.0f);
    pathNode = 0;
    cell = {1, 1, 0, 0};
    colour = 0;
    flags = 0;
}

void RoutineParticle::AddRoutine(const RoutineHolder& routine, bool runNow) {
    routines.push_back(routine);
    if (runNow && routine) routine->Update(0.0f, *this);
}

bool RoutineParticle::Update(float dt) {
    // A particle that ends by age leaves here, with force, multipliers and direction still as they
    // were before this step.
    if (ageRoutine && !ageRoutine->Update(dt, *this)) return false;
    multipliers.fill(1.0f);
    force = D3DXVECTOR3(0, 0, 0);
    bool alive = true;
    // Indexed: a routine may append another while it runs.
    for (std::size_t i = 0; i < routines.size(); ++i) {
        // The raw pointer stays good if an append moves the holders to a larger block: the routine
        // itself does not move.
        InnerParticleRoutine* r = routines[i].Get();
        if (r && !r->Update(dt, *this)) {
            alive = false;
            break;
        }
    }
    const float length =
        std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    if (length > 0.0f) {
        const float k = 1.0f / length;
        direction = D3DXVECTOR3(velocity.x * k, velocity.y * k, velocity.z * k);
    } else {
        direction = D3DXVECTOR3(0, 1, 0);
    }
    // A quarter turn of the direction in the x-y plane: velocity (3, 4, 0) gives direction (0.6,
    // 0.8, 0) and side (-0.8, 0.6). side.z keeps the zero from Init.
    side.x = -direction.y;
    side.y = direction.x;
    return alive;
}

float RoutineParticle::MaximumAge() const {
    if (const InnerParticleRoutine* r = ageRoutine.Get())
        if (const IPR_ConstantAge* age = r->AsAgeRoutine()) return age->GetMaximum();
    return 1.0f;
}

D3DXVECTOR3 RoutineParticle::EffectivePoint() const {
    const float f = multipliers[MultForward], s = multipliers[MultSide];
    return D3DXVECTOR3(position.x + direction.x * f + side.x * s,
                       position.y + direction.y * f + side.y * s,
                       position.z + direction.z * f + side.z * s);
}

ParticleHolder& RoutineParticleList::AddParticle(const D3DXVECTOR3& position) {
    items.emplace_back(new RoutineParticle(position));
    return items.back();
}

void RoutineParticleList::Update(float dt) {
    // Stable compaction: the survivors keep their order, each dead holder is released as soon
    // as its particle's step ended it.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        RoutineParticle* p = items[i].Get();
        if (p && p->Update(dt)) {
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        } else {
            items[i].Release();
        }
    }
    items.resize(kept);
}

void RoutineParticleList::MergeOverlapping(float scale, RoutineAction& merge) {
    const float k = scale * 0.5f;
    const std::size_t n = items.size();
    if (n < 2) return;
    // Each box once, then a stable sort by the lower edge over plain keys (a key that is not a
    // number sorts last), then the sweep over the boxes in that order.
    std::vector<std::pair<float, std::size_t>> order(n);
    for (std::size_t i = 0; i < n; ++i) {
        const RoutineParticle& p = *items[i];
        const float lower = p.position.y - p.values[ValueSize] * k;
        order[i] = {std::isnan(lower) ? std::numeric_limits<float>::infinity() : lower, i};
    }
    // The index in each pair breaks ties between equal edges, so particles with the same edge keep
    // their list order.
    std::sort(order.begin(), order.end());
    std::vector<ParticleHolder> sorted(n);
    std::vector<OverlapBox> boxes(n);
    for (std::size_t i = 0; i < n; ++i) {
        sorted[i] = std::move(items[order[i].second]);
        const RoutineParticle& p = *sorted[i];
        boxes[i] = {p.position.x, p.position.y, p.values[ValueSize] * k};
    }
    // The list itself takes the sorted order, so index i names the same particle in items and
    // boxes during the sweep.
    items.swap(sorted);
    OverlapSweep sweep;
    sweep.Run(boxes, [&](std::size_t i, std::size_t j) { return merge.Run(*items[i], items[j]); });
}
