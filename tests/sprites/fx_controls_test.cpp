// The effect-drawn sprite controls: the anchored centre and its one placement, the sections,
// the glow's tint vector, its screen copy, and the order and values of the glow's draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprites/VX_FXObj.h"
#include "tests/layers/fx_support.h"
#include "tests/sprites/sprite_support.h"
#include "tests/support/spent_allowance.h"
#include "tests/support/stub_render.h"
#include "tools/scene_objects/fx_sprites.h"

namespace sprite_test {
namespace {

using fx_test::RecordingEffect;
using tools::sprites::GlowFields;
using tools::sprites::StatFxFields;

// Concrete systems over the abstract bases: the anchored one prepares the effect when it has
// one and counts the calls.
class AnchoredFx : public VX_StatBaseFXCtrl {
public:
    bool SetupEffect(VX_ABRender*, ParticleGeomArray&) override {
        // The count goes up before the effect is looked at, so refused calls are counted as well.
        ++setups;
        return bool(effect);
    }
    VX_ParticleSystemCtrl* Clone() const override { return new AnchoredFx(*this); }
    int setups = 0;
};

class PlainGlow : public VX_GlowEffectCtrl {
public:
    // The override only counts and does not call the base version.
    void PreUpdate() override { ++preUpdates; }
    VX_ParticleSystemCtrl* Clone() const override { return new PlainGlow(*this); }
    int preUpdates = 0;
};

// A renderer that logs each draw with the technique current at it, and the views pushed.
class DrawLog final : public test_support::StubRender {
public:
    void PushView(unsigned int w, unsigned int h, int mode) override {
        log.push_back("push " + std::to_string(w) + "x" + std::to_string(h) + " " +
                      std::to_string(mode));
    }
    void PopView() override { log.push_back("pop"); }
    // No expected log contains this entry, so a draw through the grid would make the comparison
    // fail.
    void DrawIndexedFx(TexturedGrid&, ComHolder<ID3DXEffect>*) override { log.push_back("grid"); }
    void DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>* e) override {
        // The full-screen pass must use the very quad handed out by GetScreenQuad, not a mesh of
        // its own.
        EXPECT_EQ(&mesh, &quad);
        // The technique is read at the moment of the draw, so the log also proves that it was set
        // before the draw and not after.
        log.push_back(std::string("screen ") + (*e)->GetCurrentTechnique());
    }
    void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>* e) override {
        log.push_back(std::string("sprites ") + (*e)->GetCurrentTechnique());
    }
    bool ProvidesTargetTexture() override { return true; }
    LayerQuad& GetScreenQuad() override { return quad; }
    // The view is deliberately unlike the 512x512 glow target, so a target sized from the renderer
    // would show up in the log.
    unsigned int GetWidth() override { return 64; }
    unsigned int GetHeight() override { return 48; }

    std::vector<std::string> log;
    LayerQuad quad;
};

class FxControlsTest : public SpriteTest {};

TEST_F(FxControlsTest, TheAnchorStartsAtTheMiddleAndIsPlacedOnce) {
    AnchoredFx fresh;
    EXPECT_EQ(fresh.centre.value, D3DXVECTOR3(400, 300, 0));

    // keepGuid serves as the flag for "already placed". When it is false, x and y are replaced by
    // the middle of the scene and the flag is set, but z keeps its stored 7.
    const struct {
        bool placed;
        D3DXVECTOR3 expected;
    } cases[] = {{true, {100, 50, 7}}, {false, {400, 300, 7}}};
    for (const auto& c : cases) {
        AnchoredFx fx;
        fx.centre.value = {100, 50, 7};
        fx.keepGuid = c.placed;
        fx.ReloadResources();
        EXPECT_EQ(fx.centre.value, c.expected) << c.placed;
        EXPECT_TRUE(fx.keepGuid);
        // Once placed, a later scene size does not move it again.
        document.docView.sceneWidth = 200;
        // Placing again would put x at 200 / 2 = 100 and y at 300, which differs from both
        // expected centres in at least one coordinate.
        fx.ReloadResources();
        EXPECT_EQ(fx.centre.value, c.expected) << c.placed;
        // The document is shared by the cases, so the width is put back before the next one.
        document.docView.sceneWidth = SceneW;
    }
}

TEST_F(FxControlsTest, SectionsByVersionAndCutBytes) {
    for (int version : {1, 2}) {
        StatFxFields f;
        f.version = version;
        f.centre[0] = 100;
        f.centre[1] = 50;
        f.centre[2] = 2;
        f.height = 30;
        f.width = 60;
        f.fx.effectValue = 97;
        f.fx.sprite.count = 3;
        f.fx.sprite.size = 24;
        ArchiveWriter w;
        // Only the body is written, without a section header, which is why the version is passed
        // to Load directly.
        tools::sprites::WriteStatBaseFxBody(w, f);
        MemoryArchive archive(w.Data().data(), w.Size());
        AnchoredFx fx;
        ASSERT_TRUE(fx.Load(*archive, version)) << version;
        // Nothing may be left over: the reader has to consume exactly the bytes that belong to the
        // version.
        EXPECT_EQ(archive->Remaining(), 0u) << version;
        EXPECT_EQ(fx.centre.value, D3DXVECTOR3(100, 50, 2));
        // Height and width exist from version 2 on; a version 1 section leaves both at 0 although
        // the fields hold 30 and 60.
        EXPECT_EQ(fx.height.value, version >= 2 ? 30u : 0u);
        EXPECT_EQ(fx.width.value, version >= 2 ? 60u : 0u);
        EXPECT_EQ(fx.effectLink.GetValue(), 97);
        EXPECT_EQ(fx.spriteCount.value, 3u);
        EXPECT_EQ(fx.spriteSize.value, 24u);
    }
    GlowFields g;
    g.glowColour = 0x00302010;
    g.glowAmountRaw = 250;
    ArchiveWriter whole;
    tools::sprites::WriteGlow(whole, g);
    {
        MemoryArchive archive(whole.Data().data(), whole.Size());
        PlainGlow glow;
        // The header is read while the arguments are evaluated, so the archive already stands at
        // the body when Load starts.
        ASSERT_TRUE(glow.Load(*archive, archive->ReadSectionHeader()));
        EXPECT_EQ(glow.glowColour.value, 0x00302010u);
        // The raw amount is in hundredths: 250 becomes 2.5.
        EXPECT_FLOAT_EQ(glow.glowAmount.Derived(), 2.5f);
    }
    // The cuts are 1, 6, 11 and so on, always shorter than the whole section. Each is copied into
    // a buffer of exactly that length, and Load must report failure for it.
    for (std::size_t cut = 1; cut < whole.Size(); cut += 5) {
        std::vector<std::uint8_t> bytes(whole.Data().begin(), whole.Data().begin() + cut);
        MemoryArchive archive(bytes.data(), bytes.size());
        PlainGlow glow;
        EXPECT_FALSE(glow.Load(*archive, archive->ReadSectionHeader())) << cut;
    }
}

TEST_F(FxControlsTest, TheGlowVectorIsTheTintAndTheAmountTimesTheFade) {
    PlainGlow glow;
    glow.glowColour.value = 0x00FF8000;  // blue 255, green 128, red 0
    glow.glowAmount.SetValue(50);
    glow.timing.SetTimeLine(new FixedFade(0.5f));
    // Red sits in the lowest byte of the colour and goes to x, green to y and blue to z. The fade
    // scales only w, 0.5 * 0.5 = 0.25, and leaves the tint alone.
    const D3DXVECTOR4 v = glow.GlowVector();
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
    EXPECT_FLOAT_EQ(v.w, 0.25f);
}

TEST_F(FxControlsTest, TheFxObjectDrawsOnlyWhatItsControlPrepared) {
    MakeDevice();
    AnchoredFx fx;
    fx.spriteCount.value = 2;
    std::unique_ptr<VX_FXObj> obj(static_cast<VX_FXObj*>(fx.CreateRenderObject()));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->Array().sprites.size(), 2u);
    EXPECT_FALSE(obj->NeedsScreenCopy());
    DrawLog renderer;
    obj->Update(0.1f);
    obj->Draw(&renderer);  // no effect: SetupEffect refuses
    EXPECT_TRUE(renderer.log.empty());
    auto* recording = new RecordingEffect();
    obj->Control().effect.Attach(recording);
    // AnchoredFx picks no technique in SetupEffect, so the one set here must still be current when
    // the sprites are drawn.
    recording->SetTechnique("Explode");
    obj->Draw(&renderer);
    EXPECT_EQ(renderer.log, std::vector<std::string>{"sprites Explode"});
    // One refused and one prepared draw make two calls, so the object asks its control at each
    // draw.
    EXPECT_EQ(static_cast<AnchoredFx&>(obj->Control()).setups, 2);
}

TEST_F(FxControlsTest, TheGlowGathersCompositesByBlendThenDrawsTheSprites) {
    MakeDevice();
    for (int blend : {0, 1, 2}) {
        PlainGlow glow;
        glow.blend.value = blend;
        glow.glowColour.value = 0x000000FF;
        std::unique_ptr<VX_GlowingObj> obj(static_cast<VX_GlowingObj*>(glow.CreateRenderObject()));
        ASSERT_TRUE(obj);
        EXPECT_FALSE(obj->GlowTarget()) << "the glow target is made at the first draw";
        EXPECT_TRUE(obj->NeedsScreenCopy());
        // Hiding the object stops its request for a screen copy but not its answer that it reads
        // the frame below. It stays hidden for the rest of the case, and Draw still runs all its
        // passes when called directly.
        obj->SetVisible(false);
        EXPECT_FALSE(obj->NeedsScreenCopy());
        EXPECT_TRUE(obj->ReadsFrameBelow());

        obj->Update(0.1f);
        EXPECT_EQ(static_cast<PlainGlow&>(obj->Control()).preUpdates, 1);
        DrawLog renderer;
        obj->Draw(&renderer);  // without an effect nothing is drawn
        EXPECT_TRUE(renderer.log.empty());

        auto* recording = new RecordingEffect();
        obj->Control().effect.Attach(recording);
        obj->Draw(&renderer);
        // Only blend 1 selects the screen technique; 0 and 2 both composite with the normal one.
        const std::string composite = blend == 1 ? "screen Blend_Screen" : "screen Blend_Normal";
        // The order matters: the sprites are first gathered in the pushed 512x512 view, the pop
        // returns to the picture, the gathered glow is laid over it, and the sprites themselves
        // come last, on top of their glow.
        EXPECT_EQ(renderer.log, (std::vector<std::string>{"push 512x512 3", "sprites Blend_Max",
                                                           "pop", composite, "sprites Common"}))
            << blend;
        // 0x000000FF is pure red, so the tint is (1, 0, 0); the last value is the amount times the
        // fade, here 1.
        EXPECT_EQ(recording->Floats("BlendColor"), (std::vector<float>{1, 0, 0, 1})) << blend;
        ASSERT_TRUE(obj->GlowTarget());
        EXPECT_EQ(obj->GlowTarget()->width, 512u);
        // The composite must sample the texture that the gathering pass has just filled.
        EXPECT_EQ(recording->textures["Texture2"], obj->GlowTarget()->current.Get());
    }
}

// Every glowing object of a document draws through one glow target, made at the first draw.
// An object without room in the show's allowance for its passes over the view draws its
// sprites alone and asks no copy of the frame below, until room frees.
TEST_F(FxControlsTest, GlowingObjectsShareOneTargetAndWithoutRoomDrawTheirSpritesAlone) {
    MakeDevice();
    // The helper attaches an effect and runs one update, but does not draw, so the returned object
    // has no glow target yet.
    const auto make = [](PlainGlow& glow) {
        std::unique_ptr<VX_GlowingObj> obj(static_cast<VX_GlowingObj*>(glow.CreateRenderObject()));
        obj->Control().effect.Attach(new RecordingEffect());
        obj->Update(0.1f);
        return obj;
    };
    const std::vector<std::string> whole = {"push 512x512 3", "sprites Blend_Max", "pop",
                                            "screen Blend_Normal", "sprites Common"};
    PlainGlow glow;
    std::unique_ptr<VX_GlowingObj> first = make(glow), second = make(glow);
    for (VX_GlowingObj* obj : {first.get(), second.get()}) {
        DrawLog renderer;
        obj->Draw(&renderer);
        EXPECT_EQ(renderer.log, whole);
    }
    ASSERT_TRUE(first->GlowTarget());
    EXPECT_EQ(first->GlowTarget(), second->GlowTarget());
    // One entry in the document's table confirms that the second object found the first one's
    // target and did not add its own.
    EXPECT_EQ(document.renderTargetsByKey.size(), 1u);

    // An object whose sprites are made but that has not drawn yet.
    std::unique_ptr<VX_GlowingObj> late = make(glow);
    {
        // As many other objects as the allowance has units hold it all: no share is left.
        allowance_test::SpentAllowance others(ShowAllowance::ShowUnits);
        // The share is refused while others lives, so late draws without pushing a view or
        // compositing, whereas first keeps the share it took earlier.
        EXPECT_FALSE(late->NeedsScreenCopy());
        DrawLog renderer;
        late->Draw(&renderer);
        EXPECT_EQ(renderer.log, std::vector<std::string>{"sprites Common"});
        EXPECT_TRUE(first->NeedsScreenCopy()) << "what an object holds stays held";
    }
    // The end of the block destroyed others and freed its units. The same object now gets its
    // share without being made again, and its next draw runs every pass into the shared target.
    EXPECT_TRUE(late->NeedsScreenCopy());
    DrawLog renderer;
    late->Draw(&renderer);
    EXPECT_EQ(renderer.log, whole);
    EXPECT_EQ(late->GlowTarget(), first->GlowTarget());
}

}  // namespace
}  // namespace sprite_test
