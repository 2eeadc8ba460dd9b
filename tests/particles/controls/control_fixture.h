// The offscreen fixture of the particle-control tests: a record read through the generic
// registry, the render object a slide makes around a clone, and the quads it wrote.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/support/PixelFixture.h"
#include "tools/ArchiveWriter.h"

namespace controls_test {

class ControlPixels : public test_support::PixelFixture {
protected:
    // Reads the record through the generic registry; null when it does not load.
    template <class T = KVI_ParticleSystemCtrl>
    std::unique_ptr<T> Read(const std::function<void(tools::ArchiveWriter&)>& section) {
        tools::ArchiveWriter w;
        section(w);
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
        EXPECT_FALSE(archive->Failed()) << archive->Error();
        EXPECT_EQ(archive->Remaining(), 0u);
        auto* typed = dynamic_cast<T*>(item.get());
        if (typed) item.release();
        return std::unique_ptr<T>(typed);
    }
    // The render object around a clone, as a slide makes it; returns the clone, which is of
    // the same class.
    template <class T>
    T& Build(T& made) {
        mech.reset(static_cast<KVI_ParticleSystemMech*>(made.CreateRenderObject()));
        return dynamic_cast<T&>(*mech->Control());
    }
    // The vertices of the first quad layer.
    std::vector<DX_V::PCT> Vertices() {
        std::vector<DX_V::PCT> out;
        DX_V::PCT* v = mech->LockLayer(0);
        if (!v) return out;
        out.assign(v, v + 4 * mech->QuadCount(0));
        mech->UnlockLayer(0);
        return out;
    }

    std::unique_ptr<KVI_ParticleSystemMech> mech;
};

}  // namespace controls_test
