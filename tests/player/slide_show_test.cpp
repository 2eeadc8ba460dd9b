// The slide show, its slides and the scene loader. The slides' layers record what the show
// asks of them; objects are scene objects of a test class and sound objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/SceneDocument.h"
#include "player/VX_SlideContainer.h"
#include "player/VX_SlideShow_Light.h"
#include "player/VX_Sound_Ctrl.h"
#include "scene/DocumentContext.h"
#include "scene/IOF_Virtual_Reader.h"
#include "tests/player/SoundTestSupport.h"
#include "tests/scene/RecordingStream.h"
#include "tools/ArchiveWriter.h"

using tools::ArchiveWriter;

namespace {

// One log for the whole process, shared by layers and probe objects, so a test can check the order
// of calls across several slides and their objects. The fixture clears it before each test, and
// tests clear it again after building slides, because building records calls too.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// A layer that records the operations the slide and the show call.
class RecordingLayer : public VX_2D_Light {
public:
    // The name is the prefix of every recorded call, as in "a.PopView", which tells several
    // slides' layers apart in the one log.
    explicit RecordingLayer(std::string name = "layer", bool offscreen = false)
        : name(std::move(name)), offscreen(offscreen) {}
    void Record(const std::string& what) { Calls().push_back(name + "." + what); }
    void RestoreDeviceResources() override { Record("Restore"); }
    void SetDefaultStates() override { Record("SetDefaultStates"); }
    void ReleaseDeviceResources() override { Record("ReleaseDevice"); }
    void DrawViewBorders(int) override { Record("DrawViewBorders"); }
    void DrawBackground(int) override { Record("DrawBackground"); }
    // Not written to the log: the tests compare whole call lists, and an entry per tick would
    // swamp them. The last time and the count are kept instead.
    void Update(float t) override {
        lastUpdate = t;
        ++updates;
    }
    // Keeps a copy of the quad, so the test can look at the corners the slide passed after the
    // build is over.
    void ApplyView(const QuadGeometry& q) override {
        Record("ApplyView");
        view = q;
    }
    void SetViewMode(int mode) override { Record("SetViewMode " + std::to_string(mode)); }
    void DrawScreenColored(ScreenQuad*) override { Record("DrawScreenColored"); }
    void RenderObjects(std::vector<VX_SafePtr<KVI_RenderObj>>& objects, int depth) override {
        Record("RenderObjects " + std::to_string(objects.size()) + " " + std::to_string(depth));
    }
    void BeginOffscreen() override { Record("BeginOffscreen"); }
    bool SetCameraRunning(bool on) override {
        Record(on ? "SetCameraRunning true" : "SetCameraRunning false");
        return false;
    }
    // A test sets the flag after the slide is built, since the slide's Draw is what acts on the
    // answer: with true it draws offscreen even when no object reads the background.
    bool WantsOffscreen() override { return offscreen; }
    void PopView() override { Record("PopView"); }

    std::string name;
    bool offscreen;
    float lastUpdate = -1.0f;
    int updates = 0;
    QuadGeometry view;
};

// A scene object whose render object records what the slide does with it.
class ProbeObject;
// The archived half of the probe. It remembers what it read and which document was current at that
// moment; ProbeObject is the half the slide plays.
class ProbeConstructor : public VX_ABObj_Constructor {
public:
    // The fields must be read in the order ProbeObjectRecord writes them: the probe's own number,
    // then the base class's section. The base gets the version from its own nested header, not the
    // probe's version, which is ignored here.
    bool Load(VX_IOF_Archive& archive, int) {
        readUnder = GetCurrentDocument();
        readsBackground = archive.ReadInt() != 0;
        return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
    }
    KVI_RenderObj* CreateRenderObject() override;
    bool readsBackground = false;
    KVI_DocResManager* readUnder = nullptr;  // the current document while it was read
};

// The played half of the probe. Visibility changes and restarts go to the shared log, while update
// times are only kept, as in RecordingLayer.
class ProbeObject : public VX_ABObj {
public:
    explicit ProbeObject(ProbeConstructor* copy) : VX_ABObj(copy) {}
    void Update(float t) override { lastUpdate = t; }
    // The cast holds because the constructor above accepts nothing but a ProbeConstructor. The
    // answer comes from the object's copy, which carries the flag that MakeSlide or the archive
    // set.
    bool NeedsScreenCopy() override {
        return static_cast<ProbeConstructor*>(Constructor())->readsBackground;
    }
    // The base class is called first, so the object's real state changes as well and the log entry
    // is only an addition.
    void SetVisible(bool on) override {
        VX_ABObj::SetVisible(on);
        Calls().push_back(std::string("object.SetVisible ") + (on ? "true" : "false"));
    }
    void Restart() override {
        VX_ABObj::Restart();
        Calls().push_back("object.Restart");
    }
    float lastUpdate = -1.0f;
};

// The render object gets a copy of its own because the slide deletes its scene objects once they
// are built, and NeedsScreenCopy still asks the constructor after that. The definition stands here
// because it needs the complete ProbeObject.
KVI_RenderObj* ProbeConstructor::CreateRenderObject() {
    return new ProbeObject(new ProbeConstructor(*this));
}

// The name must equal the one in the section headers that ProbeObjectRecord and ManualProbeRecord
// write; with it the loader yields ProbeConstructor objects, which the loading test relies on in
// its cast.
IOF_Virtual_ReaderT<ProbeConstructor> probeReader(u"VX_TestProbe");

// A slide with a recording layer and `objects` probe objects, built.
VX_SafePtr<VX_SlideContainer> MakeSlide(const std::string& name, float in, float shown, float out,
                                        int mode = 0, int objects = 0, bool reads = false) {
    // The arguments come as fade-in, display, fade-out, unlike the archive's order of fade-in,
    // fade-out, display. All fields, the layer and the objects are set before the build, which
    // uses them. The build leaves "Restore" and "ApplyView" in the log.
    auto* slide = new VX_SlideContainer;
    slide->fadeIn.SetValue(in);
    slide->display.SetValue(shown);
    slide->fadeOut.SetValue(out);
    slide->mode.SetValue(mode);
    slide->layer = VX_SafePtr<VX_2D_Light>(new RecordingLayer(name));
    for (int i = 0; i < objects; ++i) {
        auto probe = std::make_unique<ProbeConstructor>();
        probe->readsBackground = reads;
        slide->firstScene.push_back(std::move(probe));
    }
    slide->BuildRenderObjects();
    return VX_SafePtr<VX_SlideContainer>(slide);
}

// Only for slides from MakeSlide, whose layer is a RecordingLayer; the cast is unchecked, and a
// slide without a layer would be dereferenced through null.
RecordingLayer& LayerOf(const VX_SafePtr<VX_SlideContainer>& slide) {
    return static_cast<RecordingLayer&>(*slide->layer.Get());
}

// ---- archive fixtures, field by field ----------------------------------------------------

ArchiveWriter& ProbeObjectRecord(ArchiveWriter& w, int reads = 0) {
    // Version 1 of the base section ends after the name. Version 4, in ManualProbeRecord, goes on
    // with a number, the render object data and the timing.
    w.Header("VX_TestProbe", 1).Int(reads);
    return w.Header("VX_ABObj_Constructor", 1).WString(u"probe");
}

// A probe object on a manual time line (whose period the slide sets for old versions).
ArchiveWriter& ManualProbeRecord(ArchiveWriter& w) {
    // The stored period of 300 is what the loading test expects back from a version 6 slide; the
    // older slide versions replace it. The first of the three timing numbers is 2 with this manual
    // time line, where the sound scene further down writes 0 with a continuous one.
    w.Header("VX_TestProbe", 1).Int(0);
    w.Header("VX_ABObj_Constructor", 4).WString(u"manual").UInt(100);
    w.Header("KVI_RenderObjData", 1).WString(u"{00000000-0000-0000-0000-000000000000}");
    w.Header("KVI_SmartTiming", 1).Long(2).Long(0).Long(0);
    w.Header("KVI_ManualTimeLine", 1).UInt(300).Int(0);
    return w.Header("KVI_Timing", 1);
}

// The layer's section has no fields here, so a slide's object count comes directly after this
// header.
ArchiveWriter& LayerRecord(ArchiveWriter& w) { return w.Header("VX_2D_Light", 1); }

// The float times and the whole-second times have the same defaults, so a case sets only what it
// is about and expects 1, 1 and 10 for the rest whatever its version.
struct SlideFields {
    std::int32_t version = 6;
    std::int32_t mode = 0;
    float in = 1.0f, out = 1.0f, shown = 10.0f;    // versions 5 and 6
    std::uint32_t inS = 1, outS = 1, shownS = 10;  // whole seconds, versions up to 4
    std::uint32_t duration = 1000;                 // versions 3 to 5
    int firstObjects = 1;
    int secondObjects = 0;
    bool manualObjects = false;
};

// Writes a slide in the layout of the version asked for. A field written for the wrong version
// would shift all that follows, and the load would fail or read other values.
ArchiveWriter& SlideRecord(ArchiveWriter& w, const SlideFields& s) {
    w.Header("VX_SlideContainer", s.version);
    // Versions up to 4 have no mode, and the loading test expects 0 for them. In both layouts the
    // display time comes last, after the two fades.
    if (s.version >= 5)
        w.Int(s.mode).Float(s.in).Float(s.out).Float(s.shown);
    else
        w.UInt(s.inS).UInt(s.outS).UInt(s.shownS);
    w.Int(0).WString(u"Slide 0");
    // Versions 1 and 2 do not have this field yet and version 6 has it no longer.
    if (s.version >= 3 && s.version <= 5) w.UInt(s.duration);
    LayerRecord(w);
    w.Int(s.firstObjects);
    for (int i = 0; i < s.firstObjects; ++i) {
        if (s.manualObjects)
            ManualProbeRecord(w);
        else
            ProbeObjectRecord(w);
    }
    // A version 1 slide ends with its first list of objects; the loaded slide then has an empty
    // second one.
    if (s.version >= 2) {
        w.Int(s.secondObjects);
        for (int i = 0; i < s.secondObjects; ++i) ProbeObjectRecord(w);
    }
    return w;
}

// Version 4 has five tables, each written here as a count of zero. Versions 1, 2 and 3 have two,
// three and four, as the test of the manager's versions writes them.
ArchiveWriter& ManagerRecord(ArchiveWriter& w) {
    return w.Header("VX_DocResManager", 4).Int(0).Int(0).Int(0).Int(0).Int(0);
}

// A whole scene archive: header, root of the given version, slides, no tracks, manager.
ArchiveWriter Scene(const std::vector<SlideFields>& slides, std::int32_t showVersion = 2,
                    std::int32_t value = 7) {
    // Puts a loadable archive together in the order the loader reads it. The zero after the slides
    // is an empty playlist, and the value follows only from show version 2 on.
    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", showVersion).Int(std::int32_t(slides.size()));
    for (const SlideFields& s : slides) SlideRecord(w, s);
    w.Int(0);
    if (showVersion > 1) w.Long(value);
    ManagerRecord(w);
    // These two numbers take 8 bytes. The test of cut archives subtracts them to find the
    // manager's end, so a change here needs one there.
    w.Int(1).Int(0);  // what the built-in archive carries after the manager
    return w;
}

HRESULT Load(const ArchiveWriter& w, std::unique_ptr<SceneDocument>& out) {
    return LoadSceneDocument(w.Data().data(), w.Size(), out);
}

// The log and the current document are global and outlive a test. TearDown clears the current
// document because a test may leave it pointing at a document that was destroyed with the test's
// locals, or at a made-up address.
class SlideShow : public testing::Test {
protected:
    void SetUp() override { Calls().clear(); }
    void TearDown() override { SetCurrentDocument(nullptr); }
};

}  // namespace

// ---- loading -----------------------------------------------------------------------------

TEST_F(SlideShow, SlidesOfEveryVersionLoad) {
    struct Case {
        SlideFields fields;
        int mode;
        float in, out, shown;
        std::size_t second;
        unsigned period;  // the manual time line's period raw after loading
    };
    // Builds the fields of one case. The objects are always on a manual time line, because its
    // period is how the test sees what became of the slide's duration.
    auto fields = [](std::int32_t v, auto change) {
        SlideFields f;
        f.version = v;
        f.manualObjects = true;
        change(f);
        return f;
    };
    // The last number shows how each version's duration reaches the period. Version 6 leaves the
    // object's own 300; versions 5 and 4 put in their duration as it is, 777 and 50; version 3
    // puts in a hundred times its own, so 7 gives 700; versions 2 and 1 store none and give 1000.
    const Case cases[] = {
        {fields(6,
                [](SlideFields& f) {
                    f.mode = 1;
                    f.in = 0.5f;
                    f.secondObjects = 2;
                }),
         1, 0.5f, 1.0f, 10.0f, 2, 300},
        {fields(5, [](SlideFields& f) { f.duration = 777; }), 0, 1.0f, 1.0f, 10.0f, 0, 777},
        {fields(4,
                [](SlideFields& f) {
                    // Three different whole seconds, so that a mix-up of fade-out and display time
                    // would show: 2, 3 and 20 must come back as 2.0, 3.0 and 20.0 in the same
                    // fields.
                    f.inS = 2;
                    f.outS = 3;
                    f.shownS = 20;
                    f.duration = 50;
                }),
         0, 2.0f, 3.0f, 20.0f, 0, 50},
        {fields(3, [](SlideFields& f) { f.duration = 7; }), 0, 1.0f, 1.0f, 10.0f, 0, 700},
        {fields(2, [](SlideFields& f) { f.secondObjects = 1; }), 0, 1.0f, 1.0f, 10.0f, 1, 1000},
        {fields(1, [](SlideFields&) {}), 0, 1.0f, 1.0f, 10.0f, 0, 1000},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SceneDocument> doc;
        ASSERT_EQ(Load(Scene({c.fields}), doc), S_OK) << "version " << c.fields.version;
        ASSERT_EQ(doc->root->slides.size(), 1u);
        VX_SlideContainer& slide = *doc->root->slides[0];
        const int v = c.fields.version;
        EXPECT_EQ(slide.mode.value, c.mode) << v;
        EXPECT_FLOAT_EQ(slide.fadeIn.value, c.in) << v;
        EXPECT_FLOAT_EQ(slide.fadeOut.value, c.out) << v;
        EXPECT_FLOAT_EQ(slide.display.value, c.shown) << v;
        EXPECT_EQ(slide.name.value, u"Slide 0") << v;
        ASSERT_NE(slide.layer.Get(), nullptr) << v;
        ASSERT_EQ(slide.firstScene.size(), 1u) << v;
        EXPECT_EQ(slide.secondScene.size(), c.second) << v;
        // The checked cast gives null when the load chose another kind of time line, and the test
        // stops there instead of reading a wrong object.
        auto* manual =
            dynamic_cast<KVI_ManualTimeLine*>(slide.firstScene.front()->timing.Current());
        ASSERT_TRUE(manual) << v;
        EXPECT_EQ(manual->period.value, c.period) << "version " << v;
        EXPECT_EQ(GetCurrentDocument(), doc->resources.get()) << "the new document is current";
        EXPECT_EQ(static_cast<ProbeConstructor*>(slide.firstScene.front().get())->readUnder,
                  doc->resources.get())
            << "objects are read with their own document current";
    }
}

TEST_F(SlideShow, ShowVersionsAndTheirValue) {
    std::unique_ptr<SceneDocument> v1, v2, empty;
    // A version 1 show has no value in the archive: the manager's header follows the playlist
    // directly. A loader that read the value anyway would take it out of that header.
    ASSERT_EQ(Load(Scene({SlideFields{}}, 1), v1), S_OK);
    EXPECT_EQ(v1->root->value.value, 1) << "version 1 keeps the default value";
    ASSERT_EQ(Load(Scene({SlideFields{}, SlideFields{}}, 2, 9), v2), S_OK);
    EXPECT_EQ(v2->root->value.value, 9);
    EXPECT_EQ(v2->root->slides.size(), 2u);
    EXPECT_TRUE(v2->root->playlist.empty());
    ASSERT_EQ(Load(Scene({}), empty), S_OK) << "a show without slides loads";
    EXPECT_TRUE(empty->root->slides.empty());
}

TEST_F(SlideShow, TheManagerReadsItsTablesByItsOwnVersion) {
    // The show and the manager of different versions, the archive ending with the manager's
    // last table: a manager read by the show's version reads too few tables or too many.
    struct Case {
        std::int32_t showVersion, managerVersion;
    };
    // With show 1 and manager 2, reading by the show's version would stop after two tables and the
    // lookup below would find 0 entries instead of 1. With show 2 and manager 1, it would look for
    // a third table past the archive's end and fail.
    for (const Case c : {Case{1, 2}, Case{2, 1}, Case{1, 3}}) {
        SCOPED_TRACE(testing::Message()
                     << "show " << c.showVersion << ", manager " << c.managerVersion);
        ArchiveWriter w;
        w.WString(u"LRX v 5.0.0").UInt(1);
        w.Header("VX_SlideShow_Light", c.showVersion).Int(0).Int(0);
        if (c.showVersion > 1) w.Long(7);
        w.Header("VX_DocResManager", c.managerVersion).Int(0).Int(0);  // images, delays
        // One entry in the third table: the key, name and number 77, then one embedded file. The
        // lookup below uses the same name and number, so it finds exactly this one.
        if (c.managerVersion >= 2)
            w.Int(1)
                .WString(u"common_res.dll")
                .Int64(77)
                .Int(1)
                .EmbeddedFile(77, u"common_res.dll", {1, 2}, u"");
        if (c.managerVersion >= 3) w.Int(0);  // no GUID images
        std::unique_ptr<SceneDocument> doc;
        ASSERT_EQ(Load(w, doc), S_OK);
        const std::size_t others = c.managerVersion >= 2 ? 1 : 0;
        EXPECT_EQ(doc->resources->GetLinkDataList(ResourceKey{u"common_res.dll", 77}).size(),
                  others);
    }
}

TEST_F(SlideShow, HostileArchivesFailWithTheLoadErrorAndKeepNothing) {
    // An address that is only compared, never followed. It stands for the document of a scene
    // already playing, which a failed load must leave current.
    auto* before = reinterpret_cast<KVI_DocResManager*>(0x5000);
    const ArchiveWriter good = Scene({SlideFields{}, SlideFields{}});

    std::vector<std::pair<std::string, ArchiveWriter>> cases;
    // Every cut of the archive before the manager's end.
    const std::size_t end = good.Size() - 8;
    // The first cut, at 0, is an empty archive. The step of 3 does not divide the 4-byte numbers
    // evenly, so cuts land inside fields as well as between them.
    for (std::size_t cut = 0; cut < end; cut += 3) {
        ArchiveWriter w;
        w.Append(std::vector<std::uint8_t>(good.Data().begin(), good.Data().begin() + cut));
        cases.emplace_back("cut at " + std::to_string(cut), std::move(w));
    }
    // Starts each case with a valid beginning, so that the failure comes from the part the case
    // itself writes.
    auto scene = [](auto write) {
        ArchiveWriter w;
        w.WString(u"LRX v 5.0.0").UInt(1);
        write(w);
        return w;
    };
    cases.emplace_back("unknown slide class", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(1).Header("VX_NoSuchSlide", 6);
                           w.Int(0).Float(1).Float(1).Float(1).Int(0).WString(u"x");
                       }));
    cases.emplace_back("unknown layer class", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(1).Header("VX_SlideContainer", 6);
                           w.Int(0).Float(1).Float(1).Float(1).Int(0).WString(u"x").Header(
                               "VX_NoSuchLayer", 1);
                       }));
    // The slide, its layer and the first object have been read when the second object fails, so
    // this case covers a load that has to drop work already done.
    cases.emplace_back("unknown object class after a good one", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(1).Header("VX_SlideContainer", 6);
                           w.Int(0).Float(1).Float(1).Float(1).Int(0).WString(u"x");
                           LayerRecord(w).Int(2);
                           ProbeObjectRecord(w);
                           w.Header("VX_NoSuchObject", 1).Int(0);
                       }));
    // This count and the two oversized ones below are followed by no data at all, so the load has
    // to end in the error however large the number is.
    cases.emplace_back("oversized slide count", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(0x7FFFFFFF);
                       }));
    cases.emplace_back("oversized object count", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(1).Header("VX_SlideContainer", 6);
                           w.Int(0).Float(1).Float(1).Float(1).Int(0).WString(u"x");
                           LayerRecord(w).Int(0x10000000);
                       }));
    cases.emplace_back("oversized playlist count", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(0).Int(0x7FFFFFFF);
                       }));
    // The show is complete up to its value, and only the manager is absent. A scene without one
    // must not load, not even a scene with no slides.
    cases.emplace_back("no manager", scene([](ArchiveWriter& w) {
                           w.Header("VX_SlideShow_Light", 2).Int(0).Int(0).Long(1);
                       }));
    for (auto& [name, archive] : cases) {
        // Set again for every archive, so that a case which changed the current document is named
        // itself and does not make the following ones fail.
        SetCurrentDocument(before);
        std::unique_ptr<SceneDocument> doc;
        EXPECT_EQ(Load(archive, doc), SceneLoadError) << name;
        EXPECT_EQ(doc, nullptr) << name;
        EXPECT_EQ(GetCurrentDocument(), before) << name << ": the current document stays";
    }
    std::unique_ptr<SceneDocument> doc;
    EXPECT_EQ(LoadSceneDocument(nullptr, 0, doc), SceneLoadError);
    EXPECT_EQ(LoadSceneDocument(doc), SceneLoadError) << "this program carries no scene";
    EXPECT_EQ(GetCurrentDocument(), before);
}

// ---- the slide ---------------------------------------------------------------------------

TEST_F(SlideShow, ASlideBuildsStartsDrawsAndReleasesThroughItsLayer) {
    auto slide = MakeSlide("s", 1, 10, 1, 0, 2);
    ASSERT_EQ(slide->firstObjects.size(), 2u);
    EXPECT_TRUE(slide->firstScene.empty()) << "the scene objects are deleted once built";
    const QuadGeometry& unit = LayerOf(slide).view;
    EXPECT_EQ(unit.corners[QuadGeometry::BottomLeft].y, 1.0f);
    EXPECT_EQ(unit.corners[QuadGeometry::TopRight].x, 1.0f);
    // The whole log since SetUp: the build restores the layer and then applies the unit view, and
    // asks nothing of the objects that they would record.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s.Restore", "s.ApplyView"}));

    struct Case {
        int readers;
        bool offscreen;
        std::vector<std::string> calls;
    };
    // The second number of RenderObjects is the count of objects that read the background, plus
    // one if the layer wants offscreen drawing: 1 + 0 = 1, 0 + 1 = 1, 2 + 1 = 3. Whenever it is
    // above 0, BeginOffscreen has to come before the background, or the background would not be in
    // what the objects read.
    const Case cases[] = {
        {0, false, {"s.DrawBackground", "s.RenderObjects 2 0", "s.DrawViewBorders"}},
        {1,
         false,
         {"s.BeginOffscreen", "s.DrawBackground", "s.RenderObjects 1 1", "s.DrawViewBorders"}},
        {0,
         true,
         {"s.BeginOffscreen", "s.DrawBackground", "s.RenderObjects 0 1", "s.DrawViewBorders"}},
        {2,
         true,
         {"s.BeginOffscreen", "s.DrawBackground", "s.RenderObjects 2 3", "s.DrawViewBorders"}},
    };
    for (const Case& c : cases) {
        // The object count is the number of readers if there are some, and then all objects are
        // readers. Otherwise it is 0 for the offscreen case and 2 ordinary objects for the first
        // one.
        auto drawn = MakeSlide("s", 1, 10, 1, 0, c.readers ? c.readers : (c.offscreen ? 0 : 2),
                               c.readers > 0);
        LayerOf(drawn).offscreen = c.offscreen;
        Calls().clear();
        drawn->Draw(0);
        EXPECT_EQ(Calls(), c.calls) << c.readers << " " << c.offscreen;
    }

    Calls().clear();
    // The objects restart before the layer sets its default states, and the visibility calls go to
    // the objects alone. The picture mode and the release reach the layer under its own names for
    // them, SetViewMode and ReleaseDeviceResources.
    slide->StartObjects();
    slide->SetVisibleAll(false);
    slide->SetPictureMode(1);
    slide->ReleaseDevice();
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"object.Restart", "object.Restart", "s.SetDefaultStates",
                                        "object.SetVisible false", "object.SetVisible false",
                                        "s.SetViewMode 1", "s.ReleaseDevice"}));
    slide->Update(2.5f);
    EXPECT_EQ(LayerOf(slide).lastUpdate, 2.5f);
    EXPECT_FLOAT_EQ(static_cast<ProbeObject*>(slide->firstObjects[0].Get())->lastUpdate, 2.5f);

    // A slide without a layer (made empty) does nothing and does not fail.
    VX_SlideContainer bare;
    // An object without a layer: it must still be built, which the count at the end checks, while
    // drawing, updating and releasing find no layer to call.
    bare.firstScene.push_back(std::make_unique<ProbeConstructor>());
    bare.BuildRenderObjects();
    bare.Draw(0);
    bare.Update(1.0f);
    bare.StartObjects();
    bare.SetPictureMode(2);
    bare.ReleaseDevice();
    EXPECT_EQ(bare.firstObjects.size(), 1u);
}

// ---- the show over a simulated clock -----------------------------------------------------

TEST_F(SlideShow, OneSlideIsShownForEverWithoutAnOverlay) {
    VX_SlideShow_Light show;
    show.slides.push_back(MakeSlide("only", 1, 10, 1));
    Calls().clear();
    // The layer is given the time since the slide's start, not the clock's: 100 - 99 = 1 second,
    // which is just the length of the fade-in.
    show.Update(100.0f);
    ASSERT_EQ(show.current.Get(), show.slides[0].Get());
    EXPECT_FLOAT_EQ(show.SlideStart(), 99.0f) << "the first slide starts with its fade-in over";
    EXPECT_FLOAT_EQ(LayerOf(show.slides[0]).lastUpdate, 1.0f);
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"only.SetCameraRunning true", "only.SetDefaultStates"}));
    // With a second slide this one's turn would end at 99 + 1 + 10 + 1 = 111. The loop runs to
    // almost 400, far past that, and neither a fade nor a change may come.
    for (float t = 100.0f; t < 400.0f; t += 7.5f) {
        show.Update(t);
        EXPECT_EQ(show.current.Get(), show.slides[0].Get()) << t;
        EXPECT_EQ(show.OverlayAlpha(), 0.0f) << t;
    }
    Calls().clear();
    // Had the overlay been drawn, DrawScreenColored would be the last call in place of the
    // borders.
    show.Draw(0);
    EXPECT_EQ(Calls().back(), "only.DrawViewBorders") << "a transparent overlay is not drawn";
}

TEST_F(SlideShow, SlidesFadeAndChangeAndTheShowWraps) {
    VX_SlideShow_Light show;
    show.slides.push_back(MakeSlide("a", 1, 10, 1, 0, 1));
    show.slides.push_back(MakeSlide("b", 0.5f, 2, 0.5f, 0, 1));
    show.slides.push_back(MakeSlide("c", 1, 1, 1, 1));  // stays for ever
    const float t0 = 50.0f;
    struct Step {
        float at;
        const char* current;
        float alpha;
    };
    // Slide a counts from t0 - 1, so it fades out from t0 + 10 to t0 + 11. A slide starts at the
    // update that brings it in, not when the last one ended: b starts at 11.25, so at 11.5 it is
    // 0.25 / 0.5 through its fade-in, alpha 0.5. It fades out from 11.25 + 2.5 = 13.75, which
    // gives 0.5 at 14.0. The update at 14.5 starts c, whose mode 1 keeps it on.
    const Step steps[] = {
        {t0, "a", 0.0f},           {t0 + 5.0f, "a", 0.0f},    {t0 + 10.0f, "a", 0.0f},
        {t0 + 10.25f, "a", 0.25f}, {t0 + 10.75f, "a", 0.75f}, {t0 + 11.0f, "a", 1.0f},
        {t0 + 11.25f, "b", 1.0f},  {t0 + 11.5f, "b", 0.5f},   {t0 + 11.75f, "b", 0.0f},
        {t0 + 13.5f, "b", 0.0f},   {t0 + 14.0f, "b", 0.5f},   {t0 + 14.5f, "c", 1.0f},
        {t0 + 15.0f, "c", 0.5f},   {t0 + 15.5f, "c", 0.0f},   {t0 + 500.0f, "c", 0.0f},
    };
    for (const Step& s : steps) {
        show.Update(s.at);
        ASSERT_TRUE(show.current.Get());
        EXPECT_EQ(static_cast<RecordingLayer*>(show.current->layer.Get())->name, s.current)
            << "at t0 + " << s.at - t0;
        EXPECT_NEAR(show.OverlayAlpha(), s.alpha, 1e-5f) << "at t0 + " << s.at - t0;
    }
    EXPECT_EQ(show.NextSlide(), 0) << "after the last slide the show wraps to the first";

    // A slide that gives way pops its layer's view and hides its objects; the next starts.
    VX_SlideShow_Light two;
    two.slides.push_back(MakeSlide("x", 0, 1, 0, 0, 1));
    two.slides.push_back(MakeSlide("y", 0, 1, 0, 0, 1));
    two.Update(0.0f);
    EXPECT_EQ(two.OverlayAlpha(), 0.0f);
    Calls().clear();
    // The whole turn of x is 0 + 1 + 0 seconds, so 1.01 is just past it. The old slide must leave
    // its view and hide its objects before the next one starts, and the new objects are shown only
    // after their restart and the layer's default states.
    two.Update(1.01f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"x.PopView", "object.SetVisible false",
                                                 "y.SetCameraRunning true", "object.Restart",
                                                 "y.SetDefaultStates", "object.SetVisible true"}));
    EXPECT_EQ(two.OverlayAlpha(), 0.0f) << "no fade-in: no overlay";
    // Each step is again 1.01 seconds, a little more than a turn: 2.02 wraps back to x and 3.03
    // brings y. The update that ends a turn goes to the new slide only, so x counts 2.
    two.Update(2.02f);
    two.Update(3.03f);
    EXPECT_EQ(static_cast<RecordingLayer*>(two.current->layer.Get())->name, "y");
    EXPECT_EQ(LayerOf(two.slides[0]).updates, 2) << "updated only while current: at 0 and 2.02";
}

TEST_F(SlideShow, AnEmptyShowAndAResetBeforeTheFirstUpdateAreQuiet) {
    VX_SlideShow_Light empty;
    EXPECT_EQ(empty.Update(1.0f), 0);
    empty.Draw(0);
    EXPECT_EQ(empty.RestoreCurrentSlide(), 0);
    EXPECT_EQ(empty.ReleaseSlides(), 0);
    EXPECT_EQ(empty.current.Get(), nullptr);

    VX_SlideShow_Light show;
    show.slides.push_back(MakeSlide("s", 1, 10, 1));
    Calls().clear();
    // Releasing covers the show's slides even when none is current, while restoring and drawing
    // work on the current slide and do nothing before the first Update. That is why the log holds
    // one call after all three.
    EXPECT_EQ(show.ReleaseSlides(), 0);
    EXPECT_EQ(show.RestoreCurrentSlide(), 0) << "no slide is current yet";
    show.Draw(0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s.ReleaseDevice"}));
    show.Update(3.0f);
    Calls().clear();
    // With a slide current, restoring only sets its layer's default states again: the slide is not
    // restarted and its camera is not switched on a second time.
    show.RestoreCurrentSlide();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"s.SetDefaultStates"}));
}

// ---- two monitors' documents -------------------------------------------------------------

// The same scene loaded twice, as two monitors load it: its sound plays once, and the second
// document's playlist does not restart the music.
TEST_F(SlideShow, TwoDocumentsOfOneScenePlayItsSoundOnce) {
    // The window handle is a made-up number; the test creates no window.
    ASSERT_TRUE(StartDirectSound(reinterpret_cast<HWND>(std::uintptr_t(0x40000001))));
    testing_sound::WaveSpec spec;
    spec.frames = 44100;
    spec.left = spec.right = 1000;
    const auto wave = testing_sound::MakeWave(spec);
    const std::u16string path = u"C:\\sounds\\drop.wav";

    ArchiveWriter w;
    w.WString(u"LRX v 5.0.0").UInt(1);
    w.Header("VX_SlideShow_Light", 2).Int(1);
    w.Header("VX_SlideContainer", 6).Int(0).Float(1).Float(1).Float(10).Int(0).WString(u"s");
    LayerRecord(w).Int(1);
    // The path and the number 3 are the key under which the manager below keeps the wave. Both
    // places must agree, or the sound finds no data and its buffer stays null.
    w.Header("VX_WAV_Constructor", 1).WString(path).Int64(3);
    w.Header("VX_Sound_Ctrl", 3).UInt(100).UInt(50);
    w.Header("VX_ABObj_Constructor", 4).WString(u"drop").UInt(100);
    w.Header("KVI_RenderObjData", 1).WString(u"{0BADF00D-0000-4000-8000-000000000001}");
    w.Header("KVI_SmartTiming", 1).Long(0).Long(0).Long(0);
    w.Header("KVI_ContinuesTimeLine", 1).Header("KVI_Timing", 1);
    w.Int(0);  // second list
    // One track with a file name and no bytes. It is the same in both loads, which is what makes
    // the second Adopt leave the music as it is.
    w.Int(1).Header("VX_AudioFile", 2).WString(u"t").Blob({}, u"C:\\m.mp3").UInt(100);
    w.Long(1);
    // The manager keeps the sound's bytes as other-link data.
    w.Header("VX_DocResManager", 4).Int(0).Int(0);
    // The first two empty tables are written above, so this is the table of other links, with one
    // key and one file. Two more empty tables complete version 4.
    w.Int(1).WString(path).Int64(3).Int(1).EmbeddedFile(0, u"", wave, u"drop.wav");
    w.Int(0).Int(0);

    // The playlist belongs to the process, so tracks left by another test could change what the
    // first Adopt answers.
    MusicPlaylist::Get().Clear();
    std::unique_ptr<SceneDocument> docs[2];
    VX_WAV_Constructor* sounds[2] = {};
    bool adopted[2] = {};
    for (int monitor = 0; monitor < 2; ++monitor) {
        // A load leaves its own document current, and the build that follows depends on it: the
        // sound prepares its buffer from the current document's data.
        ASSERT_EQ(Load(w, docs[monitor]), S_OK) << monitor;
        for (auto& slide : docs[monitor]->root->slides) slide->BuildRenderObjects();
        for (auto& entry : docs[monitor]->root->playlist) entry->PrepareFile();
        adopted[monitor] = MusicPlaylist::Get().Adopt(docs[monitor]->root->playlist);
        auto* sound =
            dynamic_cast<VX_Sound*>(docs[monitor]->root->slides[0]->firstObjects.at(0).Get());
        ASSERT_TRUE(sound);
        // The archive's single object is a VX_WAV_Constructor, so the unchecked cast holds once
        // the object is known to be a sound.
        sounds[monitor] = static_cast<VX_WAV_Constructor*>(sound->Control());
        ASSERT_NE(sounds[monitor]->buffer, nullptr) << "prepared from its document's data";
    }
    EXPECT_TRUE(adopted[0]);
    EXPECT_FALSE(adopted[1]) << "the second monitor's playlist leaves the music alone";
    for (float t : {1.0f, 1.1f, 1.2f}) {
        for (auto& doc : docs) {
            // Each show is updated with its own document current, as at loading. Several rounds
            // give the second document repeated chances to start its copy of the sound, which it
            // must not take.
            SetCurrentDocument(doc->resources.get());
            doc->root->Update(t);
        }
    }
    DWORD status[2] = {};
    for (int i = 0; i < 2; ++i) sounds[i]->buffer->GetStatus(&status[i]);
    EXPECT_EQ(status[0], DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(status[1], 0u) << "one sound, played once";
    // The order matters: the playlist is emptied first, then the documents go with their sound
    // buffers, and DirectSound is released last, when nothing here uses a buffer any more.
    MusicPlaylist::Get().Clear();
    docs[0].reset();
    docs[1].reset();
    ReleaseDirectSound();
}

// ---- writing -----------------------------------------------------------------------------

namespace {
// A stream that records the writes the slide show, its slides, layers and tracks make, in the
// archive's byte format; it reads nothing.
class WritingStream final : public scene_test::RecordingStream {
public:
    using RecordingStream::RecordingStream;
    // The bytes go before the file name, in the order ArchiveWriter's Blob takes them; an empty
    // blob gives an empty vector and keeps its name.
    void WriteFileBlob(const VX_FileBlob* b) override {
        out.Blob(std::vector<std::uint8_t>(b->Data(), b->Data() + b->Size()), b->GetFileName());
    }
    void WriteEmbeddedFile(const VX_EmbeddedFile* f) override {
        out.EmbeddedFile(f->GetResourceId(), f->GetModule(),
                         std::vector<std::uint8_t>(f->Data(), f->Data() + f->Size()),
                         f->GetFileName());
    }
    void WritePair(const std::pair<std::uint32_t, std::uint32_t>* v) override {
        out.UInt(v->first).UInt(v->second);
    }
    // Copies the bytes as they are, without a count in front: a caller that needs a length must
    // have written it itself.
    void WriteBytes(std::uint32_t n, const void* p) override {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.Append(std::vector<std::uint8_t>(b, b + n));
    }
};
}  // namespace

// A show written with Store reads back as it was (its slides carry no objects here: the
// scene objects of the test write nothing of their own).
TEST_F(SlideShow, AStoredShowReadsBack) {
    // Declared before the show, so it is destroyed after it and stays valid as the current
    // document while the show is filled and stored.
    VX_DocResManager document;
    SetCurrentDocument(&document);
    VX_SlideShow_Light show;
    for (float shown : {4.0f, 6.0f}) {
        auto* slide = new VX_SlideContainer;
        slide->display.SetValue(shown);
        // The slide shown for 4 seconds gets mode 0 and the one for 6 seconds mode 1, so slides
        // read back in the wrong order would be noticed.
        slide->mode.SetValue(shown > 5 ? 1 : 0);
        slide->name.SetValue(u"stored");
        slide->layer = VX_SafePtr<VX_2D_Light>(new VX_2D_Light);
        show.slides.push_back(VX_SafePtr<VX_SlideContainer>(slide));
    }
    auto* track = new VX_AudioFile;
    track->name = u"track";
    track->volume.SetValue(30);
    track->file.SetFileName(u"C:\\music\\a.mp3");
    const std::uint8_t bytes[] = {1, 2, 3};
    track->file.SetData(bytes, 3);
    show.playlist.push_back(VX_SafePtr<VX_AudioFile>(track));
    show.value.SetValue(4);

    ArchiveWriter w;
    // Store writes only the show itself. The text and number in front of it and the manager after
    // it are added by hand, because the loader refuses a scene without them.
    w.WString(u"LRX v 5.0.0").UInt(1);
    {
        // The block ends the archive's life before the manager is appended, so nothing of the show
        // can be written after the manager's header.
        VX_IOF_Archive archive(new WritingStream(w));
        show.Store(archive);
    }
    ManagerRecord(w);
    std::unique_ptr<SceneDocument> doc;
    ASSERT_EQ(Load(w, doc), S_OK);
    ASSERT_EQ(doc->root->slides.size(), 2u);
    EXPECT_FLOAT_EQ(doc->root->slides[0]->display.value, 4.0f);
    EXPECT_EQ(doc->root->slides[0]->mode.value, 0);
    EXPECT_EQ(doc->root->slides[1]->mode.value, 1);
    EXPECT_EQ(doc->root->slides[1]->name.value, u"stored");
    ASSERT_EQ(doc->root->playlist.size(), 1u);
    EXPECT_EQ(doc->root->playlist[0]->name, u"track");
    EXPECT_EQ(doc->root->playlist[0]->volume.value, 30u);
    EXPECT_EQ(doc->root->playlist[0]->file.Size(), 3u);
    EXPECT_EQ(doc->root->value.value, 4);
    doc.reset();
}
