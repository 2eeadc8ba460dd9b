/*
 * Gives particle groups their common storage, controller handling and list stepping. Load and
 * Store mirror each other: a points header without fields, then the base section under its own
 * version, so both sides must change together. Advance here only updates the list and reports no
 * births.
 */
#include "particles/engine/KVI_PtclSys_Physics.h"

#include <memory>

#include "particles/engine/EngineCommon.h"
#include "particles/engine/PhysicsParams.h"
#include "scene/KVI_VGeom2D.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Archive.h"

KVI_PtclSys_Physics* VX_IOF_Archive::ReadPhysics() {
    return ptcl::CastOrDelete<KVI_PtclSys_Physics>(ReadItem<KVI_IOF_Item>());
}

void StoreFigureOrRect(VX_IOF_Archive& archive, const KVI_VGeom2D_Figure* figure) {
    if (figure) {
        figure->Store(archive);
    } else {
        std::unique_ptr<KVI_VGeom2D>(CreateVGeom2D("KVI_VGeom2D_Rect"))->Store(archive);
    }
}

bool KVI_PtclSys_Physics::SetController(const VX_SafePtr<PhysicsController>& holder) {
    controller = holder;
    return true;
}

// Version 1 carries no name, so nothing is read and the controller stays as it was. From version 2
// the name must be consumed even when it is empty, or the next read would start inside it.
bool KVI_PtclSys_Physics::Load(VX_IOF_Archive& archive, int version) {
    if (version > 1) {
        const kvi_string name = archive.ReadWString();
        controller = VX_SafePtr<PhysicsController>(CreatePhysicsController(name));
    }
    return true;
}

void KVI_PtclSys_Physics::StorePhysicsSection(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSys_Physics", 2);
    const kvi_string name = controller ? controller->ClassName() : kvi_string();
    archive.Stream()->WriteWString(&name);
}

KVI_PtclSysPhys_Points::~KVI_PtclSysPhys_Points() { ClearSafePtrList(particles); }

void KVI_PtclSysPhys_Points::Store(VX_IOF_Archive& archive) const {
    WriteSectionHeader(archive, u"KVI_PtclSysPhys_Points", 1);
    StorePhysicsSection(archive);
}

void KVI_PtclSysPhys_Points::StorePointsSection(VX_IOF_Archive& archive) const {
    // The qualified call skips virtual dispatch. A derived Store that writes this section through
    // here would otherwise call itself without end.
    KVI_PtclSysPhys_Points::Store(archive);
}

void KVI_PtclSysPhys_Points::Clear() { ClearSafePtrList(particles); }

ParticleList KVI_PtclSysPhys_Points::Advance(float, float step) {
    UpdateParticleList(particles, step);
    return {};
}

ParticleList KVI_PtclSysPhys_Points::RebuildTransforms() {
    // Transform slots may be empty, but particle holders are dereferenced untested, so the list
    // must hold no empty ones.
    for (const ParticleHolder& p : particles)
        for (const TransformHolder& t : p->transforms)
            if (t) t->Rebuild();
    return {};
}

bool KVI_PtclSysPhys_Points::Load(VX_IOF_Archive& archive, int) {
    // The points version is ignored; the base section brings its own header, and that version
    // decides whether a name follows.
    return KVI_PtclSys_Physics::Load(archive, archive.ReadSectionHeader());
}
