// Shared set-up of the sprite tests: an offscreen device made current with a view state and a
// document of a given scene size, a sprite system read from the archive bytes the scene
// writer makes, and its render object.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/win32/crt_random.h"
#include "player/CurrentDevice.h"
#include "player/SceneTransform.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/DocumentContext.h"
#include "scene/KVI_Timing.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/SpriteArrayRenderObj.h"
#include "sprites/VX_FlowConstructor.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tools/scene_objects/sprites.h"

namespace sprite_test {

using platform::com::Ref;
using tools::ArchiveWriter;
using tools::sprites::FlowFields;
using tools::sprites::SideFields;
using tools::sprites::SpriteFields;

// A time line standing in a given state at a given fade, which the test may set again.
class FixedLine : public KVI_Timing {
public:
    FixedLine(int s, float f) { Set(s, f); }
    void Set(int s, float f) {
        state = s;
        fade = f;
    }
};

// A time line standing at a fixed fade.
class FixedFade : public KVI_Timing {
public:
    explicit FixedFade(float f) { fade = f; }
};

// The object the bytes describe, through the scene-object registry; null when unreadable.
template <class T>
std::unique_ptr<T> ReadAs(const ArchiveWriter& w) {
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    if (!item) return nullptr;
    EXPECT_EQ(archive->Remaining(), 0u);
    T* typed = dynamic_cast<T*>(item.get());
    if (typed) item.release();
    return std::unique_ptr<T>(typed);
}

inline std::unique_ptr<VX_FlowConstructor> ReadFlow(const FlowFields& f) {
    ArchiveWriter w;
    tools::sprites::WriteFlow(w, f);
    return ReadAs<VX_FlowConstructor>(w);
}

// A document of the scene size made current, with a device when the test draws or fills
// vertex buffers.
class SpriteTest : public ::testing::Test {
protected:
    static constexpr int SceneW = 800;
    static constexpr int SceneH = 600;

    void SetUp() override {
        document.docView.sceneWidth = SceneW;
        document.docView.sceneHeight = SceneH;
        SetCurrentDocument(&document);
        platform::SeedRand(1);
    }
    void TearDown() override {
        SetCurrentDocument(nullptr);
        SetCurrentViewState(nullptr);
        MakeDeviceCurrent(nullptr);
    }

    void MakeDevice(UINT w = 64, UINT h = 48) {
        d3d = Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        device = d3d9_test::MakeDevice(d3d.get(), w, h);
        ASSERT_TRUE(device);
        MakeDeviceCurrent(device.get());
        view.sceneTransform = &sceneTransform;
        SetCurrentViewState(&view);
    }

    // The render object a slide makes of the system.
    std::unique_ptr<SpriteArrayRenderObj> Render(VX_BaseSpriteProp& system) {
        return std::unique_ptr<SpriteArrayRenderObj>(
            static_cast<SpriteArrayRenderObj*>(system.CreateRenderObject()));
    }

    VX_DocResManager document;
    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
    SceneTransform sceneTransform;
    ViewState view;
};

}  // namespace sprite_test
