/*
 * Makes particles in Emit and shapes their apparent depth in a transform that AddFlight puts into
 * the emission plan. The field stores each particle's place as two fractions in its velocity,
 * keeps its particle vector sorted by the second one, and recomputes position from them at every
 * step. The stream gives each particle a direction and a speed fraction at birth, from which its
 * transform sets the velocity. Both transforms read the emitter's settings through a plain
 * pointer, so a changed setting also affects particles already in flight.
 */
#include "particles/engine/KVI_PSGeomEmit_Perspective.h"

#include <algorithm>
#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// The names must stay equal to those the two Store functions write as section headers.
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Field, KVI_IOF_Item> fieldReader(u"KVI_PSGeomEmit_Field");
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Stream, KVI_IOF_Item> streamReader(u"KVI_PSGeomEmit_Stream");

// velocity.y is a field particle's depth coordinate, not a speed.
bool ByDepth(const ParticleHolder& a, const ParticleHolder& b) {
    return a->velocity.y < b->velocity.y;
}

}  // namespace

// ----- field

ParticleList KVI_PSGeomEmit_Field::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const float w = float(width.value), h = float(depth.value);
    for (const ParticleHolder& p : made) {
        p->position.x += w * Uniform() - w / 2.0f;
        p->position.y += h * Uniform() - h / 2.0f;
        p->velocity.x = Uniform() - 0.5f;
        p->velocity.y = Uniform() - 0.5f;
        AppendBirthFactors(*p, parent.Get());
    }
    if (made.empty()) return made;
    // Kept as a count, because insert may reallocate and invalidate iterators. The merge relies on
    // the first old entries still being in depth order, so nothing else may reorder the vector or
    // change velocity.y.
    const std::size_t old = particles.size();
    particles.insert(particles.end(), made.begin(), made.end());
    const auto middle = particles.begin() + std::ptrdiff_t(old);
    std::stable_sort(middle, particles.end(), ByDepth);
    std::inplace_merge(particles.begin(), middle, particles.end(), ByDepth);
    return made;
}

void KVI_PSGeomEmit_Field::AddFlight(EmissionPlan& into) {
    into.chain->Add(TransformHolder(new PtclTr_PerspectiveField(this)));
    AddBirthFactors(into);
}

bool KVI_PSGeomEmit_Field::Load(VX_IOF_Archive& archive, int) {
    // Store's order must be matched: these fields first, then the base section, whose header is
    // read here to give the base its version.
    ReadFields(archive, width, depth, tilt);
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Field::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Field", 1);
    WriteFields(archive, width, depth, tilt);
    StoreEmitterSection(archive);
}

bool PtclTr_PerspectiveField::Apply(float, TransformParticle& p) {
    if (!field) return true;
    const float t = field->tilt.Derived();
    // A raw tilt above 200 gives T below -1; the max then holds d at 0 where the root would be
    // NaN.
    const float d = std::sqrt(std::max(0.0f, 1.0f - t * t));
    // With a raw tilt of 40, T is 0.6 and d is 0.8, so v = -0.5 gives g = 1.67 and v = 0.5 gives g
    // = 0.71. As v stays within half a unit of 0 and d is at most 1, the divisor never falls below
    // 0.5.
    const float u = p.velocity.x, v = p.velocity.y;
    // 1 / (1 + d v) in place of H / (d v H + H), which is 0 / 0 for a field of no depth.
    const float g = 1.0f / (1.0f + d * v);
    const D3DXVECTOR3& at = field->position.value;
    p.position.x = float(field->width.value) * u * g + at.x;
    p.position.y = v * float(field->depth.value) * g * t + at.y;
    p.position.z = at.z;
    p.scale *= g;
    return true;
}

// ----- stream

D3DXVECTOR3 KVI_PSGeomEmit_Stream::StartVector() const {
    const D3DXVECTOR4& d = startDirection.Direction();
    return D3DXVECTOR3(d.x, -d.y, d.z);
}

D3DXVECTOR3 KVI_PSGeomEmit_Stream::EndVector() const {
    const D3DXVECTOR4& d = endDirection.Direction();
    return D3DXVECTOR3(d.x, -d.y, d.z);
}

ParticleList KVI_PSGeomEmit_Stream::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = EmitParticles(step, parent);
    const D3DXVECTOR3 a = start.value, b = end.value, c1 = StartVector(), c2 = EndVector();
    for (const ParticleHolder& p : made) {
        const float t = Uniform();
        p->position += a + (b - a) * t;
        // The blend is not brought back to length 1. Halfway between two directions at right
        // angles its length is 0.71, and as Run multiplies it by the speed, such a particle flies
        // slower than those at the ends.
        p->direction = c1 + (c2 - c1) * t;
        // A second draw, separate from t, is kept with the particle at the place AddFlight
        // recorded in plan.flight[0].
        PtclTr_PerspectiveFlow::Start(*p, plan.flight[0], FlowFactor{Uniform()});
        AppendBirthFactors(*p, parent.Get());
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Stream::AddFlight(EmissionPlan& into) {
    // One transform serves all the particles, each with its own FlowFactor. Run assigns the
    // velocity outright, so the flow goes in ahead of what AddKinematic adds.
    into.flight[0] = into.chain->AddShared(TransformHolder(new PtclTr_PerspectiveFlow(this, 0.0f)));
    AddKinematic(into);
    AddBirthFactors(into);
}

bool KVI_PSGeomEmit_Stream::Load(VX_IOF_Archive& archive, int) {
    ReadFields(archive, start, end, startDirection, endDirection, perspective);
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Stream::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Stream", 1);
    WriteFields(archive, start, end, startDirection, endDirection, perspective);
    StoreEmitterSection(archive);
}

bool PtclTr_PerspectiveFlow::Run(float, TransformParticle& p, FlowFactor& v) const {
    if (!stream) return true;
    float k = 1.0f;
    if (stream->perspective.value != 0) {
        const D3DXVECTOR3 a = stream->start.value, ab = stream->end.value - a;
        const float length = D3DXVec3Length(&ab);
        const D3DXVECTOR3 c1 = stream->StartVector(), c2 = stream->EndVector();
        if (length > 0.0f) {
            const D3DXVECTOR3 n = ab / length;
            const D3DXVECTOR3& g = stream->position.value;
            // Distance in x and y from the line through the segment, divided by the segment's
            // length: 50 units away from a segment 100 long gives 0.5.
            const float dist = std::fabs(-n.y * (p.position.x - g.x) + n.x * (p.position.y - g.y) +
                                         (a.x * n.y - n.x * a.y)) /
                               length;
            const float den1 = n.y * c1.x - c1.y * n.x;
            const float den2 = n.y * c2.x - c2.y * n.x;
            if (den1 != 0.0f && den2 != 0.0f) {
                // q is how far a direction runs along the segment for each unit it moves off it.
                // For n = (1, 0), c1 = (0.6, -0.8) and c2 = (-0.6, -0.8), q1 is 0.75 and q2 is
                // -0.75, so k at dist 0.5 is 1 - 0.5 * 1.5 = 0.25.
                const float q1 = D3DXVec3Dot(&c1, &n) / den1;
                const float q2 = D3DXVec3Dot(&c2, &n) / den2;
                k = 1.0f - dist * (q1 - q2);
            }
        }
    }
    // The same stored fraction is used at each step, so a particle keeps its place within the
    // speed's spread.
    const float speed = SpreadRef(&stream->speed)(v.r);
    p.velocity = p.direction * speed * k;
    p.scale *= k;
    return true;
}
