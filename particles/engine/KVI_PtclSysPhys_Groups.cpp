#include "particles/engine/KVI_PtclSysPhys_Groups.h"

#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/PtclTr_Motion.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

namespace {

IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_RootPnt, KVI_IOF_Item> rootReader(u"KVI_PtclSysPhys_RootPnt");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_ConstPntGroup, KVI_IOF_Item> groupReader(
    u"KVI_PtclSysPhys_ConstPntGroup");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_ConstPntGroup, KVI_IOF_Item> cloudReader(
    u"KVI_PtclSysPhys_PntCloud");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_Track, KVI_IOF_Item> trackReader(u"KVI_PtclSysPhys_Track");
IOF_Virtual_ReaderT_II<KVI_PtclSysPhys_TrackPerspective, KVI_IOF_Item> perspectiveReader(
    u"KVI_PtclSysPhys_TrackPerspective");

void WriteU(VX_IOF_Archive& archive, unsigned int v) {
    const std::uint32_t raw = v;
    archive.Stream()->WriteUInt(&raw);
}

}  // namespace

// ----- root

KVI_PtclSysPhys_RootPnt::KVI_PtclSysPhys_RootPnt() {
    ParticleHolder root(new TransformParticle());
    root->transforms.push_back(TransformHolder(new PtclTr_Orientation(&angle)));
    root->transforms.push_back(TransformHolder(new PtclTr_FloatPrmMultip(FloatScale, &size)));
    root->transforms.push_back(TransformHolder(new PtclTr_FloatPrmMultip(FloatOpacity, &alpha)));
    particles.push_back(std::move(root));
}

ParticleList KVI_PtclSysPhys_RootPnt::Advance(float, float step) {
    TransformParticle& root = Root();
    root.position = position.value;
    root.Update(step);
    root.flags &= ~ParticleDead;  // the root never leaves the list
    return {};
}

bool KVI_PtclSysPhys_RootPnt::Load(VX_IOF_Archive& archive, int version) {
    D3DXVECTOR3 at;
    at.x = archive.ReadFloat();
    at.y = archive.ReadFloat();
    at.z = archive.ReadFloat();
    position.AssignValue(at);
    ReadAngleParams(archive, angle);
    if (version > 1) {
        size.SetValue(archive.ReadUInt());
        alpha.SetValue(archive.ReadUInt());
    }
    return KVI_PtclSysPhys_Points::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_RootPnt::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_RootPnt", 2);
    for (float v : {position.value.x, position.value.y, position.value.z})
        archive.Stream()->WriteFloat(&v);
    WriteAngleParams(archive, angle);
    WriteU(archive, size.value);
    WriteU(archive, alpha.value);
    StorePointsSection(archive);
}

// ----- constant group

ParticleList KVI_PtclSysPhys_ConstPntGroup::SpawnFor(const ParticleList& parents) {
    const unsigned int n = count.value;
    ParticleList made;
    if (n == 0 || n > MaxCount) return made;
    made.reserve(std::size_t(n) * parents.size());
    for (const ParticleHolder& parent : parents) {
        for (unsigned int i = 0; i < n; ++i) {
            ParticleHolder p(new TransformParticle());
            p->parent = parent;
            Generate(*p);
            made.push_back(p);
        }
    }
    particles.insert(particles.end(), made.begin(), made.end());
    return made;
}

void KVI_PtclSysPhys_ConstPntGroup::Generate(TransformParticle& particle) {
    particle.flags |= ParticleDiesWithParent;
}

bool KVI_PtclSysPhys_ConstPntGroup::Load(VX_IOF_Archive& archive, int) {
    count.AssignValue(archive.ReadUInt());
    return KVI_PtclSysPhys_Points::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_ConstPntGroup::StoreGroupSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_ConstPntGroup", 1);
    WriteU(archive, count.value);
    StorePointsSection(archive);
}

void KVI_PtclSysPhys_ConstPntGroup::Store(VX_IOF_Archive& archive) const {
    StoreGroupSection(archive);
}

// ----- track

KVI_PtclSysPhys_Track::KVI_PtclSysPhys_Track() {
    KVI_VGeom2D* made = CreateVGeom2D("KVI_VGeom2D_BSpline");
    if (auto* c = dynamic_cast<KVI_VGeom2D_Curve*>(made)) {
        curve.AssignValue(VX_SafePtr<KVI_VGeom2D_Curve>(c));
    } else {
        delete made;
    }
}

void KVI_PtclSysPhys_Track::Generate(TransformParticle& particle) {
    particle.transforms.push_back(TransformHolder(new PtclTr_FollowCurve(&curve, &track, 0.0f)));
}

bool KVI_PtclSysPhys_Track::Load(VX_IOF_Archive& archive, int) {
    // A stored shape that is no curve leaves the track without a curve; following a missing
    // curve keeps the particle where it is.
    KVI_VGeom2D* shape = archive.ReadVGeom2D();
    auto* c = dynamic_cast<KVI_VGeom2D_Curve*>(shape);
    if (!c) delete shape;
    curve.SetValue(VX_SafePtr<KVI_VGeom2D_Curve>(c));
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
    particle.transforms.push_back(TransformHolder(new PtclTr_PerspectivePath(&curve, &track)));
}

bool KVI_PtclSysPhys_TrackPerspective::Load(VX_IOF_Archive& archive, int) {
    return KVI_PtclSysPhys_Track::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysPhys_TrackPerspective::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_TrackPerspective", 1);
    StoreTrackSection(archive);
}
