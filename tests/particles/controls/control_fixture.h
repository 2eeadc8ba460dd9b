// The offscreen fixture of the particle-control tests: a record read through the generic
// registry, the render object a slide makes around a clone, the quads it wrote, and a control's
// red particles drawn over the gradient picture.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "particles/controls/KVI_ParticleSystemCtrl.h"
#include "particles/controls/KVI_ParticleSystemMech.h"
#include "player/ViewState.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"
#include "tools/ArchiveWriter.h"

namespace controls_test {

// 4-pixel red particles, their opacity as set.
inline void RedParticles(ParticleSysParams& params) {
    params.size.value = 4;
    params.colours.colours.value = {0x000000FFu};
    params.options = ParticleSysParams::OptionOpacityIsValue;
}

// A one-shot system of 100 (a burst, a splash) under a time line at half fade, then at full
// fade: half of it at the first step and nothing more at the same fade, all of it at full fade,
// once per showing; a restart empties it.
template <class OneShot>
void ExpectReleasedWithTheFade(OneShot& c) {
    auto* line = new FixedTimeLine(0.5f, 0.0f);
    c.timing.SetTimeLine(line);
    c.Step(0.1f);
    EXPECT_EQ(c.particles.Size(), 50u);
    c.Step(0.1f);
    EXPECT_EQ(c.particles.Size(), 50u) << "nothing more at the same fade";
    line->fadeValue = 1.0f;
    c.Step(0.1f);
    EXPECT_EQ(c.particles.Size(), 100u);
    c.Step(0.1f);
    EXPECT_EQ(c.particles.Size(), 100u) << "one release per showing";
    EXPECT_EQ(c.emitted, 100);
    c.Restart();
    EXPECT_TRUE(c.particles.Empty());
    EXPECT_EQ(c.emitted, 0);
}

// A flowing system (a fountain, a spray) of 20 a second and 2 s of life: pre-warmed 5 s to a
// steady 40 alive, which it keeps; binding sets the wobble.
inline void ExpectSteadyFlow(KVI_ParticleSystemCtrl& c) {
    EXPECT_EQ(c.preWarmSteps, 51) << "pre-warmed 5 s";
    EXPECT_NEAR(double(c.particles.Size()), 40.0, 2.0);
    for (int i = 1; i <= 30; ++i) c.Update(0.1f * float(i));
    EXPECT_NEAR(double(c.particles.Size()), 40.0, 2.0);
    EXPECT_TRUE(c.params.options & ParticleSysParams::OptionWobble) << "binding sets the wobble";
}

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
    // The vertices of a quad layer (the first by default).
    std::vector<DX_V::PCT> Vertices(std::uint8_t layer = 0) {
        std::vector<DX_V::PCT> out;
        DX_V::PCT* v = mech->LockLayer(layer);
        if (!v) return out;
        out.assign(v, v + 4 * mech->QuadCount(layer));
        mech->UnlockLayer(layer);
        return out;
    }
    // An area laid over the whole view (the control's own when none is stored).
    template <class Area>
    static void ExpectTheViewsArea(const Area& area) {
        const ViewState* view = GetCurrentViewState();
        ASSERT_TRUE(view);
        EXPECT_EQ(area.Corner(0), D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(area.Corner(3), D3DXVECTOR3(view->sceneWidth, view->sceneHeight, 0));
    }

    // The control's render object over the gradient picture, its particles of a white 4 x 4
    // picture, stepped in frames of 0.05 s for the seconds, its particles made opaque, one more
    // step, drawn; the back buffer.
    std::vector<D3DCOLOR> DrawAfter(KVI_ParticleSystemCtrl& made, float seconds) {
        StartLayer();
        VX_NamedFileLinkData pictures;
        pictures.links.emplace_back(u"Q:\\\\white.png", 3);
        made.params.pictures.value = pictures;
        std::vector<D3DCOLOR> argb(16, 0xFFFFFFFFu);
        test_support::Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), 4, 4, argb);
        TextureFrames& frames = document.textureFramesByLink[LinkKey(pictures.links[0])];
        frames.textures.clear();
        tex->AddRef();
        frames.textures.emplace_back();
        frames.textures.back().Attach(tex.get());
        frames.delays = {0.1f};
        test_support::ObjectList list;
        list.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        auto& control = *static_cast<KVI_ParticleSystemMech*>(list[0].Get())->Control();
        float t = 0.0f;
        const int steps = int(seconds / 0.05f + 0.5f);
        for (int i = 0; i < steps; ++i) list[0]->Update(t += 0.05f);
        for (ParticleHolder& p : control.particles) p->values[ValueOpacity] = 1.0f;
        list[0]->Update(t + 0.05f);
        DrawFrame(list);
        return BackBuffer();
    }
    // Of particles flying up from a point at (32, 40): the red rows 10 to 39 of column 32; the
    // picture stays as it is away from them and below the point.
    static int RedRowsAboveThePoint(const std::vector<D3DCOLOR>& px) {
        int red = 0;
        for (UINT y = 10; y < 40; ++y)
            red += d3d9_test::Channel(At(px, 32, y), 16) > 200 && d3d9_test::Channel(At(px, 32, y), 8) < 60;
        EXPECT_TRUE(test_support::ColorNear(At(px, 5, 5), test_support::GradientPixel(5, 5), 2));
        EXPECT_TRUE(test_support::ColorNear(At(px, 32, 46), test_support::GradientPixel(32, 46), 2))
            << "nothing below the point";
        return red;
    }

    std::unique_ptr<KVI_ParticleSystemMech> mech;
};

}  // namespace controls_test
