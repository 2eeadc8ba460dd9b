// PixelFixture: the offscreen pixel tests' set-up: a device on the real backend (software GL)
// made current with a view state, a scene transform and a document, a layer whose picture is a
// texture made here, small render objects, the frame sequence a slide runs, and read-back of
// the back buffer and of textures.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_2D_Light.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"
#include "scene/KVI_RenderObj.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

namespace test_support {

using d3d9_test::ColorNear;
using platform::com::Ref;

// ARGB of a picture pixel that tells where it lies: red = 4x, green = 4y (x, y < 64), blue
// 0x80, opaque.
inline D3DCOLOR GradientPixel(UINT x, UINT y) {
    return 0xFF000080u | (D3DCOLOR(4 * x) << 16) | (D3DCOLOR(4 * y) << 8);
}

// The scene data every test render object points at.
class TestData : public VX_ABObj_Constructor {
public:
    KVI_RenderObj* CreateRenderObject() override { return nullptr; }
};

// A render object whose behaviour the test gives: what it draws, whether it reads the frame
// below, whether it is a spare-target object, how it swaps.
class TestObject : public VX_ABObj {
public:
    TestObject() : VX_ABObj(new TestData()) {}

    void Draw(VX_ABRender* renderer) override {
        ++draws;
        if (draw) draw(*renderer);
    }
    void Render(VX_ABRender* renderer, int& depth) override {
        if (swapsItself && readsFrame) renderer->SwapTarget(depth, keep);
        Draw(renderer);
    }
    bool NeedsScreenCopy() override { return readsFrame && visible; }
    bool ReadsFrameBelow() override { return readsFrame; }
    bool IsSpareTargetMode() override { return spare; }
    void Update(float) override {}

    void SetParallax(unsigned int percent) { Constructor()->valueParam.value = percent; }

    std::function<void(VX_ABRender&)> draw;
    bool readsFrame = false;
    bool swapsItself = true;  // false: asks for the frame below and never swaps
    bool keep = true;
    bool spare = false;
    int draws = 0;
};

using ObjectList = std::vector<VX_SafePtr<KVI_RenderObj>>;

// Frames of one w x h texture of the given pixels made on the device, whose image fills it, each
// frame shown for `delay` seconds.
inline TextureFrames OneTextureFrames(IDirect3DDevice9* device, UINT w, UINT h,
                                      const std::vector<D3DCOLOR>& argb, float delay = 0.0f) {
    Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device, w, h, argb);
    TextureFrames frames;
    tex->AddRef();
    frames.textures.emplace_back();
    frames.textures.back().Attach(tex.get());
    frames.delays = {delay};
    frames.imageWidth = frames.textureWidth = w;
    frames.imageHeight = frames.textureHeight = h;
    return frames;
}

class PixelFixture : public ::testing::Test {
protected:
    static constexpr UINT W = 64;
    static constexpr UINT H = 48;

    void SetUp() override {
        d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        device = d3d9_test::MakeDevice(d3d.get(), W, H);
        ASSERT_TRUE(device);
        MakeDeviceCurrent(device.get());
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
        SetCurrentDocument(&document);
    }
    void TearDown() override {
        layer.reset();
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
    }

    // The picture the layer's link stands for in the document.
    void SetPicture(UINT w, UINT h, const std::function<D3DCOLOR(UINT, UINT)>& pixel) {
        SetPicture(layer->backgroundLink, w, h, pixel);
    }
    // The picture a link stands for in the document: w x h of the given pixels.
    void SetPicture(const VX_ImageFileLink& link, UINT w, UINT h,
                    const std::function<D3DCOLOR(UINT, UINT)>& pixel) {
        std::vector<D3DCOLOR> argb(std::size_t(w) * h);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) argb[std::size_t(y) * w + x] = pixel(x, y);
        Ref<IDirect3DTexture9> tex = d3d9_test::MakeTexture(device.get(), w, h, argb);
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex.get());
        info.SetSize(w, h);
        document.imageFramesByLink[ResourceKey{link.GetPath(), link.GetValue()}].SetSingle(info);
    }

    // The same on the fixture's device, and of one colour.
    TextureFrames OneTextureFrames(UINT w, UINT h, const std::vector<D3DCOLOR>& argb,
                                   float delay = 0.0f) {
        return test_support::OneTextureFrames(device.get(), w, h, argb, delay);
    }
    TextureFrames OneColourFrames(D3DCOLOR texel, UINT w = 4, UINT h = 4, float delay = 0.0f) {
        return OneTextureFrames(w, h, std::vector<D3DCOLOR>(std::size_t(w) * h, texel), delay);
    }

    // A layer as a slide builds and starts it, showing a w x h gradient picture.
    void StartLayer(UINT w = W, UINT h = H, std::unique_ptr<VX_2D_Light> made = nullptr,
                    std::function<D3DCOLOR(UINT, UINT)> pixel = GradientPixel) {
        layer = made ? std::move(made) : std::make_unique<VX_2D_Light>();
        SetPicture(w, h, pixel);
        layer->RestoreDeviceResources();
        QuadGeometry unit;
        unit.SetRect(0, 0, 1, 1);
        layer->ApplyView(unit);
        QuadGeometry full;
        full.SetRect(0, 0, float(W), float(H));
        layer->ApplyView(full);
        layer->SetCameraRunning(true);
        layer->SetDefaultStates();
    }

    // The slide's frame: count the switches, start off-screen when there are any, background,
    // objects, borders.
    void DrawFrame(ObjectList& objects) {
        device->BeginScene();
        int d = layer->WantsOffscreen() ? 1 : 0;
        for (int k = int(objects.size()) - 1; k >= 0; --k)
            if (objects[k] && objects[k]->NeedsScreenCopy()) ++d;
        if (d > 0) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
            layer->BeginOffscreen();
        }
        layer->DrawBackground(0);
        layer->RenderObjects(objects, d);
        layer->DrawViewBorders(0);
        device->EndScene();
    }
    void DrawFrame() {
        ObjectList none;
        DrawFrame(none);
    }
    // The objects updated to time t, then the frame drawn with them and read back.
    std::vector<D3DCOLOR> Frame(ObjectList& objects, float t) {
        for (auto& o : objects) o->Update(t);
        DrawFrame(objects);
        return BackBuffer();
    }
    // The frame without objects, read back.
    std::vector<D3DCOLOR> Plain() {
        DrawFrame();
        return BackBuffer();
    }

    std::vector<D3DCOLOR> BackBuffer() { return d3d9_test::ReadBackBuffer(device.get()); }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, UINT x, UINT y, UINT width = W) {
        return pixels[std::size_t(y) * width + x];
    }
    std::vector<D3DCOLOR> TexturePixels(IDirect3DTexture9* texture) {
        Ref<IDirect3DSurface9> surface;
        EXPECT_EQ(texture->GetSurfaceLevel(0, surface.out()), D3D_OK);
        return d3d9_test::ReadSurface(device.get(), surface.get());
    }

    // An effect in our format; the test fails when it does not compile.
    ComHolder<ID3DXEffect> MakeEffect(const std::string& text) {
        ComHolder<ID3DXEffect> fx;
        EXPECT_EQ(D3DXCreateEffect(device.get(), text.data(), UINT(text.size()), nullptr, nullptr,
                                   0, nullptr, fx.Out(), nullptr),
                  D3D_OK);
        return fx;
    }

    template <class T = TestObject>
    T& Add(ObjectList& list) {
        auto* object = new T();
        list.push_back(VX_SafePtr<KVI_RenderObj>(object));
        return *object;
    }

    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
    SceneTransform sceneTransform;
    ViewState view;
    VX_DocResManager document;
    std::unique_ptr<VX_2D_Light> layer;
};

}  // namespace test_support
