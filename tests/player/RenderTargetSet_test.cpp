/*
 * Checks the textures the player renders into: a single prerender surface and a set of three with
 * a current one and a spare. Rendering follows a bracket: begin saves the device's target and
 * binds the texture, drawing goes there, end puts the old target back. The tests compare surface
 * pointers to see which target is bound, and read pixels to see where the drawing went. The
 * textures do not survive a device reset, so the lost and reset passes are run as well.
 */
#include "player/RenderTargetSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "player/KVI_DocResManager.h"
#include "player/KVI_PrerenderSurface.h"
#include "player_fixture.h"
#include "scene/DocumentContext.h"
#include "scene/VX_ABRender.h"
#include "tests/support/stub_render.h"

namespace {

using player_test::PlayerDeviceTest;

// Records the view pushes and pops; the drawing operations are not used here.
class RecordingRenderer final : public test_support::StubRender {
public:
    // Keeps each call as text, such as "push 16x8 3", so that a test can compare order and
    // arguments in one go.
    void PushView(unsigned int width, unsigned int height, int mode) override {
        calls.push_back("push " + std::to_string(width) + "x" + std::to_string(height) + " " +
                        std::to_string(mode));
    }
    void PopView() override { calls.push_back("pop"); }
    // The function has to return a reference and there is no quad to refer to, so a call ends the
    // test by throwing.
    LayerQuad& GetScreenQuad() override { throw std::logic_error("no screen quad"); }

    std::vector<std::string> calls;

private:
    void Unlisted() override { ADD_FAILURE() << "drawing operation called"; }
};

class RenderSurfaceTest : public PlayerDeviceTest {
protected:
    // GetRenderTarget adds a reference, which the holder gives back. Only the pointer is compared,
    // as the device returns the same surface object for the same target.
    ComHolder<IDirect3DSurface9> CurrentTarget() {
        ComHolder<IDirect3DSurface9> surface;
        dev->GetRenderTarget(0, surface.Out());
        return surface;
    }
    ComHolder<IDirect3DSurface9> Level0(IDirect3DTexture9* texture) {
        ComHolder<IDirect3DSurface9> surface;
        texture->GetSurfaceLevel(0, surface.Out());
        return surface;
    }
    void FillRect(float x0, float y0, float x1, float y1, D3DCOLOR color) {
        UntexturedStates();
        d3d9_test::DrawRhwColorQuad(dev.get(), x0, y0, x1, y1, color);
    }
};

TEST_F(RenderSurfaceTest, PrerenderSurfaceIsDrawnIntoAndReadBack) {
    KVI_DocResManager document;
    SetCurrentDocument(&document);
    // The document has to be current while the surface is constructed, for that is when the
    // surface joins it. Afterwards it can be unset: the lost and reset passes further down still
    // arrive.
    KVI_PrerenderSurface surface;
    SetCurrentDocument(nullptr);
    surface.width = 16;
    surface.height = 8;
    // Makes the texture from width and height, which therefore have to be set first.
    surface.OnResetDevice();
    ASSERT_TRUE(surface.texture);
    ComHolder<IDirect3DSurface9> backBuffer = CurrentTarget();
    ComHolder<IDirect3DSurface9> depth;
    ASSERT_EQ(dev->GetDepthStencilSurface(depth.Out()), D3D_OK);

    RecordingRenderer renderer;
    dev->BeginScene();
    surface.BeginRender(renderer);
    EXPECT_EQ(CurrentTarget().Get(), Level0(surface.texture.Get()).Get());
    ComHolder<IDirect3DSurface9> noDepth;
    // The depth surface is taken off while rendering into the texture, so what is drawn there goes
    // without a depth test.
    EXPECT_EQ(dev->GetDepthStencilSurface(noDepth.Out()), D3DERR_NOTFOUND);
    FillRect(4, 2, 12, 6, 0xFFFF8000u);
    ComHolder<IDirect3DTexture9>& result = surface.EndRender(renderer);
    EXPECT_EQ(&result, &surface.texture);
    // Back on the back buffer with its depth surface.
    EXPECT_EQ(CurrentTarget().Get(), backBuffer.Get());
    ComHolder<IDirect3DSurface9> restoredDepth;
    dev->GetDepthStencilSurface(restoredDepth.Out());
    EXPECT_EQ(restoredDepth.Get(), depth.Get());
    // The saved target is let go at the end. A reference kept to the back buffer would make a
    // later device reset fail.
    EXPECT_FALSE(surface.savedTarget);
    // A green pixel drawn after EndRender has to appear on the back buffer and not in the texture;
    // both are read below.
    FillRect(0, 0, 1, 1, 0xFF00FF00u);
    dev->EndScene();
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"push 16x8 3", "pop"}));

    const auto pixels = d3d9_test::ReadSurface(dev.get(), Level0(result.Get()).Get());
    ASSERT_EQ(pixels.size(), 16u * 8u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // The rectangle covers 8 by 4 pixels, right and bottom edge excluded. The rest reads
            // 0, so the surface starts out transparent black.
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
            EXPECT_EQ(pixels[std::size_t(y) * 16 + std::size_t(x)],
                      inside ? 0xFFFF8000u : 0x00000000u)
                << x << "," << y;
        }
    EXPECT_EQ(Pixel(d3d9_test::ReadBackBuffer(dev.get()), 0, 0), 0xFF00FF00u);

    // The document's lost and reset passes reach it.
    document.NotifyLostDevice();
    // Direct3D 9 refuses to reset a device while default pool textures exist, so the lost pass has
    // to release this one.
    EXPECT_FALSE(surface.texture);
    surface.BeginRender(renderer);  // nothing to render into: nothing happens
    surface.EndRender(renderer);
    // Still the push and pop of the first round: without a texture neither call touches the view
    // stack or the target.
    EXPECT_EQ(renderer.calls.size(), 2u);
    EXPECT_EQ(CurrentTarget().Get(), backBuffer.Get());
    // The surface kept its size over the loss, so the texture comes back 16 wide without being
    // told again.
    document.NotifyResetDevice();
    ASSERT_TRUE(surface.texture);
    D3DSURFACE_DESC desc{};
    surface.texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_RENDERTARGET));
}

TEST_F(RenderSurfaceTest, SecondBeginStillEndsOnTheFirstTarget) {
    KVI_PrerenderSurface surface;
    surface.width = surface.height = 8;
    surface.OnResetDevice();
    ComHolder<IDirect3DSurface9> backBuffer = CurrentTarget();
    RecordingRenderer renderer;
    surface.BeginRender(renderer);
    // The second begin must not save again. The bound target is now the surface's own texture, and
    // the end would then restore that one in place of the back buffer. The view is pushed once
    // too, to match the single pop.
    surface.BeginRender(renderer);
    surface.EndRender(renderer);
    EXPECT_EQ(CurrentTarget().Get(), backBuffer.Get());
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"push 8x8 3", "pop"}));
}

TEST_F(RenderSurfaceTest, FlipExchangesHeldTexturesWithTheSpare) {
    RenderTargetSet set;
    ASSERT_TRUE(set.Create(32, 16));
    EXPECT_EQ(set.width, 32u);
    // The three textures as first made; the slots are compared with them to follow the exchanges.
    const std::array<IDirect3DTexture9*, 3> made = {set.textures[0].Get(), set.textures[1].Get(),
                                                    set.textures[2].Get()};
    EXPECT_EQ(set.current.Get(), made[0]);
    set.Select(0);
    EXPECT_EQ(CurrentTarget().Get(), Level0(made[0]).Get());

    // Flip with clear twice: slot 0 alternates with the spare, slot 1 comes back each time.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    // From slots 0, 1, 2 the order becomes 2, 1, 0. The spare moves into the current slot, is
    // bound and cleared, the texture drawn so far becomes the spare, and the pair's other texture
    // is returned.
    EXPECT_EQ(set.Flip(true).Get(), made[1]);
    EXPECT_EQ(set.textures[0].Get(), made[2]);
    EXPECT_EQ(set.textures[2].Get(), made[0]);
    EXPECT_EQ(set.current.Get(), made[2]);
    EXPECT_EQ(CurrentTarget().Get(), Level0(made[2]).Get());
    EXPECT_EQ(d3d9_test::ReadSurface(dev.get(), Level0(made[2]).Get())[0], 0x00000000u);
    EXPECT_EQ(set.Flip(true).Get(), made[1]);
    EXPECT_EQ(set.textures[0].Get(), made[0]);
    EXPECT_EQ(set.textures[2].Get(), made[2]);

    // Flip without clear: the target stays, the pair's other slot and the spare exchange.
    ComHolder<IDirect3DSurface9> before = CurrentTarget();
    // The order was back at 0, 1, 2. Now slot 1 and the spare change places, so the former spare
    // is returned and the current texture keeps its content and stays bound.
    EXPECT_EQ(set.Flip(false).Get(), made[2]);
    EXPECT_EQ(set.textures[2].Get(), made[1]);
    EXPECT_EQ(CurrentTarget().Get(), before.Get());

    // A size of 0 fails and keeps what the set holds.
    EXPECT_FALSE(set.Create(0, 16));
    EXPECT_EQ(set.width, 32u);
    EXPECT_EQ(set.textures[0].Get(), made[0]);
    set.ReleaseTextures();
    EXPECT_FALSE(set.current);
    EXPECT_FALSE(set.textures[1]);
    // A set the device cannot make reports it.
    EXPECT_FALSE(set.Create(1u << 20, 16));
}

TEST_F(RenderSurfaceTest, InitFromTextureCopiesIntoTheCurrentTexture) {
    const std::vector<D3DCOLOR> texels(4 * 4, 0xFF2080C0u);
    ComHolder<IDirect3DTexture9> source(d3d9_test::MakeTexture(dev.get(), 4, 4, texels).detach());
    RenderTargetSet set;
    // The set is created by this call, at 8x8, and the 4x4 source is stretched over it. The first
    // and last of the 64 pixels show that the whole area is covered.
    set.InitFromTexture(source, 8, 8);
    ASSERT_TRUE(set.current);
    const auto pixels = d3d9_test::ReadSurface(dev.get(), Level0(set.current.Get()).Get());
    EXPECT_EQ(pixels[0], 0xFF2080C0u);
    EXPECT_EQ(pixels[63], 0xFF2080C0u);

    // Rendering into another texture and back.
    ComHolder<IDirect3DSurface9> backBuffer = CurrentTarget();
    // Works on a texture of the caller's choice; EndRenderTo brings back the target that was bound
    // before.
    set.BeginRenderTo(set.textures[1].Get());
    EXPECT_EQ(CurrentTarget().Get(), Level0(set.textures[1].Get()).Get());
    dev->BeginScene();
    FillRect(0, 0, 8, 8, 0xFF112233u);
    dev->EndScene();
    set.EndRenderTo();
    EXPECT_EQ(CurrentTarget().Get(), backBuffer.Get());
    // Index 9 is the second pixel of the second row, as a row has 8.
    EXPECT_EQ(d3d9_test::ReadSurface(dev.get(), Level0(set.textures[1].Get()).Get())[9],
              0xFF112233u);

    RenderTargetSet empty;
    empty.InitFromTexture(ComHolder<IDirect3DTexture9>(), 8, 8);
    ASSERT_TRUE(empty.current);  // made, nothing copied
}

TEST_F(RenderSurfaceTest, ASetMadeOnDemandMakesASlotWhenItIsFirstUsed) {
    // As the document's sets are: only the current slot at first; a slot selected or flipped in is
    // made then, at the set's size and cleared like the others; the exchanges of Flip as for a
    // set made whole.
    RenderTargetSet set;
    // Set before Create, which reads it to decide how many slots to make.
    set.onDemand = true;
    ASSERT_TRUE(set.Create(32, 16));
    EXPECT_TRUE(set.textures[0]);
    EXPECT_FALSE(set.textures[1]);
    EXPECT_FALSE(set.textures[2]);
    EXPECT_EQ(set.current.Get(), set.textures[0].Get());

    // Selecting an empty slot makes its texture first, then binds it and makes it current.
    set.Select(1);
    ASSERT_TRUE(set.textures[1]);
    EXPECT_FALSE(set.textures[2]);
    D3DSURFACE_DESC desc{};
    set.textures[1]->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(CurrentTarget().Get(), Level0(set.textures[1].Get()).Get());
    EXPECT_EQ(d3d9_test::ReadSurface(dev.get(), Level0(set.textures[1].Get()).Get()),
              std::vector<D3DCOLOR>(32 * 16, 0x00000000u));

    // Plain pointers without a reference, kept to recognise the textures after the exchange.
    IDirect3DTexture9* first = set.textures[0].Get();
    IDirect3DTexture9* second = set.textures[1].Get();
    // Slot 1 is current, so the pair's other slot is 0. The empty spare is made, moves into slot 0
    // and is returned, and the first texture goes to slot 2.
    IDirect3DTexture9* returned = set.Flip(false).Get();
    ASSERT_TRUE(returned);  // the spare, made for the exchange
    EXPECT_EQ(returned, set.textures[0].Get());
    EXPECT_NE(returned, first);
    EXPECT_NE(returned, second);
    ASSERT_TRUE(set.textures[2]);
    EXPECT_EQ(set.textures[2].Get(), first);  // the pair's other slot went to the spare
    EXPECT_EQ(set.current.Get(), second);
    // A reset makes the current slot again, the rest on demand.
    set.ReleaseTextures();
    ASSERT_TRUE(set.Create(32, 16));
    EXPECT_TRUE(set.current);
    // Counts the slots that hold a texture without naming one: slot 1 was current before the
    // release, and the test leaves open which slot is current now.
    EXPECT_EQ(int(bool(set.textures[0])) + int(bool(set.textures[1])) +
                  int(bool(set.textures[2])),
              1);
}

}  // namespace
