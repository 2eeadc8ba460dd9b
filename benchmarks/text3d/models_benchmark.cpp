// The cost of the 3D models at a 1280x720 back buffer, as a multiple of one bare full-screen
// pass: 50 butterflies and a clock of size 400 over the picture, with the meshes and pictures
// of common_res.dll. Every iteration times, back to back, the layer's frame with the models
// (the measured time), the same frame without them, one bare GL pass (clear, then a textured
// quad over 1280x720) on a context of its own, and the bare passes the frame needs: the
// picture pass, the clock's dial and hands as two blended passes over its square, and a
// blended pass over a 48 x 48 square per butterfly. Counters as in the other frame
// benchmarks: "fx/pass", "effect/pass", "plain/pass" and "fx/needed".
#include <benchmark/benchmark.h>

#include "benchmarks/player/effect_bench.h"
#include "platform/win32/crt_random.h"
#include "text3d/VX_ButterflyConstructor.h"
#include "text3d/VX_ClockConstructor.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::Player;
using effect_bench::W;

constexpr unsigned Butterflies = 50;
constexpr unsigned ClockSize = 400;

bool AddModels(Player& player) {
    platform::SeedRand(1);
    VX_ButterflyConstructor butterflies;
    butterflies.count.value = Butterflies;
    butterflies.imageLink = VX_ImageFileLink(1702, u"common_res.dll");
    VX_ClockConstructor clock;
    clock.rectangle.extra1.value = int(effect_bench::PictureW / 2);
    clock.rectangle.extra2.value = int(effect_bench::PictureH / 2);
    clock.size.value = ClockSize;
    for (VX_3D_Obj_Ctrl* control : {static_cast<VX_3D_Obj_Ctrl*>(&butterflies),
                                    static_cast<VX_3D_Obj_Ctrl*>(&clock)}) {
        player.objects.push_back(VX_SafePtr<KVI_RenderObj>(control->CreateRenderObject()));
        for (const MeshPart& part : static_cast<VX_3DObjArray*>(player.objects.back().Get())->parts)
            if (!part.mesh.vertices.buffer || !part.texture) return false;
    }
    return true;
}

void ModelFrame(benchmark::State& state) {
    state.SetLabel("50_butterflies_and_a_clock");
    Player player;
    const bool ready = player.Open(std::make_unique<VX_2D_Light>()) && AddModels(player);
    // The scene (1024 x 768) over the back buffer: the clock's square in back-buffer pixels.
    const GLsizei side = GLsizei(ClockSize * W / effect_bench::PictureW);
    const auto needed = [&](BarePasses& b) {
        b.Pass(b.fbo, W, H, b.picture, true);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(W / 2) - side / 2, GLint(H / 2) - side / 2, side, side);
        for (int k = 0; k < 2; ++k) b.Pass(b.fbo, W, H, b.picture, false);
        for (unsigned i = 0; i < Butterflies; ++i) {
            glScissor(GLint((i * 97) % (W - 48)), GLint((i * 61) % (H - 48)), 48, 48);
            b.Pass(b.fbo, W, H, b.picture, false);
        }
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
    };
    effect_bench::RunCase(state, player, ready,
                          "no device, or a mesh or picture of common_res.dll did not load", false,
                          true, needed);
}

}  // namespace

BENCHMARK(ModelFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
