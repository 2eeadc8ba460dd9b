// The cost of the text sprites at a 1280x720 back buffer, as a multiple of one bare full-screen
// pass: a 512 x 128 static text sprite and a scrolling one of the same size in the middle.
// Every iteration times, back to back, the layer's frame with the sprite (the measured time),
// the same frame without it, one bare GL pass (clear, then a textured quad over 1280x720) on a
// context of its own, and the bare passes the sprite frame needs (the picture pass and a pass
// over the sprite's quad). Counters: "fx/pass", "effect/pass" (what the sprite adds),
// "plain/pass", each over the bare pass, and "fx/needed", the frame over its bare passes.
#include <benchmark/benchmark.h>

#include "benchmarks/player/effect_bench.h"
#include "sprites/VX_FXObj.h"
#include "text3d/VX_StaticTextConstructor.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::Player;
using effect_bench::W;

enum Case { StaticSprite, ScrollingSprite };
const char* const CaseNames[] = {"static_text_sprite", "scrolling_text_sprite"};

constexpr UINT TextW = 512, TextH = 128;

bool AddSprite(Player& player, Case which) {
    std::unique_ptr<VX_StaticTextConstructor> made;
    if (which == ScrollingSprite) {
        auto scrolling = std::make_unique<VX_ScrollingTextConstructor>();
        scrolling->scrollDuration.value = 4;
        scrolling->direction.value = 1;
        scrolling->textureWidth = float(TextW);
        scrolling->textureHeight = float(TextH);
        made = std::move(scrolling);
    } else {
        made = std::make_unique<VX_StaticTextConstructor>();
    }
    made->effectLink.Assign(u"common_res.dll", VX_StaticTextConstructor::TextSpriteEffectId);
    made->centre.value = {640, 360, 0};
    made->width.value = TextW;
    made->height.value = TextH;
    made->colour.SetValue(COLORREF(0x00FFFFFF));
    made->timing.value = TimingContinuous;
    // Letter-like bars of white on clear ground.
    std::vector<D3DCOLOR> pixels(std::size_t(TextW) * TextH, 0x00FFFFFFu);
    for (UINT y = 24; y < 104; ++y)
        for (UINT x = 0; x < TextW; ++x)
            if (x % 32 >= 6 && x % 32 < 26) pixels[std::size_t(y) * TextW + x] = 0xFFFFFFFFu;
    IDirect3DTexture9* text = player.OwnedTexture(TextW, TextH, pixels);
    if (!text) return false;
    text->AddRef();
    player.document.texturesByKey[made->textKey].Attach(text);
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made->CreateRenderObject()));
    auto* control = dynamic_cast<VX_StaticTextConstructor*>(
        &static_cast<VX_FXObj*>(player.objects.back().Get())->Control());
    return control && control->effect && control->textTexture;
}

void TextSpriteFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    const bool ready = player.Open(std::make_unique<VX_2D_Light>()) && AddSprite(player, which);
    const auto needed = [&](BarePasses& b) {
        b.Pass(b.fbo, W, H, b.picture, true);
        glEnable(GL_SCISSOR_TEST);
        glScissor(640 - TextW / 2, 360 - TextH / 2, TextW, TextH);
        b.Pass(b.fbo, W, H, b.picture, false);
        glDisable(GL_SCISSOR_TEST);
    };
    effect_bench::RunCase(state, player, ready, "no device, or the text sprite did not load", false,
                          true, needed);
}

}  // namespace

EFFECT_BENCH_CASES(TextSpriteFrame, StaticSprite, ScrollingSprite, "sprite");
