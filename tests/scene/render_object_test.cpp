/*
 * Tests scene objects from the stored record to the running render object. A constructor is read
 * by version; CreateRenderObject then makes a render object from a copy of it and files that
 * object by GUID under the current document. Advance drives the object's time line and local time,
 * and Render draws it. Dependent time lines find their master by GUID, so the master must exist
 * while they follow it. The current document is global state, and the test that changes it sets it
 * back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "RecordingStream.h"
#include "scene/DocumentContext.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_RenderObj.h"
#include "tests/support/stub_render.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

using tools::ArchiveWriter;

namespace {

class TestObj;

// A scene object of its own: one field, then the scene-object section.
class TestConstructor : public VX_ABObj_Constructor {
public:
    bool Load(VX_IOF_Archive& archive, int version) {
        // The own field was written first, so it must be read before the section header. That
        // header's version goes to the base class and is independent of this class's version.
        extra = archive.ReadLong();
        return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
    }
    KVI_RenderObj* CreateRenderObject() override;
    void Restart() override { ++restarts; }
    int extra = 0;
    int restarts = 0;
};

class TestObj : public VX_ABObj {
public:
    explicit TestObj(TestConstructor* copy) : VX_ABObj(copy) {}
    void Update(float localTime) override { lastUpdate = localTime; }
    bool NeedsScreenCopy() override { return readsBackground; }
    void Draw(VX_ABRender*) override { ++draws; }
    float lastUpdate = -1;
    bool readsBackground = false;
    int draws = 0;
};

// The render object works on its own copy of the scene object, so its restart count is read
// through Constructor() and does not show in the original.
KVI_RenderObj* TestConstructor::CreateRenderObject() {
    return new TestObj(new TestConstructor(*this));
}

IOF_Virtual_ReaderT<TestConstructor> reader(u"VX_TestConstructor");

// A time line with a fixed fade.
class FixedFade : public KVI_Timing {
public:
    explicit FixedFade(float f) { fade = f; }
    void Reset() override {
        KVI_Timing::Reset();
        ++resets;
    }
    int resets = 0;
};

// A time line whose state and fade the test sets.
class ScriptedLine : public KVI_Timing {
public:
    void Set(int s, float f) {
        state = s;
        fade = f;
    }
};

// Counts target swaps; the drawing operations are not reached by these tests.
struct Layer : test_support::StubRender {
    void SwapTarget(int& depth, bool keep) override {
        --depth;
        ++swaps;
    }
    bool ProvidesTargetTexture() override { return true; }
    LayerQuad& GetScreenQuad() override { std::abort(); }
    unsigned GetWidth() override { return 640; }
    unsigned GetHeight() override { return 480; }
    int swaps = 0;
};

GUID Guid(const char16_t* text) {
    GUID g;
    CLSIDFromString(text, &g);
    return g;
}

const char16_t* const KnownGuid = u"{00B83C30-D55C-4A21-871C-08A57011AB07}";

// The object of KnownGuid made as a slide makes it, on a time line the test scripts (hidden
// at first).
struct ScriptedMaster {
    ScriptedMaster() {
        // The id has to be set before the object is created, since creation files the object under
        // it.
        scene.id = Guid(KnownGuid);
        object.reset(scene.CreateRenderObject());
        line->Set(TimeLineHidden, 0.0f);
        object->GetTiming()->SetTimeLine(line);
    }
    TestConstructor scene;
    std::unique_ptr<KVI_RenderObj> object;
    // A plain pointer, since the constructor hands the line to the object's timing; it must not be
    // used once the object is gone.
    ScriptedLine* line = new ScriptedLine;
};

// A time line following the object of KnownGuid (in the follow mode given, or the default),
// held by `timing` and started.
KVI_DependedTimeLine* Following(KVI_SmartTiming& timing, int mode = 0) {
    auto* line = new KVI_DependedTimeLine;
    line->masterGuid.SetValue(Guid(KnownGuid));
    if (mode) line->followMode.SetValue(mode);
    timing.SetTimeLine(line);
    line->Start();
    return line;
}

// Writes the part that versions 1 to 4 share, header and name; the caller appends what its version
// adds. The writer is returned so that calls can be chained.
ArchiveWriter& SceneSection(ArchiveWriter& w, std::int32_t version) {
    return w.Header("VX_ABObj_Constructor", version).WString(u"object name");
}

// Also checks that nothing is left over, so a version that reads too few fields fails here.
// Returns null when no object was read.
std::unique_ptr<TestConstructor> ReadOne(const ArchiveWriter& w) {
    Reading r(w);
    std::unique_ptr<VX_IOF_Item> item(r->ReadObject());
    EXPECT_EQ(r->Remaining(), 0u) << r->Error();
    return std::unique_ptr<TestConstructor>(dynamic_cast<TestConstructor*>(item.release()));
}

}  // namespace

TEST(SceneObject, ReadsItsSectionByVersion) {
    ArchiveWriter v4;
    v4.Header("VX_TestConstructor", 1).Long(7);
    SceneSection(v4, 4).UInt(100).Header("KVI_RenderObjData", 1).WString(KnownGuid);
    v4.Header("KVI_SmartTiming", 1)
        .Long(0)
        .Long(0)
        .Long(0)
        .Header("KVI_ContinuesTimeLine", 1)
        .Header("KVI_Timing", 1);
    auto a = ReadOne(v4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->extra, 7);
    EXPECT_EQ(a->name, u"object name");
    EXPECT_EQ(a->valueParam.value, 100u);
    EXPECT_EQ(a->id, Guid(KnownGuid));

    ArchiveWriter v1;
    v1.Header("VX_TestConstructor", 1).Long(1);
    // Version 1 ends after the name, so the GUID stays null and the time line is the default one.
    SceneSection(v1, 1);
    auto b = ReadOne(v1);
    ASSERT_TRUE(b);
    EXPECT_TRUE(IsNullGuid(b->id));
    EXPECT_NE(dynamic_cast<KVI_ContinuesTimeLine*>(b->timing.Current()), nullptr);

    // Version 2: the legacy record with mode 1 becomes a random time line.
    ArchiveWriter v2;
    v2.Header("VX_TestConstructor", 1).Long(2);
    SceneSection(v2, 2).Header("VX_TimeLineControl", 2).Long(1).Long(2);
    // Times are in hundredths of a second: 50 and 150 give a hidden range of 0.5 to 1.5 s, and the
    // fade-in of 30 gives 0.3 s. The 0 is the number of intervals and 1000 the period.
    v2.UInt(50).UInt(150).UInt(100).UInt(100).UInt(30).UInt(40).Int(0).UInt(1000);
    auto c = ReadOne(v2);
    ASSERT_TRUE(c);
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(c->timing.Current());
    ASSERT_TRUE(random);
    EXPECT_FLOAT_EQ(random->hiddenRange.low.value * 0.01f, 0.5f);
    EXPECT_FLOAT_EQ(random->hiddenRange.high.value * 0.01f, 1.5f);
    EXPECT_EQ(random->shownRange.low.value, 100u);
    EXPECT_FLOAT_EQ(random->fadeInTime.Derived(), 0.3f);
    EXPECT_EQ(c->timing.Mode(), TimingRandom);
    EXPECT_EQ(c->timing.clockMode.value, 2);
    EXPECT_EQ(c->valueParam.value, 100u) << "version 2 stores no value";

    // Version 3: value, then a legacy manual record (version 1 of the record has no period).
    ArchiveWriter v3;
    v3.Header("VX_TestConstructor", 1).Long(3);
    SceneSection(v3, 3).UInt(35).Header("VX_TimeLineControl", 1).Long(2).Long(0);
    // After the six times comes an interval count of 1 and that interval's four floats.
    v3.UInt(100)
        .UInt(100)
        .UInt(100)
        .UInt(100)
        .UInt(50)
        .UInt(50)
        .Int(1)
        .Float(1)
        .Float(2)
        .Float(1.5f)
        .Float(1.5f);
    auto d = ReadOne(v3);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->valueParam.value, 35u);
    auto* manual = dynamic_cast<KVI_ManualTimeLine*>(d->timing.Current());
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->intervals.Size(), 1u);
    EXPECT_TRUE(IsNullGuid(d->id));

    // An unknown legacy mode keeps the continuous time line.
    ArchiveWriter odd;
    odd.Header("VX_TestConstructor", 1).Long(0);
    SceneSection(odd, 2).Header("VX_TimeLineControl", 1).Long(3).Long(0);
    odd.UInt(0).UInt(0).UInt(0).UInt(0).UInt(0).UInt(0).Int(0);
    auto e = ReadOne(odd);
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<KVI_ContinuesTimeLine*>(e->timing.Current()), nullptr);
}

TEST(RenderObject, GuidsAreKeptOrRenewedAndFiledPerDocument) {
    TestConstructor scene;
    scene.id = Guid(KnownGuid);
    std::unique_ptr<KVI_RenderObj> first(scene.CreateRenderObject());
    EXPECT_EQ(first->Data()->id, Guid(KnownGuid)) << "kept with the keep-GUID flag";
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), first.get());

    TestConstructor unnamed;
    std::unique_ptr<KVI_RenderObj> a(unnamed.CreateRenderObject());
    EXPECT_FALSE(IsNullGuid(a->Data()->id)) << "a null GUID is replaced";
    // The id set below is not null, so a new GUID on b can only come from the cleared flag.
    unnamed.keepGuid = false;
    unnamed.id = a->Data()->id;
    std::unique_ptr<KVI_RenderObj> b(unnamed.CreateRenderObject());
    EXPECT_NE(b->Data()->id, a->Data()->id)
        << "without the flag every render object gets a new one";

    // A second monitor's copy of the document files the same GUID without disturbing the first.
    auto* secondDocument = reinterpret_cast<KVI_DocResManager*>(0x1000);
    SetCurrentDocument(secondDocument);
    std::unique_ptr<KVI_RenderObj> other(scene.CreateRenderObject());
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), other.get());
    other.reset();
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), nullptr);
    SetCurrentDocument(nullptr);
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), first.get()) << "the first document's entry stays";

    // A later object with the same GUID takes the entry; destroying the first still removes it.
    std::unique_ptr<KVI_RenderObj> replacement(scene.CreateRenderObject());
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), replacement.get());
    first.reset();
    EXPECT_EQ(FindRenderObject(Guid(KnownGuid)), nullptr);
}

TEST(RenderObject, AdvancesWithTheSlideClock) {
    TestConstructor scene;
    std::unique_ptr<TestObj> obj(static_cast<TestObj*>(scene.CreateRenderObject()));
    auto* line = new FixedFade(0.5f);
    obj->GetTiming()->SetTimeLine(line);
    obj->Advance(1.0f);
    EXPECT_FLOAT_EQ(obj->lastUpdate, 1.0f);
    obj->GetTiming()->clockMode.SetValue(2);
    // 1.0 + 0.04 * 0.5 = 1.02: from here on the local time is a running sum and no longer equals
    // the slide time.
    obj->Advance(1.04f);
    EXPECT_FLOAT_EQ(obj->lastUpdate, 1.02f) << "fade-weighted: 0.04 s at fade 0.5";
    obj->GetTiming()->flags |= KVI_SmartTiming::KeepLocalTimeFlag;
    obj->Advance(1.08f);
    EXPECT_FLOAT_EQ(obj->lastUpdate, 1.06f) << "the flag keeps the local time from the fade";
    obj->Advance(0.0f);
    // The step is 0.0 - 1.08, so the result is about -0.02. That close to zero, the rounding error
    // left by values near 1 can be larger than EXPECT_FLOAT_EQ allows.
    EXPECT_NEAR(obj->lastUpdate, 1.06f - 1.08f, 1e-6f) << "a slide restart takes the time back";

    obj->Restart();
    // A total of one also shows that neither attaching the line nor the jump back to 0.0 resets
    // it.
    EXPECT_EQ(line->resets, 1);
    EXPECT_EQ(static_cast<TestConstructor*>(obj->Constructor())->restarts, 1);

    Layer layer;
    int depth = 2;
    obj->Render(&layer, depth);
    EXPECT_EQ(layer.swaps, 0);
    // Only an object that reads the background makes Render swap the target, which takes depth
    // from 2 to 1; both calls draw.
    obj->readsBackground = true;
    obj->Render(&layer, depth);
    EXPECT_EQ(layer.swaps, 1);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(obj->draws, 2);
}

TEST(RenderObject, DependedTimeLinesFollowTheirMasterAndSurviveLoops) {
    TestConstructor masterScene;
    masterScene.id = Guid(KnownGuid);
    std::unique_ptr<KVI_RenderObj> master(masterScene.CreateRenderObject());
    master->GetTiming()->SetTimeLine(new FixedFade(0.25f));

    KVI_SmartTiming timing;
    KVI_DependedTimeLine* follower = Following(timing);
    // With no mode set, the follower gives its master's fade as it is.
    EXPECT_FLOAT_EQ(follower->GetFade(), 0.25f);

    // A master that is itself, and two that name each other, end with a defined answer.
    master->GetTiming()->SetTimeLine(new KVI_DependedTimeLine);
    auto* self = static_cast<KVI_DependedTimeLine*>(master->GetTiming()->Current());
    // The master's own time line now follows the master, so asking it for a fade leads back to
    // itself. The follower reaches the same loop through the master.
    self->masterGuid.SetValue(Guid(KnownGuid));
    self->Start();
    follower->Start();
    EXPECT_EQ(self->GetFade(), 0.0f);
    EXPECT_EQ(self->GetState(), TimeLineHidden);
    EXPECT_EQ(follower->GetFade(), 0.0f);
    self->followMode.SetValue(1);
    self->Advance(1.0f);
    EXPECT_EQ(self->GetState(), TimeLineHidden);

    // Follow mode 1 arms when the master leaves the hidden state, once per window.
    master->GetTiming()->SetTimeLine(new FixedFade(1.0f));  // shown
    TestConstructor hiddenScene;
    std::unique_ptr<KVI_RenderObj> hidden(hiddenScene.CreateRenderObject());
    KVI_SmartTiming windowTiming;
    KVI_DependedTimeLine* windowed = Following(windowTiming, 1);
    windowed->Advance(1.0f);  // the master is shown and was taken as hidden: arm
    EXPECT_EQ(windowed->GetState(), TimeLineHidden) << "the window starts with no delay at 1.0";
    // The window runs from 1.0 to 3.0: fade-in to 1.5, shown to 2.5, fade-out to 3.0. At 1.25 half
    // of the fade-in has passed, hence 0.5.
    windowed->Advance(1.25f);
    EXPECT_EQ(windowed->GetState(), TimeLineFadingIn);
    EXPECT_NEAR(windowed->GetFade(), 0.5f, 1e-5f);
    windowed->Advance(2.0f);
    EXPECT_EQ(windowed->GetState(), TimeLineShown);
    windowed->Advance(2.75f);
    EXPECT_EQ(windowed->GetState(), TimeLineFadingOut);
    windowed->Advance(3.5f);
    EXPECT_EQ(windowed->GetState(), TimeLineHidden);
    windowed->Advance(3.6f);
    EXPECT_EQ(windowed->GetState(), TimeLineHidden)
        << "not armed again while the master stays shown";
}

TEST(RenderObject, DependedWindowFadesAndArmsAgainAfterItEnds) {
    ScriptedMaster master;
    ScriptedLine* masterLine = master.line;

    KVI_SmartTiming timing;
    KVI_DependedTimeLine* windowed = Following(timing, 1);

    // Fade-in 0.5 s, shown 1.0 s, fade-out 0.5 s, no delay: a window from t0 to t0 + 2.
    struct Expect {
        float at;
        int state;
        float fade;
    };
    // Both starts and the offsets are multiples of 1/8, which floats hold exactly, so sums like t0
    // + 0.375 add no rounding error. The second pass shows that a new window can open after one
    // has ended.
    for (float t0 : {1.0f, 5.0f}) {
        // The follower has to see the hidden master first: arming needs the change from hidden to
        // not hidden, which the call at t0 then finds.
        windowed->Advance(t0 - 0.5f);
        masterLine->Set(TimeLineFadingIn, 0.1f);  // the master leaves the hidden state
        windowed->Advance(t0);
        // Fades come from the window's own times and not from the master's 0.1: 0.125 / 0.5 = 0.25
        // on the way in, (2 - 1.625) / 0.5 = 0.75 on the way out.
        const Expect script[] = {
            {t0 + 0.125f, TimeLineFadingIn, 0.25f},  {t0 + 0.375f, TimeLineFadingIn, 0.75f},
            {t0 + 1.0f, TimeLineShown, 1.0f},        {t0 + 1.625f, TimeLineFadingOut, 0.75f},
            {t0 + 1.875f, TimeLineFadingOut, 0.25f}, {t0 + 2.25f, TimeLineHidden, 0.0f},
        };
        for (const Expect& e : script) {
            windowed->Advance(e.at);
            EXPECT_EQ(windowed->GetState(), e.state) << "window from " << t0 << " at " << e.at;
            EXPECT_NEAR(windowed->GetFade(), e.fade, 1e-5f)
                << "window from " << t0 << " at " << e.at;
        }
        // The master hides again; the next appearance opens the next window.
        masterLine->Set(TimeLineHidden, 0.0f);
        windowed->Advance(t0 + 2.5f);
    }
}

TEST(RenderObject, DependedLineWhoseMasterIsGoneIsHidden) {
    for (int mode : {0, 1}) {
        auto* follower = new KVI_DependedTimeLine;
        follower->masterGuid.SetValue(Guid(KnownGuid));
        follower->followMode.SetValue(mode);
        KVI_SmartTiming timing;
        timing.SetTimeLine(follower);
        {
            ScriptedMaster master;
            ScriptedLine* masterLine = master.line;
            follower->Start();
            follower->Advance(1.0f);
            masterLine->Set(TimeLineShown, 0.75f);
            follower->Advance(1.1f);
            // In mode 1 the call at 1.1 only arms the window and still reports hidden; at 1.3 the
            // fade-in has reached 0.2 / 0.5 = 0.4. Mode 0 takes over the master's 0.75.
            follower->Advance(1.3f);
            EXPECT_NE(follower->GetState(), TimeLineHidden) << "mode " << mode << " follows";
            EXPECT_GT(follower->GetFade(), 0.0f) << "mode " << mode;
        }
        // The master's render object, its timing and its time line are gone.
        follower->Advance(1.4f);
        // A mode 1 window begun at 1.1 would still be fading in at 1.4, so the zero comes from the
        // missing master and not from the window's end.
        EXPECT_EQ(follower->GetFade(), 0.0f) << "mode " << mode;
        EXPECT_EQ(follower->GetState(), TimeLineHidden) << "mode " << mode;
    }
}
