/*
 * Moves a selector to and from the archive as its key followed by the physics object held under
 * that key.
 */
#include "particles/engine/KVI_T_CustomSelector.h"

#include "scene/VX_IOF_Archive.h"

void ReadCustomSelector(VX_IOF_Archive& archive, PhysicsSelector& selector) {
    const int key = archive.ReadLong();
    // A null result still replaces whatever the key held before.
    VX_SafePtr<KVI_PtclSys_Physics> physics(archive.ReadPhysics());
    selector.Select(key, physics);
}

void WriteCustomSelector(VX_IOF_Archive& archive, const PhysicsSelector& selector) {
    const std::int32_t key = selector.value;
    archive.Stream()->WriteLong(&key);
    if (const VX_SafePtr<KVI_PtclSys_Physics> physics = selector.Selected())
        physics->Store(archive);
}
