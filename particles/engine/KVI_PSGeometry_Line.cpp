/*
 * Loads and stores a spline path and starts timed particles on it, in two ways. The line emitter
 * gives its particles a walk along the path from the start; the path emitter places them at random
 * lengths and shoots them off, with a life limit and plain motion instead of the walk. Both use
 * the emission plan of the base, whose links they choose through LimitsLife and AddFlight.
 */
#include "particles/engine/KVI_PSGeometry_Line.h"

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Motion.h"
#include "platform/win32/crt_random.h"
#include "scene/DX_SmartPnt.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Line, KVI_IOF_Item> lineReader(u"KVI_PSGeomEmit_Line");
IOF_Virtual_ReaderT_II<KVI_PSGeomEmit_Path, KVI_IOF_Item> pathReader(u"KVI_PSGeomEmit_Path");

}  // namespace

// Set before any points are read, because ReadPath rebuilds the path at once.
KVI_PSGeometry_Line::KVI_PSGeometry_Line() { path.stepsPerSegment = 30; }

void KVI_PSGeometry_Line::ReadPath(VX_IOF_Archive& archive) {
    ReadBSplinePointList(archive, path.points);
    path.Rebuild();
}

bool KVI_PSGeometry_Line::Load(VX_IOF_Archive& archive, int) {
    ReadPath(archive);
    return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeometry_Line::StoreLineSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeometry_Line", 1);
    WriteBSplinePointList(archive, path.points);
    StoreEmitterSection(archive);
}

ParticleList KVI_PSGeomEmit_Line::Emit(float step, const ParticleHolder& parent) {
    ParticleList made = NewEmitted(step, parent, [&](TransformParticle& p) {
        if (relative.value) p.flags |= ParticleRelativeToParent | ParticleDiesWithParent;
        StartStandardChain(p, plan.standard, nullptr);
    });
    for (const ParticleHolder& p : made) {
        PtclTr_PathTracker::Start(*p, plan.flight[0], PtclTr_PathTracker::StartOn(path));
        // No position has been set so far; this update of no time lets the new walk place the
        // particle before it is handed out.
        p->Update(0.0f);
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Line::AddFlight(EmissionPlan& into) {
    into.flight[0] = into.chain->AddShared(TransformHolder(new PtclTr_PathTracker(&speed)));
}

bool KVI_PSGeomEmit_Line::Load(VX_IOF_Archive& archive, int version) {
    // Version 1 keeps the points directly in this section; later ones have a line section of their
    // own between this one and the emitter's.
    if (version == 1) {
        ReadPath(archive);
        return KVI_PSGeometry_Emitter::Load(archive, archive.ReadSectionHeader());
    }
    return KVI_PSGeometry_Line::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Line::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Line", 2);
    StoreLineSection(archive);
}

ParticleList KVI_PSGeomEmit_Path::Emit(float step, const ParticleHolder& parent) {
    // Their start positions are the path's, set below.
    ParticleList made = EmitParticles(step, parent);
    // The path's real length: the accumulated length up to its last segment's end.
    const float length = path.GetLength();
    for (const ParticleHolder& p : made) {
        VX_SafePtr<KVI_PathCursor> cursor = path.NewCursor();
        const float s = length * Uniform();
        cursor->Seek(s, 0.0f, &p->position, &p->direction);
        if (absolute.value) {
            p->direction = SectorDirection(sector);
        } else {
            // The rotation between the drawn direction and +x carries the sector's angle over to
            // the tangent. A draw of exactly (1, 0, 0) gives no turn, and the particle leaves
            // along the path. A tangent of no length is not divided and stays zero.
            const D3DXVECTOR3 turn = SectorDirection(sector);
            D3DXVECTOR3 tangent = p->direction;
            const float t = D3DXVec3Length(&tangent);
            if (t > 0.0f) tangent /= t;
            D3DXMATRIX m;
            MatrixRotationBetweenUnitVectors(&m, turn.x, turn.y, turn.z, 1.0f, 0.0f, 0.0f);
            p->direction = Transformed(tangent, m);
        }
        p->velocity = p->direction * JitteredSpeed();
        p->Update(0.0f);
    }
    return Adopt(std::move(made));
}

void KVI_PSGeomEmit_Path::AddFlight(EmissionPlan& into) { AddKinematic(into); }

bool KVI_PSGeomEmit_Path::Load(VX_IOF_Archive& archive, int) {
    ReadFields(archive, absolute, sector);
    // Goes past KVI_PSGeomEmit_Line::Load straight to the line section, as Store does, so no
    // section of the line emitter lies between.
    return KVI_PSGeometry_Line::Load(archive, archive.ReadSectionHeader());
}

void KVI_PSGeomEmit_Path::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PSGeomEmit_Path", 1);
    WriteFields(archive, absolute, sector);
    StoreLineSection(archive);
}
