/*
 * Makes and advances the particles of several node groups and reads and writes their settings. A
 * spawn in the fixed-count group creates particles for the given parents and passes each one to
 * the virtual Generate, where a derived group picks a starting point or attaches a transform.
 * Those transforms get the addresses of the group's own members, so the particles of one group
 * work from one set of settings. Saving nests sections from the most derived class inward, and
 * loading unwinds them in the same order, so a field moved in one must move in the other.
 */
#include "particles/engine/KVI_PtclSysPhys_Groups.h"

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"
#include "platform/win32/crt_random.h"

#include <algorithm>
#include <memory>

using namespace ptcl;

namespace {

IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_RootPnt, KVI_IOF_Item> rootReader(u"KVI_PtclSysPhys_RootPnt");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_ConstPntGroup, KVI_IOF_Item> groupReader(
    u"KVI_PtclSysPhys_ConstPntGroup");
// A second stored name for the same class. Store writes the ConstPntGroup name, so a cloud that is
// loaded and saved comes back as a plain constant group.
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_ConstPntGroup, KVI_IOF_Item> cloudReader(
    u"KVI_PtclSysPhys_PntCloud");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_Track, KVI_IOF_Item> trackReader(u"KVI_PtclSysPhys_Track");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_TrackPerspective, KVI_IOF_Item> perspectiveReader(
    u"KVI_PtclSysPhys_TrackPerspective");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_Swarm, KVI_IOF_Item> swarmReader(u"KVI_PtclSysPhys_Swarm");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_Flow, KVI_IOF_Item> flowReader(u"KVI_PtclSysPhys_Flow");

// Two draws a, b; the figure's point at (b, a).
void PlaceInFigure(TransformParticle& particle, const KVI_VGeom2D_Figure* figure) {
    // Two statements fix which draw comes first; as arguments of one call their order would be
    // unspecified. Both are drawn even without a figure, so the random sequence advances equally
    // either way.
    const float a = Uniform();
    const float b = Uniform();
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f), direction;
    // With no figure, or when the figure yields no point, the particle keeps the position it had.
    // The direction is only there to satisfy the call.
    if (figure && figure->PointAt(b, a, &at, &direction)) particle.position = at;
}

}  // namespace

// ----- root

KVI_PtclSysPhys_RootPnt::KVI_PtclSysPhys_RootPnt() {
    // Root() dereferences the front of the list unchecked, so the particle must exist from
    // construction on; the empty Clear keeps it there afterwards.
    ParticleHolder root(new TransformParticle());
    root->transforms.push_back(TransformHolder(new PtclTr_Orientation(&angle)));
    root->transforms.push_back(TransformHolder(new PtclTr_FloatPrmMultip(FloatScale, &size)));
    root->transforms.push_back(TransformHolder(new PtclTr_FloatPrmMultip(FloatOpacity, &alpha)));
    particles.push_back(std::move(root));
}

// The position is copied in before Update, so the transforms start from this step's value. The
// result is empty because the root itself is no birth.
ParticleList KVI_PtclSysPhys_RootPnt::Advance(float, float step) {
    TransformParticle& root = Root();
    root.position = position.value;
    root.Update(step);
    root.flags &= ~ParticleDead;  // the root never leaves the list
    return {};
}

bool KVI_PtclSysPhys_RootPnt::Load(VX_IOF_Archive& archive, int version) {
    ReadField(archive, position);
    ReadAngleParams(archive, angle);
    // Version 1 sections end after the angle. Size and alpha then keep what they hold, which in a
    // new object is raw 100 (a scale of 1.0) and raw 0.
    if (version > 1) ReadFields(archive, size, alpha);
    return KVI_PtclSysPhys_Points::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_RootPnt::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_RootPnt", 2);
    WriteField(archive, position);
    WriteAngleParams(archive, angle);
    WriteFields(archive, size, alpha);
    StorePointsSection(archive);
}

// ----- constant group

ParticleList KVI_PtclSysPhys_ConstPntGroup::SpawnFor(const ParticleList& parents) {
    const unsigned int n = count.value;
    ParticleList made;
    // A count above the limit is refused, not clamped: 10000 gives 10000 particles for each
    // parent, 10001 gives none.
    if (n == 0 || n > MaxCount || parents.empty()) return made;
    const std::size_t wanted = std::size_t(n) * parents.size();
    const std::size_t total = std::min(wanted, birthCap);
    if (total == 0) return made;
    // Held to fewer, the births are spread over the parents in order (each its even part, the
    // first ones one more), so that every parent the cap reaches carries some of the group.
    const std::size_t each = total / parents.size(), extra = total % parents.size();
    made.reserve(total);
    // With a count of 5, three parents and a cap of 8, 15 are wanted and 8 made: each is 2 and
    // extra is 2, so the parents get 3, 3 and 2. With a cap of 2, each is 0 and the loop ends
    // before the third parent.
    for (std::size_t k = 0; k < parents.size() && made.size() < total; ++k) {
        const std::size_t mine = each + (k < extra ? 1 : 0);
        for (std::size_t i = 0; i < mine; ++i) {
            ParticleHolder p(new TransformParticle());
            p->parent = parents[k];
            // The parent is set first, so an override of Generate can already rely on it.
            Generate(*p);
            made.push_back(p);
        }
    }
    // The group keeps the same particles it returns: its own list is what it holds them by, the
    // returned one tells the caller which are new.
    particles.insert(particles.end(), made.begin(), made.end());
    return made;
}

void KVI_PtclSysPhys_ConstPntGroup::Generate(TransformParticle& particle) {
    particle.flags |= ParticleDiesWithParent;
}

// The count is taken as stored; its range is checked at each spawn, so a value changed later is
// covered as well.
bool KVI_PtclSysPhys_ConstPntGroup::Load(VX_IOF_Archive& archive, int) {
    ReadField(archive, count);
    return KVI_PtclSysPhys_Points::Load(archive, archive.ReadSectionHeader());
}

// Kept apart from Store so that derived groups can put this section after their own fields without
// writing their own header again.
void KVI_PtclSysPhys_ConstPntGroup::StoreGroupSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_ConstPntGroup", 1);
    WriteField(archive, count);
    StorePointsSection(archive);
}

void KVI_PtclSysPhys_ConstPntGroup::Store(VX_IOF_Archive& archive) const {
    StoreGroupSection(archive);
}

// ----- track

KVI_PtclSysPhys_Track::KVI_PtclSysPhys_Track() {
    curve.AssignValue(KeepIf<KVI_VGeom2D_Curve>(CreateVGeom2D("KVI_VGeom2D_BSpline")));
}

void KVI_PtclSysPhys_Track::Generate(TransformParticle& particle) {
    // No position is set here, so the place on the curve is left to the transform. Each particle
    // has its own transform, but all of them refer to this group's curve and track.
    particle.transforms.push_back(TransformHolder(new PtclTr_FollowCurve(&curve, &track, 0.0f)));
}

bool KVI_PtclSysPhys_Track::Load(VX_IOF_Archive& archive, int) {
    // A stored shape that is no curve leaves the track without a curve; following a missing
    // curve keeps the particle where it is.
    curve.SetValue(KeepIf<KVI_VGeom2D_Curve>(archive.ReadVGeom2D()));
    ReadTrackParams(archive, track);
    return KVI_PtclSysPhys_ConstPntGroup::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_Track::StoreTrackSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Track", 1);
    if (const KVI_VGeom2D_Curve* c = curve.value.Get()) c->Store(archive);
    WriteTrackParams(archive, track);
    StoreGroupSection(archive);
}

void KVI_PtclSysPhys_Track::Store(VX_IOF_Archive& archive) const { StoreTrackSection(archive); }

void KVI_PtclSysPhys_TrackPerspective::Generate(TransformParticle& particle) {
    // Replaces the base version without calling it; otherwise two transforms would both move the
    // particle along the curve.
    particle.transforms.push_back(TransformHolder(new PtclTr_PerspectivePath(&curve, &track)));
}

// This class stores no fields of its own: its section is only a header, directly followed by the
// track section.
bool KVI_PtclSysPhys_TrackPerspective::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSysPhys_Track::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_TrackPerspective::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_TrackPerspective", 1);
    StoreTrackSection(archive);
}

// ----- figure groups

KVI_PtclSysPhys_PntNest::KVI_PtclSysPhys_PntNest() {
    figure.AssignValue(KeepIf<KVI_VGeom2D_Figure>(CreateVGeom2D("KVI_VGeom2D_Rect")));
}

void KVI_PtclSysPhys_PntNest::Generate(TransformParticle& particle) {
    PlaceInFigure(particle, figure.value.Get());
}

// Shared by the nest section and the first versions of swarm and flow. A stored shape that is no
// figure leaves none, and PlaceInFigure then leaves particles where they are.
void KVI_PtclSysPhys_PntNest::ReadFigure(VX_IOF_Archive& archive) {
    figure.SetValue(KeepIf<KVI_VGeom2D_Figure>(archive.ReadVGeom2D()));
}

bool KVI_PtclSysPhys_PntNest::Load(VX_IOF_Archive& archive, int) {
    ReadFigure(archive);
    return KVI_PtclSysPhys_ConstPntGroup::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_PntNest::StoreNestSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_PntNest", 1);
    StoreFigureOrRect(archive, figure.value.Get());
    StoreGroupSection(archive);
}

void KVI_PtclSysPhys_PntNest::Store(VX_IOF_Archive& archive) const { StoreNestSection(archive); }

void KVI_PtclSysPhys_Swarm::Generate(TransformParticle& particle) {
    PlaceInFigure(particle, figure.value.Get());
    particle.transforms.push_back(TransformHolder(new PtclTr_RandomFly(&figure, &swarm)));
}

bool KVI_PtclSysPhys_Swarm::Load(VX_IOF_Archive& archive, int version) {
    // Version 2 holds the swarm settings, then a nest section with the figure, then the group
    // section. Version 1 holds figure and settings together and goes straight to the group
    // section, so calling the nest's Load there would read a figure that was not stored.
    if (version > 1) {
        ReadSwarmParams(archive, swarm);
        return KVI_PtclSysPhys_PntNest::Load(archive, archive.ReadSectionHeader());
    }
    // The first version kept the figure in its own section.
    ReadFigure(archive);
    ReadSwarmParams(archive, swarm);
    return KVI_PtclSysPhys_ConstPntGroup::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_Swarm::Store(VX_IOF_Archive& archive) const {
    // Saving uses the version 2 layout whatever version was loaded, so this number and the order
    // below must agree with the first branch of Load.
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Swarm", 2);
    WriteSwarmParams(archive, swarm);
    StoreNestSection(archive);
}

void KVI_PtclSysPhys_Flow::Generate(TransformParticle& particle) {
    PlaceInFigure(particle, figure.value.Get());
    // Drawn in separate statements to fix their order. Each flow particle thus takes four draws:
    // two for its place, then these two, which stay its own for the life of the transform.
    const float r1 = Uniform();
    const float r2 = Uniform();
    particle.transforms.push_back(TransformHolder(new PtclTr_Flow(&figure, &flow, r1, r2)));
}

bool KVI_PtclSysPhys_Flow::Load(VX_IOF_Archive& archive, int version) {
    // The same split as in the swarm: from version 2 on the figure lies in the nest section,
    // before that in this one ahead of the settings.
    if (version > 1) {
        ReadFlowParams(archive, flow);
        return KVI_PtclSysPhys_PntNest::Load(archive, archive.ReadSectionHeader());
    }
    ReadFigure(archive);
    ReadFlowParams(archive, flow);
    return KVI_PtclSysPhys_ConstPntGroup::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_Flow::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Flow", 2);
    WriteFlowParams(archive, flow);
    StoreNestSection(archive);
}
