// What the generator tests on the offscreen device share besides generators_support.h: the
// pixel fixture showing a grey picture, a white opaque image under the link "white.png" in the
// document, the frame drawn with one generator's render object, and the batch's vertices read
// back.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "sprites/VX_ParticlesObj.h"
#include "sprites/VX_TexParticleGenerator.h"
#include "tests/sprites/generators_support.h"
#include "tests/support/PixelFixture.h"

namespace generators_test {

using test_support::ObjectList;

constexpr D3DCOLOR Grey = 0xFF404040u;

class GeneratorTest : public test_support::PixelFixture {
protected:
    void SetUp() override {
        PixelFixture::SetUp();
        StartLayer(W, H, nullptr, [](UINT, UINT) { return Grey; });
        std::vector<D3DCOLOR> white(8 * 8, 0xFFFFFFFFu);
        document.imageFramesByLink[ResourceKey{u"white.png", 1}].SetSingle(Info(white, 8, 8));
    }

    TextureInfo Info(const std::vector<D3DCOLOR>& pixels, UINT w, UINT h) {
        auto tex = d3d9_test::MakeTexture(device.get(), w, h, pixels);
        TextureInfo info;
        tex->AddRef();
        info.texture.Attach(tex.get());
        info.SetSize(w, h);
        return info;
    }

    // The white image and common_res.dll's generator effect.
    static void UseWhite(VX_TexParticleGenerator& g) {
        g.textureLinks.emplace_back();
        g.textureLinks.back().Assign(u"white.png", 1);
        g.effectLink.Assign(u"common_res.dll", 260);
    }

    // The render object on a copy of the generator.
    static std::unique_ptr<VX_ParticlesObj> Bind(VX_ParticleGenerator& g) {
        return std::unique_ptr<VX_ParticlesObj>(static_cast<VX_ParticlesObj*>(g.CreateRenderObject()));
    }

    // The frame drawn with the generator's render object after updates at the given times.
    std::vector<D3DCOLOR> Draw(VX_ParticleGenerator& g, std::initializer_list<float> times = {0.0f},
                               const std::function<void(VX_ParticlesObj&)>& adjust = {}) {
        ObjectList objects;
        auto* object = static_cast<VX_ParticlesObj*>(g.CreateRenderObject());
        objects.push_back(VX_SafePtr<KVI_RenderObj>(object));
        if (adjust) adjust(*object);
        for (float t : times) object->Update(t);
        DrawFrame(objects);
        return BackBuffer();
    }

    // Batch b's vertices as the device holds them.
    static std::vector<DX_V::PCT> Vertices(VX_ParticlesObj& object, std::size_t b = 0) {
        std::vector<DX_V::PCT> out;
        if (object.QuadCount(b) == 0) return out;
        VertexBufferHolder& vb = object.Batch(b).vertices;
        auto* v = vb.LockAs<DX_V::PCT>();
        EXPECT_TRUE(v);
        if (v) out.assign(v, v + 4 * object.QuadCount(b));
        vb.Unlock();
        return out;
    }
};

}  // namespace generators_test
