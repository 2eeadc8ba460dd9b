// The cost of the text objects at a 1280x720 back buffer, as a multiple of one bare full-screen
// pass: two 2D texts with their shadows (as the built-in scene holds them) and a 20-letter 3D
// text turning about its centre. Every iteration times, back to back, the layer's frame with
// the texts (the measured time), the same frame without them, one bare GL pass (clear, then a
// textured quad over 1280x720) on a context of its own, and the bare passes the text frame
// needs (the picture pass and, per text, a pass over its quad for the 2D texts; the picture
// pass and a depth clear for the 3D text). Counters: "fx/pass" (the frame with the texts),
// "effect/pass" (what the texts add) and "plain/pass" (the frame without them), each over the
// bare pass, and "fx/needed", the frame over its bare passes.
#include <benchmark/benchmark.h>

#include "benchmarks/player/effect_bench.h"
#include "player/KVI_DocResManagerTmp.h"
#include "scene/VX_IOF_Archive.h"
#include "text3d/KVI_2DTex.h"
#include "text3d/KVI_3DTex.h"
#include "tools/scene_objects/text3d.h"

namespace {

using effect_bench::BarePasses;
using effect_bench::H;
using effect_bench::Player;
using effect_bench::W;
namespace tx = tools::text3d;

enum Case { Texts2D, Text3D20 };
const char* const CaseNames[] = {"two_2d_texts", "3d_text_20_letters"};

constexpr UINT TextW = 512, TextH = 128;

// A picture for the link in the document's texture table, as the 2D texts load them.
void ShowPicture(Player& player, const VX_ImageFileLink& link, IDirect3DTexture9* tex) {
    TextureFrames& frames = player.document.textureFramesByLink[LinkKey(link)];
    tex->AddRef();
    frames.textures.emplace_back();
    frames.textures.back().Attach(tex);
    frames.delays = {0.1f};
    frames.imageWidth = frames.textureWidth = TextW;
    frames.imageHeight = frames.textureHeight = TextH;
}

bool Add2DTexts(Player& player) {
    IDirect3DTexture9* picture = player.Texture(TextW, TextH);
    for (int i = 0; i < 2; ++i) {
        KVI_2DTex made;
        made.effectLink = VX_HLSLEffectFile(KVI_2DTex::TextEffectId, u"common_res.dll");
        made.quad.SetRect(float(TextW), float(TextH), D3DXVECTOR3(640, 200.0f + 300 * i, 0));
        for (const char16_t* name : {u"{mask}", u"{effect}", u"{background}"}) {
            VX_ImageFileLink link(name, 0);
            ShowPicture(player, link, picture);
            made.pictures.value.links.push_back(link);
        }
        made.shadow.switchValue.value = 1;
        made.shadow.amount.value = 3;
        made.shadow.colour.transparency.SetValue(80u);
        made.shadowDirection.value = 311;
        made.shadowDirection.Update();
        made.timing.value = TimingContinuous;
        player.objects.push_back(VX_SafePtr<KVI_RenderObj>(made.CreateRenderObject()));
        auto* text = static_cast<KVI_TextObj*>(player.objects.back().Get())->Text();
        if (!static_cast<KVI_2DTex*>(text)->effect) return false;
    }
    picture->Release();
    return true;
}

bool Add3DText(Player& player) {
    tx::Text3D t;
    t.x = 640, t.y = 360;
    t.bounds = {0, 0, 20, 1.4f};
    for (int i = 0; i < 20; ++i) t.letters.push_back({float(i), 0, float(i) + 0.8f, 1.4f});
    t.mesh = tx::LetterBoxes(t.letters, 0.2f);
    t.text.height = 56;
    t.text.colour = 0x0040C0FF;
    t.axis = 1;
    t.motionMode = 3;  // swinging about y
    t.motionAmplitudeRaw = 30;
    t.motionSpeedRaw = 300;
    t.letterMode = 1;
    t.letterAmplitude = 30;
    t.letterDelayRaw = 100;
    tools::ArchiveWriter w;
    tx::Write3DText(w, t);
    MemoryArchive archive(w.Data().data(), w.Data().size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    auto* text = dynamic_cast<KVI_3DTex*>(item.get());
    if (!text || !text->mesh) return false;
    player.objects.push_back(VX_SafePtr<KVI_RenderObj>(text->CreateRenderObject()));
    return true;
}

void TextFrame(benchmark::State& state) {
    const Case which = effect_bench::LabelledCase<Case>(state, CaseNames);
    Player player;
    const bool ready = player.Open(std::make_unique<VX_2D_Light>(), true) &&
                       (which == Texts2D ? Add2DTexts(player) : Add3DText(player));
    const auto needed = [&](BarePasses& b) {
        b.Pass(b.fbo, W, H, b.picture, true);
        if (which == Texts2D) {
            // Each text's quad: a pass over a 512 x 128 part of the back buffer, twice (shadow
            // and text), with the background picture's pass.
            for (int i = 0; i < 2; ++i) {
                glEnable(GL_SCISSOR_TEST);
                glScissor(384, 136 + 300 * i, TextW, TextH);
                for (int k = 0; k < 3; ++k) b.Pass(b.fbo, W, H, b.picture, false);
                glDisable(GL_SCISSOR_TEST);
            }
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, b.fbo);
            glClear(GL_DEPTH_BUFFER_BIT);
        }
    };
    effect_bench::RunCase(state, player, ready, "no device, or the text did not load", false, true,
                          needed);
}

}  // namespace

EFFECT_BENCH_CASES(TextFrame, Texts2D, Text3D20, "text");
