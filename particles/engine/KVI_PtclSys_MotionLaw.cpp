/*
 * Gives a newborn particle its start position, velocity and motion transform, and saves and loads
 * the settings behind them. The radial and vector laws first run the kinematic Apply, which places
 * the particle and appends the transform, and then set direction and velocity; the spiral law sets
 * no velocity and appends a transform of its own. In storage each section holds its own fields
 * first and then the section of its base, so loading has to read a header at every level.
 */
#include "particles/engine/KVI_PtclSys_MotionLaw.h"

#include <cmath>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PtclTr_Basic.h"
#include "particles/engine/PtclTr_Motion.h"
#include "platform/win32/crt_random.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

using namespace ptcl;

namespace {

// The names here must equal those the Store methods write into their section headers.
IOF_Virtual_ReaderT_II<KVI_PtclSysMLaw_Kinematic, KVI_IOF_Item> kinematicReader(
    u"KVI_PtclSysMLaw_Kinematic");
IOF_Virtual_ReaderT_II<KVI_PtclSysMLaw_Radial, KVI_IOF_Item> radialReader(u"KVI_PtclSysMLaw_Radial");
IOF_Virtual_ReaderT_II<KVI_PtclSysMLaw_Vector, KVI_IOF_Item> vectorReader(u"KVI_PtclSysMLaw_Vector");
IOF_Virtual_ReaderT_II<KVI_PtclSysMLaw_Spiral, KVI_IOF_Item> spiralReader(u"KVI_PtclSysMLaw_Spiral");

// r1 then r2; the point at u = r2, v = r1.
void PlaceOnFigure(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) {
    const float r1 = Uniform();
    const float r2 = Uniform();
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f), direction;
    // When the figure yields no point the particle keeps its earlier position, but both draws are
    // spent.
    if (figure.PointAt(r2, r1, &at, &direction)) particle.position = at;
}

}  // namespace

bool KVI_PtclSys_MotionLaw::LoadLawSection(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();  // the law base has no fields
    // The Load of each law ends in this check, so its result also covers the reads made before it.
    return !archive.Failed();
}

void KVI_PtclSys_MotionLaw::StoreLawSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_MotionLaw", 1);
}

// ----- kinematic

void KVI_PtclSysMLaw_Kinematic::Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) {
    PlaceOnFigure(particle, figure);
    particle.transforms.push_back(TransformHolder(new PtclTr_Kinematic()));
}

bool KVI_PtclSysMLaw_Kinematic::Load(VX_IOF_Archive& archive, int) {
    ReadGraphValueSpread(archive, speed);
    return LoadLawSection(archive);
}

void KVI_PtclSysMLaw_Kinematic::StoreKinematicSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysMLaw_Kinematic", 1);
    WriteGraphValueSpread(archive, speed);
    StoreLawSection(archive);
}

void KVI_PtclSysMLaw_Kinematic::Store(VX_IOF_Archive& archive) const {
    StoreKinematicSection(archive);
}

// ----- radial

void KVI_PtclSysMLaw_Radial::Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) {
    KVI_PtclSysMLaw_Kinematic::Apply(particle, figure);
    const D3DXVECTOR3 d = particle.position - figure.position.value;
    const float length = D3DXVec3Length(&d);
    // A particle born exactly on the centre has no outward line; a random direction is taken
    // instead of dividing by zero.
    const D3DXVECTOR3 u = length > 0.0f ? d / length : figure.RandomDirection();
    particle.direction = u;
    // The particle's direction stays outward whatever the sign; only the velocity is turned. At
    // (3, 4, 0) from the centre u is (0.6, 0.8, 0), and mode 1 with speed 10 gives the velocity
    // (-6, -8, 0).
    float sign = 1.0f;
    if (directionMode.value == 1) sign = -1.0f;
    if (directionMode.value == 2) sign = (platform::Rand() & 1) ? -1.0f : 1.0f;
    const float r = Uniform();
    particle.velocity = u * (sign * GraphSpreadValue(speed, 0.0f, r));
}

bool KVI_PtclSysMLaw_Radial::Load(VX_IOF_Archive& archive, int version) {
    // Version 1 has no direction mode, so a new object keeps 0, which is outward.
    if (version > 1) directionMode.AssignValue(archive.ReadLong());
    return KVI_PtclSysMLaw_Kinematic::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysMLaw_Radial::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysMLaw_Radial", 2);
    archive.WriteInt(directionMode.value);
    StoreKinematicSection(archive);
}

// ----- vector

void KVI_PtclSysMLaw_Vector::Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) {
    KVI_PtclSysMLaw_Kinematic::Apply(particle, figure);
    const float r = Uniform();
    // Subtracting 0.5 centres the spread on the angle: angle 1.0 and spread 0.4 give directions
    // from 0.8 to 1.2 radians.
    const float t = angle.Derived() + angleSpread.Derived() * (r - 0.5f);
    // The sine is negated, so a quarter turn points to (0, -1, 0).
    const D3DXVECTOR3 u(std::cos(t), -std::sin(t), 0.0f);
    particle.direction = u;
    const float r2 = Uniform();
    particle.velocity = u * GraphSpreadValue(speed, 0.0f, r2);
}

bool KVI_PtclSysMLaw_Vector::Load(VX_IOF_Archive& archive, int version) {
    angle.SetValue(archive.ReadUInt());
    if (version > 1) angleSpread.SetValue(archive.ReadUInt());
    return KVI_PtclSysMLaw_Kinematic::Load(archive, archive.ReadSectionHeader());
}

void KVI_PtclSysMLaw_Vector::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysMLaw_Vector", 2);
    archive.WriteUInt(angle.value);
    archive.WriteUInt(angleSpread.value);
    StoreKinematicSection(archive);
}

// ----- spiral

void KVI_PtclSysMLaw_Spiral::Apply(TransformParticle& particle, const KVI_VGeom2D_Figure& figure) {
    PlaceOnFigure(particle, figure);
    const float r = Uniform();
    // The sign is drawn whatever directionMode holds; the mode reaches the transform along with
    // the settings.
    const int sign = (platform::Rand() & 1) ? -1 : 1;
    // Settings and figure are passed by address, so keep both alive for as long as the particle's
    // chain may read them.
    particle.transforms.push_back(TransformHolder(new PtclTr_Spiral(r, sign, &spiral, &figure)));
}

bool KVI_PtclSysMLaw_Spiral::Load(VX_IOF_Archive& archive, int) {
    // Store writes a 1 here. The value is not used, but it must be read to reach the first field.
    archive.ReadLong();  // block version
    spiral.angularSpeed.value.SetValue(archive.ReadUInt());
    spiral.angularSpeed.spread.SetValue(archive.ReadUInt());
    spiral.second.value.SetValue(archive.ReadUInt());
    spiral.second.spread.SetValue(archive.ReadUInt());
    spiral.centreOffset.AssignValue(ReadVector(archive));
    spiral.directionMode.AssignValue(archive.ReadLong());
    return LoadLawSection(archive);
}

void KVI_PtclSysMLaw_Spiral::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysMLaw_Spiral", 1);
    archive.WriteInt(1);
    archive.WriteUInt(spiral.angularSpeed.value.value);
    archive.WriteUInt(spiral.angularSpeed.spread.value);
    archive.WriteUInt(spiral.second.value.value);
    archive.WriteUInt(spiral.second.spread.value);
    WriteVector(archive, spiral.centreOffset.value);
    archive.WriteInt(spiral.directionMode.value);
    StoreLawSection(archive);
}
