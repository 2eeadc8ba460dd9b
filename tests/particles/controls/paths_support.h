// Pieces of the trail, field and path tests: a picture of known size under a link in the
// document, and a small control of the test's own that owns a trail emitter and draws the trail
// of its particles under them, as an owner of the emitter does.
#pragma once

#include <vector>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/KVI_ParticleTracer.h"
#include "player/KVI_DocResManagerTmp.h"
#include "player/VX_DocResManager.h"
#include "tests/particles/controls/control_support.h"
#include "tests/support/PixelFixture.h"

namespace paths_test {

// A w x h picture under the link: opaque white (or in a disc, clear outside it).
inline void PictureUnder(VX_DocResManager& document, IDirect3DDevice9* device,
                         const VX_ImageFileLink& link, UINT w, UINT h, bool disc = false) {
    std::vector<D3DCOLOR> argb(std::size_t(w) * h);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const float dx = (float(x) + 0.5f) / float(w) - 0.5f, dy = (float(y) + 0.5f) / float(h) - 0.5f;
            argb[std::size_t(y) * w + x] = !disc || dx * dx + dy * dy <= 0.16f ? 0xFFFFFFFFu : 0x00FFFFFFu;
        }
    TextureFrames& frames = document.textureFramesByLink[LinkKey(link)];
    frames = test_support::OneTextureFrames(device, w, h, argb, 0.1f);
    frames.aspect = float(h) / float(w);
}

// The block's one picture under a link of the test's.
inline void GivePicture(ParticleSysParams& block, std::int64_t id) {
    VX_NamedFileLinkData pictures;
    pictures.links.emplace_back(u"Q:\\trail.png", id);
    block.pictures.value = pictures;
}

// A control of given particles (none emitted) whose trail emitter runs on them each update;
// the trail is written into layer 1 and drawn under the particles.
class TrailOwner : public controls_test::TestControl {
public:
    KVI_ParticleSystemCtrl* Clone() const override { return new TrailOwner(*this); }
    void BindRenderObject(KVI_ParticleSystemMech* mech) override {
        KVI_ParticleSystemCtrl::BindRenderObject(mech);
        mech->SetLayerCount(2);
        tracer.params.LoadPictureTextures();
        tracer.params.LoadEffects();
    }
    void Update(float t) override {
        const float step = AdvanceSpeedClock(speed, t);
        params.AdvanceClocks(t);
        tracer.params.AdvanceClocks(t);
        Step(step);
        tracer.Trace(particles, 1.0f, step);
        if (!renderObject) return;
        params.WriteQuads(particles, *renderObject, float(params.size.value), 0);
        tracer.params.WriteQuads(tracer.trail, *renderObject, float(tracer.params.size.value), 1);
    }
    void Render(VX_ABRender* renderer, int&) override {
        if (!renderObject) return;
        tracer.params.Draw(*renderObject, 1, *renderer);
        params.Draw(*renderObject, 0, *renderer);
    }

    KVI_ParticleTracer tracer;
};

}  // namespace paths_test
