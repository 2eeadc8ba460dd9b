// Sound objects on the sound layer with SDL's dummy audio driver: what the buffers and graphs
// do is read back from the layer.
#include "player/VX_Sound_Ctrl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/win32/wstring.h"
#include "player/SoundRegistry.h"
#include "player/VX_DocResManager.h"
#include "scene/DocumentContext.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using testing_sound::MakeWave;
using testing_sound::WaveSpec;
using tools::ArchiveWriter;

namespace {

namespace fs = std::filesystem;

// No window is created; the number is cast to a handle so that StartDirectSound gets a non-null
// one.
HWND FakeWindow() { return reinterpret_cast<HWND>(std::uintptr_t(0x40000001)); }

// A time line whose state the test sets.
class ScriptedLine : public KVI_Timing {
public:
    // The state is the inherited field, written directly, so it changes when a test calls Set and
    // the test decides which transition the next Advance sees.
    explicit ScriptedLine(int s) { state = s; }
    void Set(int s) { state = s; }
};

// Only Data1 varies, so different numbers give different GUIDs and any non-zero number differs
// from the empty GUID{}, which below means an object without an id.
GUID MakeGuid(std::uint32_t n) {
    GUID g{};
    g.Data1 = n;
    return g;
}

// Both channels get the same constant sample. At 44.1 kHz the frame count sets the length: 22050
// frames are half a second, 441 are 10 ms.
std::vector<std::uint8_t> Tone(std::uint32_t frames) {
    WaveSpec s;
    s.frames = frames;
    s.left = s.right = 8000;
    return MakeWave(s);
}

// A WAV sound object copy, prepared from the bytes, on a scripted time line of the mode.
VX_WAV_Constructor* PreparedWave(const std::vector<std::uint8_t>& wave, int mode,
                                 ScriptedLine*& line, int initialState = TimeLineShown) {
    auto* wav = new VX_WAV_Constructor;
    EXPECT_TRUE(wav->PrepareFromData(wave.data(), wave.size()));
    // The mode is written to the field rather than through SetValue, because SetValue builds a
    // time line of its own; the scripted one is then installed by SetTimeLine. The caller keeps
    // the line pointer just to change the state and never deletes it.
    wav->timing.value = mode;
    line = new ScriptedLine(initialState);
    wav->timing.SetTimeLine(line);
    return wav;
}

// A failed GetStatus leaves the result at 0, which is also the value of a stopped buffer; the
// expectation inside keeps the two from being confused.
DWORD Status(IDirectSoundBuffer8* buffer) {
    DWORD status = 0;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
}

// Starts the sound layer for each test and releases it afterwards. A failed start is fatal in
// SetUp, so the test body is skipped. The locals of a body are destroyed before TearDown runs, so
// sound objects are gone before the layer is. Clearing the current document there also covers a
// test that left early through an ASSERT while its own document was still set.
class SoundObjects : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(StartDirectSound(FakeWindow())); }
    void TearDown() override {
        SetCurrentDocument(nullptr);
        ReleaseDirectSound();
    }
};

// Reads one object and expects it to use up the archive exactly: a reader that takes too few bytes
// leaves a remainder, one that takes too many fails the archive. Not usable for input that is
// meant to fail.
std::unique_ptr<VX_IOF_Item> ReadObject(const ArchiveWriter& w) {
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<VX_IOF_Item> item(archive->ReadObject());
    EXPECT_FALSE(archive->Failed()) << archive->Error();
    EXPECT_EQ(archive->Remaining(), 0u);
    return item;
}

// Appends the base-class part of a sound object, so the sections of the derived classes must
// already be written. It ends in a continuous time line, which is what an object has unless its
// own section replaces it. Returns the writer for chaining.
ArchiveWriter& SceneSection(ArchiveWriter& w, const GUID& id) {
    w.Header("VX_ABObj_Constructor", 4).WString(u"sound").UInt(100);
    w.Header("KVI_RenderObjData", 1).Guid(id);
    return w.Header("KVI_SmartTiming", 1)
        .Long(0)
        .Long(0)
        .Long(0)
        .Header("KVI_ContinuesTimeLine", 1)
        .Header("KVI_Timing", 1);
}

}  // namespace

TEST(SoundValues, VolumesAndPansAreHeldToTheLayersRange) {
    struct Case {
        unsigned volume, balance;
        LONG wavVolume, wavPan, graphVolume, graphBalance;
    };
    // The expected values follow straight lines: wave volume is (v - 100) * 50, wave pan (b - 50)
    // * 100, graph volume (v - 100) * 40 and graph balance (b - 50) * 80. For 75 and 25 that gives
    // -1250, -2500, -1000 and -2000.
    const Case cases[] = {
        {100, 50, 0, 0, 0, 0},
        {75, 25, -1250, -2500, -1000, -2000},
        {0, 0, -5000, -5000, -4000, -4000},
        {0, 100, -5000, 5000, -4000, 4000},
        // Raw values from an archive beyond 100 count as 100.
        {250, 1000, 0, 5000, 0, 4000},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5000, 0, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaveVolume(c.volume), c.wavVolume) << c.volume;
        EXPECT_EQ(WavePan(c.balance), c.wavPan) << c.balance;
        EXPECT_EQ(GraphVolume(c.volume), c.graphVolume) << c.volume;
        EXPECT_EQ(GraphBalance(c.balance), c.graphBalance) << c.balance;
    }
    struct Music {
        bool mute;
        unsigned soundVolume;
        float track;
        LONG expected;
    };
    // The sound volume is multiplied by the track's factor, the product held to 0..100 and mapped
    // by (p - 100) * 40. So 50 * 1.5 = 75 gives -1000 and 80 * 1.25 = 100 gives 0. A negative or
    // NaN track ends at the bottom, -4000, while mute goes further down to -10000.
    const Music music[] = {
        {false, 100, 1.0f, 0},
        {false, 50, 1.0f, -2000},
        {false, 100, 0.5f, -2000},
        {true, 100, 1.0f, -10000},
        {false, 500, 1.0f, 0},
        {false, 100, 7.5f, 0},
        {false, 100, -1.0f, -4000},
        {false, 0, 1.0f, -4000},
        // A track above 1.0 counts in full until the product reaches 100.
        {false, 50, 1.5f, -1000},
        {false, 80, 1.25f, 0},
        {false, 100, NAN, -4000},
    };
    for (const Music& m : music)
        EXPECT_EQ(MusicVolume(m.mute, m.soundVolume, m.track), m.expected)
            << m.soundVolume << " " << m.track;
    // The master volume uses the wave scale of 50 per step, so a volume of 0 gives -5000 and is
    // still distinct from mute at -10000, which ignores the stored volume.
    EXPECT_EQ(MasterVolume(false, 100), 0);
    EXPECT_EQ(MasterVolume(false, 0), -5000);
    EXPECT_EQ(MasterVolume(false, 70000), 0) << "a large stored volume does not overflow";
    EXPECT_EQ(MasterVolume(true, 40), -10000);
}

TEST_F(SoundObjects, WaveDataIsCheckedBeforeItIsUsed) {
    // Mono 8-bit at 44.1 kHz: a byte per frame.
    auto FourSeconds = [](WaveSpec& s) {
        s.channels = 1;
        s.bits = 8;
        s.blockAlign = 1;
        s.avgBytes = 44100;
        s.frames = 176400;
    };
    // The change runs after the default of 100 frames is set, so a case can override the frame
    // count as well as the format fields.
    auto with = [](auto change) {
        WaveSpec s;
        s.frames = 100;
        change(s);
        return MakeWave(s);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool playable;
        int duration;
    };
    // Durations are in hundredths of a second: 176400 bytes / 44100 bytes per second = 4 s = 400.
    // The cases left at 100 frames last about 2 ms, which rounds down to 0 although they are
    // playable. In the 4 GiB case the 400 real bytes are subtracted from the delta, so the chunk
    // declares exactly 0xFFFFFFF0 bytes, a size that would wrap in 32 bits once a small offset is
    // added.
    const Case cases[] = {
        {"176,400 bytes at 44,100 bytes per second", with(FourSeconds), true, 400},
        {"1 s of 44.1 kHz stereo", with([](WaveSpec& s) { s.frames = 44100; }), true, 100},
        {"an 18-byte format with cbSize", with([](WaveSpec& s) { s.fmtSize = 18; }), true, 0},
        {"a 40-byte extensible format", with([](WaveSpec& s) { s.fmtSize = 40; }), true, 0},
        {"a byte rate of 0", with([](WaveSpec& s) { s.avgBytes = 0; }), false, 0},
        {"a data chunk longer than the file", with([](WaveSpec& s) { s.dataSizeDelta = 4; }), false,
         0},
        {"a data chunk of 4 GiB", with([](WaveSpec& s) { s.dataSizeDelta = 0xFFFFFFF0ll - 400; }),
         false, 0},
        {"no format chunk", with([](WaveSpec& s) { s.withFmt = false; }), false, 0},
        {"a format chunk of 14 bytes", with([](WaveSpec& s) { s.fmtSize = 14; }), false, 0},
        {"no data", with([](WaveSpec& s) { s.frames = 0; }), false, 0},
        {"not a RIFF file", {'J', 'U', 'N', 'K', 1, 2, 3, 4, 5, 6, 7, 8}, false, 0},
        {"nothing", {}, false, 0},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, so a buffer left by an earlier wave can't hide a refusal.
        // Refused data must leave the buffer null.
        VX_WAV_Constructor wav;
        EXPECT_EQ(wav.PrepareFromData(c.bytes.data(), c.bytes.size()), c.playable) << c.name;
        EXPECT_EQ(wav.buffer != nullptr, c.playable) << c.name;
        if (c.playable) {
            EXPECT_EQ(wav.duration, c.duration) << c.name;
        }
    }
    VX_WAV_Constructor four;
    auto bytes = with(FourSeconds);
    ASSERT_TRUE(four.PrepareFromData(bytes.data(), bytes.size()));
    // The time line default is in seconds, whereas duration is in hundredths: 4.0 here for a
    // duration of 400.
    EXPECT_FLOAT_EQ(four.timing.defaultOn, 4.0f) << "new time lines take the sound's length";
    EXPECT_EQ(four.timing.defaultFadeIn, 0.0f);
    EXPECT_EQ(four.timing.defaultFadeOut, 0.0f);
}

TEST_F(SoundObjects, WaveBufferFollowsTheTimeLine) {
    const auto wave = Tone(44100);  // long enough to be playing throughout
    struct Step {
        int state;
        bool visible;
        DWORD status;  // expected after the update
    };
    struct Case {
        int mode;
        std::vector<Step> steps;
    };
    // In continuous mode a start needs the shown state: fading out keeps a running loop, but
    // fading in from hidden does not begin one yet. Random mode plays without the looping flag,
    // and its steps begin hidden so that the change to shown counts as an appearance.
    const Case cases[] = {
        // Continuous: loops while shown, stops when hidden.
        {TimingContinuous,
         {{TimeLineShown, true, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
          {TimeLineFadingOut, true, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
          {TimeLineHidden, true, 0},
          {TimeLineFadingIn, true, 0},
          {TimeLineShown, true, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING}}},
        // Random: plays once per appearance, to its end even when hidden meanwhile.
        {TimingRandom,
         {{TimeLineHidden, true, 0},
          {TimeLineShown, true, DSBSTATUS_PLAYING},
          {TimeLineHidden, true, DSBSTATUS_PLAYING}}},
        // Hiding the object stops it and keeps it quiet until it is shown again.
        {TimingContinuous,
         {{TimeLineShown, true, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING},
          {TimeLineShown, false, 0},
          {TimeLineShown, false, 0},
          {TimeLineShown, true, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING}}},
    };
    for (const Case& c : cases) {
        ScriptedLine* line = nullptr;
        VX_WAV_Constructor* wav = PreparedWave(wave, c.mode, line, TimeLineHidden);
        // The first and third cases share a mode and therefore a GUID. They don't compete for
        // playing because each sound is destroyed at the end of its round.
        VX_Sound sound(wav, MakeGuid(100 + c.mode));
        float t = 0;
        for (const Step& s : c.steps) {
            line->Set(s.state);
            // SetVisible is called only on a change, so the second invisible step checks that
            // Advance alone, with the line still shown, does not restart the buffer.
            if (s.visible != sound.Enabled()) sound.SetVisible(s.visible);
            sound.Advance(t += 0.05f);
            EXPECT_EQ(Status(wav->buffer), s.status) << "mode " << c.mode << " state " << s.state;
        }
    }
}

TEST_F(SoundObjects, CopiesShareTheBuffer) {
    auto* wav = new VX_WAV_Constructor;
    const auto wave = Tone(441);
    ASSERT_TRUE(wav->PrepareFromData(wave.data(), wave.size()));
    std::unique_ptr<VX_Sound_Ctrl> copy(wav->Clone());
    EXPECT_EQ(static_cast<VX_WAV_Constructor*>(copy.get())->buffer, wav->buffer);
    // The copy is destroyed before anything plays. If it took the shared buffer with it, the
    // status check below would run on a released buffer.
    copy.reset();
    ScriptedLine* line = new ScriptedLine(TimeLineShown);
    // The mode is left at its default here, and the looping status expected below shows that this
    // default behaves as continuous.
    wav->timing.SetTimeLine(line);
    VX_Sound sound(wav, MakeGuid(7));
    sound.Advance(0.1f);
    EXPECT_EQ(Status(wav->buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)
        << "the copy's buffer outlives the copy that shared it";
    EXPECT_EQ(sound.GetCategory(), 1);
    // 0xE covers the bits 0x2, 0x4 and 0x8. Preparing straight from bytes leaves them clear; an
    // object made by CreateRenderObject has all three set.
    EXPECT_EQ(wav->timing.flags & 0xE, 0) << "only PrepareSound sets the prepared bits";
}

TEST_F(SoundObjects, TwoDocumentsPlayOneSoundOnce) {
    const auto wave = Tone(44100);
    // These pointers serve as two distinct identities and point at no object, so whatever the
    // sounds do with the current document in this test must not dereference it.
    auto* first = reinterpret_cast<KVI_DocResManager*>(0x1000);
    auto* second = reinterpret_cast<KVI_DocResManager*>(0x2000);
    const GUID shared = MakeGuid(42);

    // Each document holds the same two objects: one with a GUID, one without.
    struct Copy {
        std::unique_ptr<VX_Sound> withId, withoutId;
        VX_WAV_Constructor* wavWith = nullptr;
        VX_WAV_Constructor* wavWithout = nullptr;
    };
    // The document is made current before its sounds are created, so each set belongs to its own
    // document. Both sets are built in the same order from the same wave, which leaves the objects
    // without a GUID alike in everything but their document.
    auto build = [&](KVI_DocResManager* doc) {
        SetCurrentDocument(doc);
        Copy c;
        ScriptedLine* line = nullptr;
        c.wavWith = PreparedWave(wave, TimingContinuous, line);
        c.withId = std::make_unique<VX_Sound>(c.wavWith, shared);
        c.wavWithout = PreparedWave(wave, TimingContinuous, line);
        c.withoutId = std::make_unique<VX_Sound>(c.wavWithout, GUID{});
        return c;
    };
    Copy a = build(first);
    Copy b = build(second);
    // The first document's copies advance first in each round and so get to play. The second round
    // checks that the choice holds and that the quiet copies don't start later.
    for (float t : {0.1f, 0.2f}) {
        for (Copy* c : {&a, &b}) {
            c->withId->Advance(t);
            c->withoutId->Advance(t);
        }
    }
    EXPECT_EQ(Status(a.wavWith->buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // Both objects of the first document play together: sharing a wave is not enough for one to
    // silence the other.
    EXPECT_EQ(Status(a.wavWithout->buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Status(b.wavWith->buffer), 0u) << "the second monitor's copy stays quiet";
    EXPECT_EQ(Status(b.wavWithout->buffer), 0u);

    // The first monitor's document goes: the second one's copies take over.
    a = Copy{};
    // Assigning an empty Copy destroyed the first document's sounds, and a single Advance is
    // enough for the remaining ones to start.
    b.withId->Advance(0.3f);
    b.withoutId->Advance(0.3f);
    EXPECT_EQ(Status(b.wavWith->buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(Status(b.wavWithout->buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
}

TEST_F(SoundObjects, ArchivedSoundObjectsReadTheirSections) {
    const GUID id = MakeGuid(0x1234);
    // A WAV object: its link, then a version-3 sound section.
    ArchiveWriter wav;
    // Sections are nested from the most derived class to the base: each writes its header and
    // version, then its own fields, then the base's section. The Int64 is the value stored with
    // the link's path.
    wav.Header("VX_WAV_Constructor", 1).WString(u"C:\\sounds\\rain.wav").Int64(77);
    wav.Header("VX_Sound_Ctrl", 3).UInt(60).UInt(40);
    wav.Header("VX_ABObj_Constructor", 1).WString(u"rain");  // no timing section
    auto item = ReadObject(wav);
    auto* w = dynamic_cast<VX_WAV_Constructor*>(item.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->sound.GetPath(), u"C:\\sounds\\rain.wav");
    EXPECT_EQ(w->sound.GetValue(), 77);
    EXPECT_EQ(w->volume.value, 60u);
    EXPECT_EQ(w->balance.value, 40u);
    EXPECT_EQ(w->timing.flags & 1, 1) << "the WAV reader sets flag 0x1";
    EXPECT_EQ(w->reserved, 1);
    EXPECT_EQ(w->name, u"rain");

    // MP3 objects with the legacy section: kind 1 is a random time line whose hidden range is
    // given in seconds, kind 0 a continuous one, another kind keeps what the base read.
    struct Legacy {
        std::int32_t kind;
        bool random;
    };
    // Kind 5 matches neither known kind, so the continuous line from SceneSection must survive.
    // Kind 1 has to replace that same line with a random one.
    for (const Legacy& l : {Legacy{1, true}, Legacy{0, false}, Legacy{5, false}}) {
        ArchiveWriter mp3;
        mp3.Header("VX_MP3_Constructor", 1).Blob({1, 2, 3}, u"D:\\music\\x.mp3");
        // Version 2 carries three more values than version 3 after volume and balance: the kind
        // and the low and high hidden time. Those are whole seconds and are stored in hundredths,
        // so 3 and 8 become 300 and 800.
        mp3.Header("VX_Sound_Ctrl", 2).UInt(70).UInt(30).Int(l.kind).UInt(3).UInt(8);
        SceneSection(mp3, id);
        auto read = ReadObject(mp3);
        auto* m = dynamic_cast<VX_MP3_Constructor*>(read.get());
        ASSERT_TRUE(m) << l.kind;
        EXPECT_EQ(m->sound.Size(), 3u);
        EXPECT_EQ(m->sound.GetFileName(), u"D:\\music\\x.mp3");
        EXPECT_EQ(m->reserved, 0) << "the MP3 reader sets nothing";
        EXPECT_EQ(m->id, id);
        auto* random = dynamic_cast<KVI_RandomTimeLine*>(m->timing.Current());
        EXPECT_EQ(random != nullptr, l.random) << l.kind;
        if (random) {
            EXPECT_EQ(random->hiddenRange.low.value, 300u);
            EXPECT_EQ(random->hiddenRange.high.value, 800u);
            EXPECT_EQ(m->timing.Mode(), TimingRandom);
        } else {
            EXPECT_NE(dynamic_cast<KVI_ContinuesTimeLine*>(m->timing.Current()), nullptr);
        }
    }

    // A section cut short fails the object.
    ArchiveWriter cut;
    // The version-3 header is followed by nothing, so reading the volume runs past the end. The
    // archive is read directly because ReadObject expects success; the result must be null, not a
    // half-filled object.
    cut.Header("VX_WAV_Constructor", 1).WString(u"a.wav").Int64(1).Header("VX_Sound_Ctrl", 3);
    MemoryArchive archive(cut.Data().data(), cut.Size());
    std::unique_ptr<VX_IOF_Item> none(archive->ReadObject());
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(archive->Failed());
}

TEST_F(SoundObjects, RandomTimeLinesAreFittedToTheSound) {
    VX_WAV_Constructor wav;
    const auto wave = Tone(44100 * 3 / 2);  // 1.5 s
    ASSERT_TRUE(wav.PrepareFromData(wave.data(), wave.size()));
    KVI_RandomTimeLine line;
    // The return value is false even though the line is changed, so it can't be used to tell
    // whether a line was fitted. The shown range collapses to the sound's length, 66150 / 44100 =
    // 1.5 s = 150, with no fades.
    EXPECT_FALSE(wav.AdjustTimeLine(&line, 0));
    EXPECT_EQ(line.shownRange.low.value, 150u);
    EXPECT_EQ(line.shownRange.high.value, 150u);
    EXPECT_EQ(line.fadeInTime.value, 0u);
    EXPECT_EQ(line.fadeOutTime.value, 0u);
    KVI_ManualTimeLine manual;
    EXPECT_FALSE(wav.AdjustTimeLine(&manual, 0)) << "other time lines are left alone";

    // A new random time line of the object takes the sound's length as its shown time.
    wav.timing.SetValue(TimingRandom);
    auto* made = dynamic_cast<KVI_RandomTimeLine*>(wav.timing.Current());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->shownRange.low.value, 150u);
    EXPECT_EQ(made->fadeInTime.value, 0u);

    PreviewImage preview = wav.GetPreviewImage(0);
    ASSERT_TRUE(preview.image);
    EXPECT_EQ(preview.image->GetPath(), u"common_res.dll");
    EXPECT_EQ(preview.image->GetValue(), 2016);
    // Asking with 0 returns the image without touching the buffer; asking with 1 also starts it,
    // without looping.
    EXPECT_EQ(Status(wav.buffer), 0u);
    wav.GetPreviewImage(1);
    EXPECT_EQ(Status(wav.buffer), DSBSTATUS_PLAYING) << "a preview plays the sound once";
}

// Uses no fixture, so the layer is not started; the release at the top also covers one left
// running. Preparing still succeeds and the length is computed from the bytes, so a null buffer
// does not mean that the data was refused. PollSound and StopSound must cope with that null.
TEST(SoundObjectsWithoutDirectSound, StaySilentButKnowTheirLength) {
    ReleaseDirectSound();
    VX_WAV_Constructor wav;
    const auto wave = Tone(44100);
    EXPECT_TRUE(wav.PrepareFromData(wave.data(), wave.size()));
    EXPECT_EQ(wav.buffer, nullptr);
    EXPECT_EQ(wav.duration, 100);
    wav.PollSound();
    wav.StopSound();
    SetMasterVolume(false, 100);  // no primary buffer: nothing happens

    // A WAV object whose link has no data in the document makes nothing.
    VX_WAV_Constructor orphan;
    orphan.sound = VX_FileLink3(u"C:\\missing.wav", 0);
    // No current document is set here, so the link can't be resolved; buffer and duration keep
    // their empty values.
    orphan.PrepareSound();
    EXPECT_EQ(orphan.buffer, nullptr);
    EXPECT_EQ(orphan.duration, 0);
}

TEST_F(SoundObjects, WaveDataComesFromTheDocument) {
    // Declared before the sound objects, so it is destroyed after them even if an ASSERT leaves
    // the test early.
    VX_DocResManager document;
    SetCurrentDocument(&document);
    const VX_FileLink3 link(u"C:\\sounds\\drop.wav", 5);
    const auto wave = Tone(22050);
    VX_EmbeddedFile record(u"drop.wav");
    record.SetData(wave.data(), std::uint32_t(wave.size()));
    // Records are looked up by path and value together, so the key must use the same 5 as the
    // link.
    document.linkData[ResourceKey{link.GetPath(), link.GetValue()}].push_back(record);

    VX_WAV_Constructor scene;
    scene.sound = link;
    scene.volume.SetValue(75);
    // The render object works on its own copy of the scene object, and the copy is what gets
    // prepared: 22050 frames give a duration of 50. The copy is reached through Control() and
    // belongs to the sound, so it must not be used after the sound is reset.
    std::unique_ptr<KVI_RenderObj> object(scene.CreateRenderObject());
    auto* sound = dynamic_cast<VX_Sound*>(object.get());
    ASSERT_TRUE(sound);
    auto* copy = static_cast<VX_WAV_Constructor*>(sound->Control());
    ASSERT_NE(copy->buffer, nullptr) << "prepared from the document's record";
    EXPECT_EQ(copy->duration, 50);
    EXPECT_EQ(copy->timing.flags & 0xE, 0xE);
    EXPECT_EQ(scene.buffer, nullptr) << "the loaded object itself is not prepared";

    // A second object of the file: its own buffer, over the same samples, at its own volume.
    VX_WAV_Constructor other;
    other.sound = link;
    other.volume.SetValue(20);
    std::unique_ptr<KVI_RenderObj> second(other.CreateRenderObject());
    auto* otherCopy = static_cast<VX_WAV_Constructor*>(static_cast<VX_Sound*>(second.get())->Control());
    // Unlike Clone, which shares the buffer itself, two separately loaded objects need two
    // buffers, since volumes of 75 and 20 can't both be set on one.
    ASSERT_NE(otherCopy->buffer, nullptr);
    EXPECT_NE(otherCopy->buffer, copy->buffer);
    EXPECT_EQ(otherCopy->duration, 50);
    // Returns the address of the buffer's samples. With DSBLOCK_ENTIREBUFFER the length of 0 is
    // ignored. The buffer is unlocked at once, so the address is good for comparing, not for
    // reading.
    const auto samples = [](IDirectSoundBuffer8* b) {
        void* p = nullptr;
        DWORD n = 0;
        EXPECT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        b->Unlock(p, n, nullptr, 0);
        return p;
    };
    EXPECT_EQ(samples(otherCopy->buffer), samples(copy->buffer)) << "the samples held once";
    // Both objects use the same link, so the document keeps a single entry for them.
    EXPECT_EQ(document.soundsByLink.size(), 1u);
    // The sounds go first, while their document is still current and alive; only then is it
    // cleared.
    second.reset();
    object.reset();
    SetCurrentDocument(nullptr);
}
