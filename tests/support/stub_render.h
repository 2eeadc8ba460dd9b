// The layer's interface with nothing behind it, for the tests that watch what an object asks of
// the layer. Views push and pop to no effect; every drawing operation and the target texture a
// test does not take over go to Unlisted, which does nothing unless the test makes it fail; no
// target texture is provided and the picture is 0 x 0. The screen quad is the test's own.
#pragma once

#include "scene/VX_ABRender.h"

namespace test_support {

class StubRender : public VX_ABRender {
public:
    void PushView(unsigned int, unsigned int, int) override {}
    void PopView() override {}
    void DrawIndexedFx(TexturedGrid&, ComHolder<ID3DXEffect>*) override { Unlisted(); }
    void DrawFx(LayerQuad&, ComHolder<ID3DXEffect>*) override { Unlisted(); }
    void DrawSpriteRangeFx(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*, unsigned int,
                           unsigned int) override {
        Unlisted();
    }
    void DrawColoredIndexedFx(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*) override {
        Unlisted();
    }
    void DrawParts(MeshPart&) override { Unlisted(); }
    void DrawMeshObject(SpriteArrayDrawSource&) override { Unlisted(); }
    void DrawTwoSided(MeshPart&) override { Unlisted(); }
    void DrawTexturedMesh(TexturedGridObject&, int) override { Unlisted(); }
    void SwapTarget(int&, bool) override { Unlisted(); }
    void DrawTechnique(VX_IndexedMesh<DX_V::PCT>&, ComHolder<ID3DXEffect>*, D3DXHANDLE,
                       unsigned int) override {
        Unlisted();
    }
    bool ProvidesTargetTexture() override { return false; }
    ComHolder<IDirect3DTexture9>& GetTargetTexture() override {
        Unlisted();
        return target;
    }
    unsigned int GetWidth() override { return 0; }
    unsigned int GetHeight() override { return 0; }

protected:
    ~StubRender() = default;
    // An operation the test did not take over.
    virtual void Unlisted() {}

    ComHolder<IDirect3DTexture9> target;
};

}  // namespace test_support
