// Shared pieces of the shader-effect tests: an effect that records every value set on it, a
// renderer of a given picture size that records its draws, and the archive sections that
// every effect record ends with (the scene writer's).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "layers/VX_FX_Constructor.h"
#include "platform/com/com.h"
#include "player/LayerQuad.h"
#include "player/TexturedGrid.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_ABRender.h"
#include "tests/scene/RecordingStream.h"
#include "tests/support/PixelFixture.h"
#include "tests/support/fade_line.h"
#include "tools/ArchiveWriter.h"
#include "tools/scene_objects/layers.h"

namespace fx_test {

using tools::ArchiveWriter;

// Records the last value of every parameter by name (floats as written, with their count),
// the textures, the technique and how often Begin ran.
class RecordingEffect final : public platform::com::ComObject<ID3DXEffect> {
public:
    HRESULT SetTechnique(D3DXHANDLE name) override {
        technique = name;
        techniques.push_back(name);
        return D3D_OK;
    }
    D3DXHANDLE GetCurrentTechnique() override { return technique.c_str(); }
    HRESULT SetFloat(D3DXHANDLE name, FLOAT f) override {
        floats[name] = {f};
        return D3D_OK;
    }
    HRESULT SetFloatArray(D3DXHANDLE name, const FLOAT* p, UINT n) override {
        floats[name].assign(p, p + n);
        return D3D_OK;
    }
    HRESULT SetVector(D3DXHANDLE name, const D3DXVECTOR4* v) override {
        return SetFloatArray(name, &v->x, 4);
    }
    HRESULT SetMatrix(D3DXHANDLE name, const D3DXMATRIX* m) override {
        return SetFloatArray(name, &m->_11, 16);
    }
    HRESULT SetTexture(D3DXHANDLE name, IDirect3DBaseTexture9* t) override {
        textures[name] = t;
        return D3D_OK;
    }
    HRESULT Begin(UINT* passes, DWORD) override {
        *passes = 0;
        ++begins;
        return D3D_OK;
    }
    HRESULT BeginPass(UINT) override { return D3D_OK; }
    HRESULT EndPass() override { return D3D_OK; }
    HRESULT End() override { return D3D_OK; }
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

    const std::vector<float>& Floats(const std::string& name) {
        EXPECT_TRUE(floats.count(name)) << name << " was not set";
        return floats[name];
    }
    bool Has(const std::string& name) const { return floats.count(name) != 0; }

    std::map<std::string, std::vector<float>> floats;
    std::map<std::string, IDirect3DBaseTexture9*> textures;
    std::string technique;
    std::vector<std::string> techniques;
    int begins = 0;
};

// A renderer of a w x h picture that draws nothing and counts its draws and swaps.
class RecordingRenderer final : public VX_ABRender {
public:
    RecordingRenderer(unsigned int w, unsigned int h) : w(w), h(h) {}

    void PushView(unsigned int, unsigned int, int) override {}
    void PopView() override {}
    void DrawIndexedFx(TexturedGrid&, ComHolder<ID3DXEffect>*) override { ++gridDraws; }
    void DrawFx(LayerQuad& mesh, ComHolder<ID3DXEffect>*) override {
        EXPECT_EQ(&mesh, &quad);
        ++quadDraws;
    }
    void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*, unsigned int,
                           unsigned int) override {}
    void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*) override {}
    void DrawParts(MeshPart&) override {}
    void DrawMeshObject(SpriteArrayDrawSource&) override {}
    void DrawTwoSided(MeshPart&) override {}
    void DrawTexturedMesh(TexturedGridObject&, int) override {}
    void SwapTarget(int& depth, bool keep) override {
        --depth;
        swaps.push_back(keep);
    }
    void DrawTechnique(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*, D3DXHANDLE,
                       unsigned int) override {}
    bool ProvidesTargetTexture() override { return true; }
    ComHolder<IDirect3DTexture9>& GetTargetTexture() override { return target; }
    LayerQuad& GetScreenQuad() override { return quad; }
    unsigned int GetWidth() override { return w; }
    unsigned int GetHeight() override { return h; }

    unsigned int w, h;
    LayerQuad quad;
    ComHolder<IDirect3DTexture9> target;
    int quadDraws = 0;
    int gridDraws = 0;
    std::vector<bool> swaps;
};

// A recording effect held by the effect object under test (one reference each).
template <class Fx>
RecordingEffect* Record(Fx& fx) {
    auto* recording = new RecordingEffect();
    fx.effect.Attach(recording);
    return recording;
}

// The pixel tests of the effects: the offscreen fixture with an effect's render object built as
// a slide builds it, and the slide's frame drawn with a list of them.
class EffectPixels : public test_support::PixelFixture {
protected:
    using ObjectList = test_support::ObjectList;
    template <class Fx>
    Fx& AddEffect(ObjectList& list, Fx& made) {
        KVI_RenderObj* object = made.CreateRenderObject();
        list.push_back(VX_SafePtr<KVI_RenderObj>(object));
        auto* brush = static_cast<VX_BrushObj*>(object);
        EXPECT_TRUE(brush->Effect()->effect) << "the effect file did not load";
        return static_cast<Fx&>(*brush->Effect());
    }
    std::vector<D3DCOLOR> Frame(ObjectList& list, float t = 0.1f) {
        for (auto& o : list) o->Update(t);
        DrawFrame(list);
        EXPECT_FALSE(layer->IsOffscreen()) << "the frame was left off-screen";
        return BackBuffer();
    }
    std::vector<D3DCOLOR> Plain() {
        ObjectList none;
        return Frame(none);
    }
};

using test_support::FadeLine;

// The effect's time line held at fade f.
template <class Fx>
void SetFade(Fx& fx, float f) {
    fx.timing.SetTimeLine(new FadeLine(f));
}

// The values, one by one, within the tolerance of the expected ones.
inline void Near(const std::vector<float>& actual, std::initializer_list<float> expected,
                 float tolerance, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    std::size_t i = 0;
    for (float e : expected) {
        EXPECT_NEAR(actual[i], e, tolerance) << what << "[" << i << "]";
        ++i;
    }
}

// The archive sections every effect record ends with.
using tools::scene_objects::FxFields;
using tools::scene_objects::FxSection;
inline ArchiveWriter& SceneSection(ArchiveWriter& w) {
    return tools::scene_objects::ObjectSection(w);
}

// The effect stored and read back into `read`, which must take the whole record (the
// scene-object section, which the player never writes, is added here).
template <class Fx>
void RoundTrip(const Fx& original, Fx& read) {
    scene_test::Recording out;
    original.Store(out.archive);
    SceneSection(out.writer);
    scene_test::Reading in(out.Bytes());
    const int version = in->ReadSectionHeader();
    ASSERT_TRUE(read.Load(*in, version));
    EXPECT_EQ(in->Remaining(), 0u);
}

}  // namespace fx_test
