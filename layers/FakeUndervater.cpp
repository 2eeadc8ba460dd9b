/*
 * Draws a 2D light layer through an under-water effect and keeps both in one record, the effect's
 * section first and the light layer's after it, an order that Load and Store must share.
 */
#include "layers/FakeUndervater.h"

#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {
IOF_Virtual_ReaderT_II<FakeUndervater, VX_2D_Light> reader(u"FakeUndervater");
}  // namespace

bool FakeUndervater::Load(VX_IOF_Archive& archive, int version) {
    if (version == 1) {
        // The first form kept only the speed, on a clock twice as fast.
        effect.speed.SetValue(archive.ReadUInt());
        effect.speed.SetValue(effect.speed.value >> 1);
    } else {
        // Read into a temporary, so that a section cut short leaves the layer's own effect as it
        // was.
        VX_UnderwaterFX read;
        const std::int32_t effectVersion = archive.ReadSectionHeader();
        if (archive.Failed() || !read.Load(archive, effectVersion)) return false;
        effect.AssignValues(read);
    }
    if (archive.Failed()) return false;
    return VX_2D_Light::Load(archive, archive.ReadSectionHeader());
}

void FakeUndervater::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, u"FakeUndervater", 2);
    effect.Store(archive);
    Save(archive);
}

void FakeUndervater::RestoreDeviceResources() {
    VX_2D_Light::RestoreDeviceResources();
    ComHolder<IDirect3DTexture9> none;
    effect.Prepare(none);
}

void FakeUndervater::Update(float t) {
    VX_2D_Light::Update(t);
    effect.AdvanceTime(t);
}

void FakeUndervater::DrawViewBorders(int argument) {
    // The off-screen frame has to be ended before the effect draws, and the borders come last so
    // that the effect does not distort them.
    targetTexture = EndOffscreen(false);
    effect.Draw(this);
    VX_2D_Light::DrawViewBorders(argument);
}
