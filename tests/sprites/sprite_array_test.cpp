// The sprite array: sprites made and cut with the count, half sizes from the aspect, the
// vertices written (corners, colours, texture coordinates, mirrors), the sheet animation, the
// texture-frame switch on the sprite clock, static vertices and the time line's fade.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sprites/sprite_support.h"
#include "tests/support/spent_allowance.h"

namespace sprite_test {
namespace {

std::vector<DX_V::PCT> Vertices(ParticleGeomArray& array) {
    std::vector<DX_V::PCT> out(array.vertices.vertexCount);
    if (auto* v = array.vertices.LockAs<DX_V::PCT>()) {
        std::copy(v, v + out.size(), out.begin());
        array.vertices.Unlock();
    }
    return out;
}

class ArrayTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        MakeDevice();
    }

    // A document image of w x h pixels with the given frame delays, under the flow's image.
    void GiveImage(VX_BaseSpriteProp& system, UINT w, UINT h, std::vector<float> delays = {}) {
        system.image.Assign(u"leaf.png", 7);
        DocImageFrames& frames = document.imageFramesByLink[ResourceKey{u"leaf.png", 7}];
        const std::size_t n = delays.empty() ? 1 : delays.size();
        for (std::size_t i = 0; i < n; ++i) {
            Ref<IDirect3DTexture9> t = d3d9_test::MakeTexture(
                device.get(), w, h, std::vector<D3DCOLOR>(std::size_t(w) * h, 0xFF00FF00u));
            t->AddRef();
            ComHolder<IDirect3DTexture9> holder;
            holder.Attach(t.get());
            frames.textures.push_back(holder);
        }
        frames.width = w;
        frames.height = h;
        frames.aspect = float(h) / float(w);
        frames.delays = delays;
    }
};

TEST_F(ArrayTest, HalfSizesFollowTheAspect) {
    VX_FlowConstructor flow;
    flow.spriteSize.value = 40;
    const struct {
        float aspect, hw, hh;
    } cases[] = {{0.5f, 20, 10}, {2.0f, 10, 20}, {1.0f, 20, 20}};
    for (const auto& c : cases) {
        SpriteRecord s;
        s.aspect = c.aspect;
        s.scale = 1.0f;
        flow.SetHalfSizes(s);
        EXPECT_FLOAT_EQ(s.halfWidth, c.hw) << c.aspect;
        EXPECT_FLOAT_EQ(s.halfHeight, c.hh) << c.aspect;
    }
    // The image's aspect reaches every sprite (times the columns of a sheet).
    GiveImage(flow, 8, 4);
    flow.spriteCount.value = 3;
    auto obj = Render(flow);
    for (const SpriteRecord& s : obj->Array().sprites) {
        EXPECT_FLOAT_EQ(s.aspect, 0.5f);
        EXPECT_FLOAT_EQ(s.halfWidth, 20.0f);
        EXPECT_FLOAT_EQ(s.halfHeight, 10.0f);
    }
    VX_FlowConstructor sheet;
    sheet.spriteSize.value = 40;
    sheet.sheetFlag = true;
    sheet.sheetColumns = 4;
    GiveImage(sheet, 32, 8);  // four 8 x 8 frames side by side
    auto sheetObj = Render(sheet);
    EXPECT_FLOAT_EQ(sheetObj->Array().sprites[0].aspect, 1.0f);
}

TEST_F(ArrayTest, CountChangesMakeAndCutSpritesAndBuffers) {
    VX_FlowConstructor flow;
    flow.spriteCount.value = 5;
    auto obj = Render(flow);
    ParticleGeomArray& array = obj->Array();
    ASSERT_EQ(array.sprites.size(), 5u);
    EXPECT_EQ(array.vertices.vertexCount, 20u);
    const D3DXVECTOR3 kept = array.sprites[2].position;
    obj->Control().spriteCount.SetValue(3u);
    ASSERT_EQ(array.sprites.size(), 3u);
    EXPECT_EQ(array.vertices.vertexCount, 12u);
    EXPECT_EQ(array.sprites[2].position, kept);  // the first sprites stay as they were
    // A count of 0 keeps the buffers and removes every sprite; nothing is written or drawn.
    obj->Control().spriteCount.SetValue(0u);
    EXPECT_TRUE(array.sprites.empty());
    EXPECT_EQ(array.vertices.vertexCount, 12u);
    obj->Update(0.1f);
    EXPECT_EQ(obj->GetDrawData().spriteCount, 0u);
    // More sprites than 16-bit indices reach are held at the limit.
    obj->Control().spriteCount.SetValue(70000u);
    EXPECT_EQ(array.sprites.size(), VX_BaseSpriteProp::MaxSprites);
    obj->Update(0.2f);
    EXPECT_EQ(obj->GetDrawData().spriteCount, VX_BaseSpriteProp::MaxSprites);
    EXPECT_EQ(Vertices(array)[4 * VX_BaseSpriteProp::MaxSprites - 1].color, 0xFFFFFFFFu);
}

TEST_F(ArrayTest, AFullShowGivesTheArrayHalfItsShareAndTheRestOnceRoomFrees) {
    using allowance_test::HalfShare;
    using allowance_test::SpentAllowance;
    constexpr unsigned int Max = VX_BaseSpriteProp::MaxSprites;
    // With static vertices too: the sprites made later are written without waiting for a frame.
    for (int staticVertices : {0, 1}) {
        SCOPED_TRACE(staticVertices);
        VX_FlowConstructor flow;
        flow.spriteCount.value = 70000;  // held at MaxSprites
        flow.staticVertices.value = staticVertices;
        std::unique_ptr<SpriteArrayRenderObj> obj;
        {
            // Fifteen other objects hold the whole allowance: the array gets half its share.
            SpentAllowance others(15);
            obj = Render(flow);
            const std::size_t share = HalfShare();
            ParticleGeomArray& array = obj->Array();
            ASSERT_LT(share, Max);
            EXPECT_EQ(array.sprites.size(), share);
            EXPECT_EQ(array.vertices.vertexCount, 4 * share);
            obj->Update(0.1f);  // no room: nothing more
            EXPECT_EQ(array.sprites.size(), share);
            EXPECT_EQ(obj->GetDrawData().spriteCount, share);
            if (staticVertices == 0) {
                EXPECT_EQ(Vertices(array)[4 * share - 1].color, 0xFFFFFFFFu);
            }
        }
        obj->Update(0.2f);
        ParticleGeomArray& array = obj->Array();
        EXPECT_EQ(array.sprites.size(), Max);
        EXPECT_EQ(array.vertices.vertexCount, 4 * Max);
        EXPECT_EQ(obj->GetDrawData().spriteCount, Max);
        EXPECT_EQ(Vertices(array)[4 * Max - 1].color, 0xFFFFFFFFu);
    }
    EXPECT_EQ(ShowAllowance::Shared().Live(), 0u);  // the array gave its sprites back
}

TEST_F(ArrayTest, ASpriteCostsItsQuadsFillAtItsLargestScale) {
    // On the 800 x 600 stage, alone in the show: a sprite of up to about 90 units a side costs
    // one unit, a larger one a unit for each square of 64 it covers, at most the stage's 117.
    view.sceneWidth = float(SceneW);
    view.sceneHeight = float(SceneH);
    const struct {
        unsigned size;
        float maxScale;
        std::size_t units;
    } cases[] = {{64, 1.0f, 1}, {128, 1.0f, 4}, {128, 2.0f, 16}, {0xFFFFFFFFu, 1.0f, 117}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        VX_FlowConstructor flow;
        flow.spriteCount.value = 70000;
        flow.spriteSize.value = k.size;
        flow.maxScale = k.maxScale;
        auto obj = Render(flow);
        const std::size_t made = obj->Array().sprites.size();
        EXPECT_EQ(made, std::min<std::size_t>(VX_BaseSpriteProp::MaxSprites,
                                              ShowAllowance::ShowUnits / k.units));
        EXPECT_EQ(ShowAllowance::Shared().Live(), made * k.units);
    }
}

TEST_F(ArrayTest, VerticesOfEachSpriteWithMirrors) {
    const struct {
        int vertical, horizontal;
        float u0, u1, v0, v1;  // u at the left and right edge, v at the top and bottom edge
    } cases[] = {{0, 0, 0, 1, 0, 1}, {1, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 1}, {1, 1, 1, 0, 1, 0}};
    for (const auto& c : cases) {
        VX_FlowConstructor flow;
        flow.spriteCount.value = 2;
        flow.spriteSize.value = 40;
        flow.colour.value = 0x00332211;  // red 0x11, green 0x22, blue 0x33
        flow.colour.transparency.SetValue(50u);
        flow.verticalMirror.value = c.vertical;
        flow.horizontalMirror.value = c.horizontal;
        GiveImage(flow, 8, 4);
        auto obj = Render(flow);
        ParticleGeomArray& array = obj->Array();
        array.sprites[1].position = {100, 50, 0};
        array.sprites[1].colour = SpriteColour(0x7F, 0x00332211);
        array.FillVertices();
        const std::vector<DX_V::PCT> v = Vertices(array);
        ASSERT_EQ(v.size(), 8u);
        // Sprite 1: 40 x 20 around (100, 50); bottom-left, top-left, bottom-right, top-right.
        const float expected[4][4] = {{80, 60, c.u0, c.v1},
                                      {80, 40, c.u0, c.v0},
                                      {120, 60, c.u1, c.v1},
                                      {120, 40, c.u1, c.v0}};
        for (int k = 0; k < 4; ++k) {
            const DX_V::PCT& p = v[4 + k];
            EXPECT_FLOAT_EQ(p.x, expected[k][0]) << k;
            EXPECT_FLOAT_EQ(p.y, expected[k][1]) << k;
            EXPECT_EQ(p.u, expected[k][2]) << k << " mirror " << c.vertical << c.horizontal;
            EXPECT_EQ(p.v, expected[k][3]) << k << " mirror " << c.vertical << c.horizontal;
            EXPECT_EQ(p.color, 0x7F112233u) << k;
        }
        // The first sprite's colour is the tint with the transparency's alpha byte.
        EXPECT_EQ(v[0].color, 0x7F112233u);
    }
}

TEST_F(ArrayTest, TurnedAxesTurnTheQuad) {
    VX_FlowConstructor flow;
    flow.spriteCount.value = 1;
    flow.spriteSize.value = 20;
    auto obj = Render(flow);
    SpriteRecord& s = obj->Array().sprites[0];
    s.position = {50, 50, 0};
    s.axisA = {0, 1, 0};  // a quarter turn: the width runs down the screen
    s.axisB = {-1, 0, 0};
    obj->Array().FillVertices();
    const std::vector<DX_V::PCT> v = Vertices(obj->Array());
    // Q = P - A*hw - B*hh = (50 + 10, 50 - 10); vertex 0 = Q + 2hh*B, vertex 3 = Q + 2hw*A.
    EXPECT_FLOAT_EQ(v[1].x, 60.0f);
    EXPECT_FLOAT_EQ(v[1].y, 40.0f);
    EXPECT_FLOAT_EQ(v[0].x, 40.0f);
    EXPECT_FLOAT_EQ(v[0].y, 40.0f);
    EXPECT_FLOAT_EQ(v[3].x, 60.0f);
    EXPECT_FLOAT_EQ(v[3].y, 60.0f);
}

TEST_F(ArrayTest, SheetStepsThroughItsColumnsOnTheViewClock) {
    VX_FlowConstructor flow;
    flow.spriteCount.value = 1;
    flow.sheetFlag = true;
    flow.sheetColumns = 4;
    flow.sheetRate = 10.0f;
    GiveImage(flow, 32, 8);
    auto obj = Render(flow);
    // View clock steps of 0.06 s: a frame lasts until more than 0.1 s have passed.
    const float expected[] = {0.0f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 0.0f};
    float t = 0.0f;
    for (float u0 : expected) {
        t += 0.06f;
        obj->Update(t);
        const std::vector<DX_V::PCT> v = Vertices(obj->Array());
        EXPECT_FLOAT_EQ(v[1].u, u0) << t;
        EXPECT_FLOAT_EQ(v[2].u, u0 + 0.25f) << t;
    }
    VX_FlowConstructor four;
    four.sheetColumns = 4;
    EXPECT_EQ(four.NextFrame(3), 0u);
    EXPECT_EQ(four.NextFrame(1), 2u);
    // A sheet of no columns is held at one column.
    four.sheetColumns = 0;
    EXPECT_EQ(four.NextFrame(0), 0u);
    EXPECT_EQ(four.SheetColumns(), 1u);
}

TEST_F(ArrayTest, FramesSwitchOnTheSpriteClockAndStaticVerticesWaitForThem) {
    VX_FlowConstructor flow;
    flow.spriteCount.value = 1;
    flow.staticVertices.value = 1;
    flow.spriteSpeed.SetValue(200u);  // the sprite clock runs twice as fast
    GiveImage(flow, 4, 4, {0.25f, 0.25f});
    auto obj = Render(flow);
    const DocImageFrames& frames = document.imageFramesByLink[ResourceKey{u"leaf.png", 7}];
    auto marker = [&] {
        auto* v = obj->Array().vertices.LockAs<DX_V::PCT>();
        v[0].x = -12345.0f;
        obj->Array().vertices.Unlock();
    };
    marker();
    obj->Update(0.0625f);  // sprite clock 0.125: no switch, so nothing is written
    EXPECT_EQ(Vertices(obj->Array())[0].x, -12345.0f);
    EXPECT_EQ(obj->GetDrawData().frameTexture, frames.textures[0].Get());
    obj->Update(0.125f);  // sprite clock 0.25: the next frame, and the vertices with it
    EXPECT_NE(Vertices(obj->Array())[0].x, -12345.0f);
    EXPECT_EQ(obj->FrameIndex(), 1u);
    EXPECT_EQ(obj->GetDrawData().frameTexture, frames.textures[1].Get());
    marker();
    obj->Update(0.1875f);
    EXPECT_EQ(Vertices(obj->Array())[0].x, -12345.0f);
    obj->Update(0.25f);
    EXPECT_EQ(obj->FrameIndex(), 0u);  // wraps
    // Without static vertices every update writes them.
    obj->Control().staticVertices.value = 0;
    marker();
    obj->Update(0.3125f);
    EXPECT_NE(Vertices(obj->Array())[0].x, -12345.0f);
}

TEST_F(ArrayTest, TheFadeScalesAlphaOrCount) {
    const struct {
        int fadeTarget;
        unsigned int count;
        float fade;
        unsigned int drawn;
        D3DCOLOR colour;
    } cases[] = {
        {0, 9, 0.5f, 4, 0xFFFFFFFFu},  // counts: trunc(0.5 x 9)
        {0, 1, 0.5f, 1, 0xFFFFFFFFu},  // a single sprite is never faded away
        {1, 9, 0.5f, 9, 0x7FFFFFFFu},  // alpha: trunc(0.5 x 255)
        {2, 9, 0.5f, 9, 0xFFFFFFFFu},  // the local time: neither
    };
    for (const auto& c : cases) {
        VX_FlowConstructor flow;
        flow.spriteCount.value = c.count;
        flow.timing.clockMode.value = c.fadeTarget;
        auto obj = Render(flow);
        obj->Control().timing.SetTimeLine(new FixedFade(c.fade));
        obj->Update(0.1f);
        EXPECT_EQ(obj->GetDrawData().spriteCount, c.drawn) << c.fadeTarget;
        EXPECT_EQ(Vertices(obj->Array())[0].color, c.colour) << c.fadeTarget;
    }
    // The base rule of every other sprite system scales the alpha byte whatever the target.
    VX_FlowConstructor flow;
    flow.timing.SetTimeLine(new FixedFade(0.5f));
    EXPECT_EQ(flow.VX_BaseSpriteProp::ApplyAlpha(0xFF102030u), 0x7F102030u);
}

TEST_F(ArrayTest, RestartClearsTimersButKeepsSprites) {
    VX_FlowConstructor flow;
    flow.spriteCount.value = 2;
    auto obj = Render(flow);
    obj->Update(0.1f);
    SpriteRecord& s = obj->Array().sprites[0];
    const D3DXVECTOR3 position = s.position;
    s.wobbleTime = 3.0f;
    s.pauseEnd = 2.0f;
    s.pauseClock = 1.0f;
    s.activeSide = 2;
    obj->Restart();
    EXPECT_EQ(s.wobbleTime, 0.0f);
    EXPECT_EQ(s.pauseEnd, 0.0f);
    EXPECT_EQ(s.pauseClock, 0.0f);
    EXPECT_EQ(s.activeSide, 2);
    EXPECT_EQ(s.position, position);
    EXPECT_EQ(obj->Control().viewTotal, 0.0f);
    EXPECT_EQ(obj->Array().sprites.size(), 2u);
}

}  // namespace
}  // namespace sprite_test
