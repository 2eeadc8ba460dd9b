/*
 * Drives the filter graph through its COM interfaces, from creation through rendering a file to
 * the completion event. A test usually builds a Graph, renders a file from the media or working
 * folder, runs it, and waits either on a NotifyWindow message or in GetEvent. The working-folder
 * files are written under a Linux path and opened under the matching Windows path. Order matters:
 * volume and duration are refused until something is rendered, and rendering is refused while the
 * graph runs.
 */
#include <gtest/gtest.h>

#include "tests/platform/dshow/graph_support.h"

using testing_dshow::Graph;
using testing_dshow::Media;
using testing_dshow::NotifyWindow;
using testing_dshow::WorkFile;
using testing_dshow::WriteLevelWave;

namespace {
// Media times count units of 100 ns, so 5'000'000 is 0.5 s and 4410 frames at 44.1 kHz are
// 1'000'000.
constexpr LONGLONG HalfSecond = 5'000'000;
// MP3 and OGG streams carry encoder delay and padding around the half second.
constexpr LONGLONG Slack = 1'000'000;
}  // namespace

// Covers COM's rules for identity and reference counts, then the creation calls that must fail.
TEST(FilterGraph, IsMadeByCoCreateInstanceAndAnswersItsInterfaces) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&unknown)),
              S_OK);
    for (const IID* iid : {&IID_IGraphBuilder, &IID_IFilterGraph, &IID_IMediaControl,
                           &IID_IMediaSeeking, &IID_IMediaEventEx, &IID_IBasicAudio}) {
        IUnknown* p = nullptr;
        ASSERT_EQ(unknown->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        // Every interface leads back to the same object.
        IUnknown* identity = nullptr;
        ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
        // COM compares objects by their IUnknown pointer, so each interface has to return the very
        // same one.
        EXPECT_EQ(identity, unknown);
        identity->Release();
        p->Release();
    }
    // Each reference taken in the loop was given back, so this release is the last and the count
    // reaches zero.
    EXPECT_EQ(unknown->Release(), 0u);

    // Starts as a non-null value, so that the null found later proves the failing call cleared it.
    void* p = reinterpret_cast<void*>(1);
    // An interface identifier stands in the place of the class here, and no class is registered
    // under it.
    EXPECT_EQ(CoCreateInstance(IID_IPin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, unknown, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION);
    // The class exists, but a graph is not a pin, so the failure concerns the interface and not
    // the class.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IPin, &p),
              E_NOINTERFACE);
}

// RenderFile and AddSourceFilter must report the same code for the same bad path. A path that
// leads to no regular file is "not found", while a file that exists but holds no known sound is an
// "unknown file type".
TEST(FilterGraph, FilesThatCannotBePlayedFailWithTheirCodes) {
    // The name ends in .mp3 but the content is text, so the extension alone must not get a file
    // accepted.
    std::ofstream(WorkFile("notes.mp3")) << "these are not the sounds you are looking for\n";
    std::filesystem::create_directories(WorkFile("folder.mp3"));
    struct Case {
        const char* name;
        WString path;
        HRESULT expected;
    } cases[] = {
        {"missing file", testing_dshow::WorkPath("missing.mp3"), VFW_E_NOT_FOUND},
        {"a folder", testing_dshow::WorkPath("folder.mp3"), VFW_E_NOT_FOUND},
        {"relative path", u"tone.mp3", VFW_E_NOT_FOUND},
        {"drive path of another machine", u"Z:\\Music\\tone.mp3", VFW_E_NOT_FOUND},
        {"text, not sound", testing_dshow::WorkPath("notes.mp3"), VFW_E_UNKNOWN_FILE_TYPE},
    };
    // One graph takes all the cases, so a filter left behind by any of them shows in the check
    // after the loop.
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.builder->RenderFile(c.path.c_str(), nullptr), c.expected);
        // Non-null at first, to show that a refused call hands out null.
        IBaseFilter* f = reinterpret_cast<IBaseFilter*>(1);
        EXPECT_EQ(g.builder->AddSourceFilter(c.path.c_str(), c.path.c_str(), &f), c.expected);
        EXPECT_EQ(f, nullptr);
    }
    // Nothing was left in the graph, so nothing plays and nothing completes.
    EXPECT_TRUE(g.Filters().empty());
    // Running an empty graph succeeds, but a duration or a volume has nothing to refer to and
    // gives E_NOTIMPL.
    EXPECT_EQ(g.control->Run(), S_OK);
    LONGLONG duration = -1;
    EXPECT_EQ(g.seeking->GetDuration(&duration), E_NOTIMPL);
    EXPECT_EQ(g.audio->put_Volume(0), E_NOTIMPL);
    // With a wait of zero, -1 means that no event is queued.
    EXPECT_EQ(g.NextEvent(0), -1);
}

namespace {

// The fields of a WAV header, written as they are given, consistent or not.
struct WaveFields {
    // The defaults describe a consistent file: 2 channels of 16 bits make blocks of 4 bytes, and
    // 441 of them last 10 ms.
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    // Not derived from the channels and bits, so a case that changes those sets this too if its
    // header is to stay consistent.
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::uint32_t formatSize = 16;
    std::uint32_t statedData = 4 * 441;  // the data chunk's stated size
    std::uint32_t data = 4 * 441;        // the bytes that follow it
    std::int32_t riffExtra = 0;          // added to the correct RIFF size
    bool extensible = false;             // a WAVE_FORMAT_EXTENSIBLE header around `tag`
};

// Writes the RIFF header, the format chunk and the data chunk in that order, copying
// contradictions in the fields as they stand. The samples are all zero, as only the header matters
// to these tests.
std::vector<std::uint8_t> WaveBytes(const WaveFields& f) {
    std::vector<std::uint8_t> b;
    // Appends the low bytes of a value in little-endian order: 44100 is 0xAC44, so four bytes give
    // 44 AC 00 00.
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    // Byte by byte: a range insert into this vector sends GCC 12's overflow analysis astray.
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i]));
    };
    // The extensible form has a fixed size: 16 basic bytes, 2 for the extension's length and 22 of
    // extension make 40.
    std::uint32_t formatSize = f.extensible ? 40 : f.formatSize;
    tag("RIFF");
    // Counts "WAVE", two chunk headers and both bodies; the defaults give 4 + 8 + 16 + 8 + 1764 =
    // 1800. It uses the bytes really written, so a false `statedData` leaves the RIFF size correct
    // and each case has one fault.
    put(std::uint32_t(4 + 8 + formatSize + 8 + f.data + f.riffExtra), 4);
    tag("WAVE");
    tag("fmt ");
    put(formatSize, 4);
    // 0xFFFE marks the extensible form, whose real encoding follows in the sub-format.
    put(f.extensible ? 0xFFFE : f.tag, 2);
    put(f.channels, 2);
    put(f.rate, 4);
    // Multiplied in 64 bits, of which `put` keeps the low four bytes.
    put(std::uint64_t(f.rate) * f.blockAlign, 4);
    put(f.blockAlign, 2);
    put(f.bits, 2);
    if (f.extensible) {
        // The extension's length: 2 bytes of valid bits, 4 of speaker mask and 16 of GUID make 22.
        put(22, 2);
        put(f.bits, 2);
        // The speaker mask: front centre (4) for mono, otherwise front left and right (1 + 2).
        put(f.channels == 1 ? 4 : 3, 4);
        put(f.tag, 2);  // the sub-format GUID: the tag, then the fixed part
        const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), rest, rest + 14);
    } else {
        // The basic fields took 16 bytes. A size of 18 adds two zero bytes, an empty extension; a
        // size of 14 removes the last two, which held the bits per sample.
        b.resize(b.size() + formatSize - 16);  // a short chunk cuts the fields above
    }
    tag("data");
    put(f.statedData, 4);
    // Appends the real data as zeros, whatever size the chunk has just stated.
    b.resize(b.size() + f.data);
    return b;
}

// A file that can't be opened yields an empty vector, which the size checks in the test below turn
// into a failure.
std::vector<std::uint8_t> ReadMedia(const char* name) {
    std::ifstream in(std::string(VX_TEST_MEDIA_DIR "/") + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Takes the bytes by value, so a patch changes a copy and the next case starts from the intact
// file.
template <class F>
std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, F&& patch) {
    patch(bytes);
    return bytes;
}

}  // namespace

// Every header field that a decoder divides by, allocates from or walks with is checked
// before the bytes reach it; the forms that play are still accepted.
TEST(FilterGraph, HostileMediaHeadersAreRefusedBeforeDecoding) {
    // Each WAV case starts from the consistent defaults and changes only what it is about.
    auto wave = [](auto change) {
        WaveFields f;
        change(f);
        return WaveBytes(f);
    };
    std::vector<std::uint8_t> ogg = ReadMedia("tone.ogg");
    std::vector<std::uint8_t> mp3 = ReadMedia("tone.mp3");
    // The patches index into both files and one case copies the first 40 bytes of the OGG, so the
    // files must be long enough.
    ASSERT_GT(ogg.size(), 64u);
    ASSERT_GT(mp3.size(), 64u);
    // An Ogg page header has 27 fixed bytes, then a table whose length is in byte 26; with one
    // segment the packet starts at 28. Within a Vorbis identification packet, the channel count is
    // at offset 11, the rate at 12 to 15 and the block sizes at 28.
    const std::size_t vorbis = 27 + ogg[26];  // the identification packet of the first page
    // `accepted` means that RenderFile succeeds. It doesn't promise that the stream decodes, as
    // the case of the MP3 frame shows.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    };
    // Some refused headers agree with themselves, so that only one check can catch them: 255
    // channels of 2 bytes do make blocks of 510, and 64-bit stereo does make blocks of 16.
    const Case cases[] = {
        {"16-bit stereo", wave([](WaveFields&) {}), true},
        {"8-bit mono at 8 kHz",
         wave([](WaveFields& f) { f.channels = 1, f.rate = 8000, f.bits = 8, f.blockAlign = 1; }),
         true},
        {"32-bit float", wave([](WaveFields& f) { f.tag = 3, f.bits = 32, f.blockAlign = 8; }),
         true},
        {"extensible 16-bit", wave([](WaveFields& f) { f.extensible = true; }), true},
        {"format chunk with an extra field", wave([](WaveFields& f) { f.formatSize = 18; }), true},
        {"no channels", wave([](WaveFields& f) { f.channels = 0, f.blockAlign = 0; }), false},
        {"no channels, a block size", wave([](WaveFields& f) { f.channels = 0; }), false},
        {"rate zero", wave([](WaveFields& f) { f.rate = 0; }), false},
        {"block size zero", wave([](WaveFields& f) { f.blockAlign = 0; }), false},
        {"block size against channels", wave([](WaveFields& f) { f.blockAlign = 3; }), false},
        {"bits zero", wave([](WaveFields& f) { f.bits = 0; }), false},
        {"odd bits", wave([](WaveFields& f) { f.bits = 12; }), false},
        {"255 channels", wave([](WaveFields& f) { f.channels = 255, f.blockAlign = 510; }), false},
        {"short format chunk", wave([](WaveFields& f) { f.formatSize = 14; }), false},
        {"data past the end", wave([](WaveFields& f) { f.statedData = 0x7FFFFFF0; }), false},
        {"RIFF past the end", wave([](WaveFields& f) { f.riffExtra = 1000; }), false},
        {"encoding that does not play", wave([](WaveFields& f) { f.tag = 0x55; }), false},
        {"64-bit float, which decodes to nothing",
         wave([](WaveFields& f) { f.tag = 3, f.bits = 64, f.blockAlign = 16; }), false},
        {"no samples", wave([](WaveFields& f) { f.statedData = 0, f.data = 0; }), false},
        {"OGG with no channels", Patched(ogg, [&](auto& b) { b[vorbis + 11] = 0; }), false},
        {"OGG at rate zero",
         Patched(ogg, [&](auto& b) { std::fill_n(b.begin() + std::ptrdiff_t(vorbis + 12), 4, 0); }),
         false},
        {"OGG block sizes", Patched(ogg, [&](auto& b) { b[vorbis + 28] = 0xFF; }), false},
        {"OGG page past the end", std::vector<std::uint8_t>(ogg.begin(), ogg.begin() + 40), false},
        {"MP3 tag past the end",
         Patched(std::vector<std::uint8_t>{'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F},
                 [&](auto& b) {
                     // The tag's size has 7 bits in each byte, so four times 0x7F claims
                     // 268,435,455 bytes. The real MP3 follows, which leaves the tag's size as the
                     // only fault.
                     for (std::uint8_t x : mp3) b.push_back(x);
                 }),
         false},
        // Probed, then refused by the decoder: nothing of the attempt stays behind (the
        // sanitizer's leak check sees to it).
        {"MP3 frame that does not decode",
         {0xFF, 0xFF, 0x07, 0x33, 0x56, 0xFF, 0xFF, 0xFF, 0x07, 0x33, 0xAE},
         true},
        {"MP3 of a reserved version", Patched(mp3, [](auto& b) { b[1] = 0xE8 | (b[1] & 7); }),
         false},
    };
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index keeps the names apart, and the neutral extension gives no hint of the format.
        std::string file = "hostile-" + std::to_string(&c - cases) + ".snd";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the graph opens it.
        std::ofstream(WorkFile(file.c_str()), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        HRESULT hr = g.builder->RenderFile(testing_dshow::WorkPath(file).c_str(), nullptr);
        EXPECT_EQ(hr, c.accepted ? S_OK : VFW_E_UNKNOWN_FILE_TYPE);
    }
}

// Takes each format through the same path: render, read the duration before running, run, wait for
// the window's message, then fetch the event.
TEST(FilterGraph, EachFormatRunsToItsEndAndPostsCompletionToTheWindow) {
    for (const char* file : {"tone.mp3", "tone.wav", "tone.ogg"}) {
        SCOPED_TRACE(file);
        // Declared before the graph and so destroyed after it: the window outlives the graph that
        // posts to it.
        NotifyWindow window;
        Graph g;
        // The 42 is the caller's own value, which has to come back with the message.
        ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_APP, 42),
                  S_OK);
        ASSERT_EQ(g.builder->RenderFile(Media(file).c_str(), nullptr), S_OK);
        LONGLONG duration = 0;
        ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), double(HalfSecond), double(Slack));
        // Rendering alone queues no event.
        EXPECT_EQ(g.NextEvent(0), -1);

        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        LPARAM instance = 0;
        ASSERT_TRUE(window.WaitFor(WM_APP, &instance)) << "no completion message";
        EXPECT_EQ(instance, 42);
        // The message only announces the event, which stays queued until it is fetched. The second
        // fetch shows there was just one.
        EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);
        EXPECT_EQ(g.NextEvent(0), -1);

        // The graph stays running, at its stop position.
        OAFilterState state = -1;
        EXPECT_EQ(g.control->GetState(100, &state), S_OK);
        EXPECT_EQ(state, State_Running);
        LONGLONG current = -1, stop = -1;
        ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
        EXPECT_EQ(current, stop);
        ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
        // No stop position was set, so it is the end of the file.
        EXPECT_EQ(stop, duration);
    }
}

// Follows a playlist through one graph: a first track, a second that takes over the renderer, then
// a rewind that replays the second.
TEST(FilterGraph, PlaylistGraphReusesItsRendererAndRewinds) {
    NotifyWindow window;
    Graph g;
    g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_APP, 0);
    ASSERT_EQ(g.audio->put_Volume(-2000), E_NOTIMPL);  // no renderer yet

    WString first = Media("tone.wav");
    IBaseFilter* source1 = nullptr;
    // Hands the caller a reference of its own, given back at the end of the test.
    ASSERT_EQ(g.builder->AddSourceFilter(first.c_str(), first.c_str(), &source1), S_OK);
    // Stops the graph, removes and adds each filter again to break the connections, renders this
    // source's output, seeks to zero and runs.
    ASSERT_TRUE(g.RenderAndRun(source1));
    // The same call failed before there was a renderer; now it has one to act on.
    ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);
    LPARAM unused;
    ASSERT_TRUE(window.WaitFor(WM_APP, &unused));
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);

    // The next track: a second source joins; the first stays in the graph, disconnected.
    WString second = WriteLevelWave(testing_dshow::WorkFile("short.wav"), 4410, 1000, 1000);
    IBaseFilter* source2 = nullptr;
    ASSERT_EQ(g.builder->AddSourceFilter(second.c_str(), second.c_str(), &source2), S_OK);
    ASSERT_TRUE(g.RenderAndRun(source2));
    auto filters = g.Filters();
    EXPECT_EQ(filters.size(), 3u);  // two sources and the one renderer
    // Filters() returns pointers that each carry a reference, so the caller has to release them.
    for (IBaseFilter* f : filters) f->Release();
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    // The first track lasts half a second. A duration of 0.1 s shows that a source without a
    // connection no longer counts.
    EXPECT_EQ(duration, 1'000'000);  // 4410 frames: 0.1 s
    ASSERT_TRUE(window.WaitFor(WM_APP, &unused));
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);

    // A one-track playlist rewinds the running graph and runs it again.
    LONGLONG zero = 0;
    // Only the current position moves, and without a Stop first; the stop position keeps its
    // value.
    ASSERT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                      AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(window.WaitFor(WM_APP, &unused));
    // The second run posts a completion of its own, and only one.
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);
    EXPECT_EQ(g.NextEvent(0), -1);

    source1->Release();
    source2->Release();
}

// Plays a window from 0.4 s to 0.6 s of a one-second file, with a pause and a stop on the way.
TEST(FilterGraph, SeeksPausesAndStops) {
    WString wave = WriteLevelWave(WorkFile("second.wav"), 44100, 500, 500);
    Graph g;
    ASSERT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), S_OK);
    // The second argument must be null; a playlist name is refused.
    EXPECT_EQ(g.builder->RenderFile(wave.c_str(), u"playlist"), E_INVALIDARG);

    LONGLONG current = 4'000'000, stop = 6'000'000;
    ASSERT_EQ(g.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                      AM_SEEKING_AbsolutePositioning),
              S_OK);
    // Overwritten so that the values checked next can only come from GetPositions.
    current = stop = -1;
    ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 4'000'000);
    EXPECT_EQ(stop, 6'000'000);
    EXPECT_EQ(
        g.seeking->SetPositions(&current, 2 /* relative */, nullptr, AM_SEEKING_NoPositioning),
        E_INVALIDARG);
    // Absolute positioning needs a value, so a null pointer is an error here, while
    // AM_SEEKING_NoPositioning allows it.
    EXPECT_EQ(g.seeking->SetPositions(nullptr, AM_SEEKING_AbsolutePositioning, nullptr,
                                      AM_SEEKING_NoPositioning),
              E_POINTER);

    // Connections change only while stopped.
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), VFW_E_NOT_STOPPED);
    EXPECT_EQ(g.control->Pause(), S_OK);
    OAFilterState state = -1;
    g.control->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    ASSERT_EQ(g.seeking->GetPositions(&current, nullptr), S_OK);
    LONGLONG paused = current;
    // How far playback got depends on timing, so only the window's limits are certain.
    EXPECT_GE(paused, 4'000'000);
    EXPECT_LE(paused, 6'000'000);
    EXPECT_EQ(g.control->Stop(), S_OK);
    g.control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    ASSERT_EQ(g.seeking->GetPositions(&current, nullptr), S_OK);
    // Stopping doesn't rewind: the position stays where the pause left it, and the next Run goes
    // on from there.
    EXPECT_EQ(current, paused);

    // Played on to the stop position, the graph completes there.
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_EQ(g.NextEvent(), EC_COMPLETE);
    ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    // The file is 10'000'000 long, so completing at 6'000'000 shows that the stop position ended
    // it.
    EXPECT_EQ(current, 6'000'000);
}

// Three graphs share the output at the same time, and the third also mixes two streams of
// different lengths.
TEST(FilterGraph, SeveralGraphsPlayAtOnceWithoutWindows) {
    WString wave = WriteLevelWave(WorkFile("together.wav"), 8820, 300, 300);
    Graph a, b, c;
    for (Graph* g : {&a, &b, &c}) {
        // A window of zero is valid and means that no message is posted.
        ASSERT_EQ(g->events->SetNotifyWindow(0, WM_APP, 0), S_OK);
        ASSERT_EQ(g->builder->RenderFile(wave.c_str(), nullptr), S_OK);
    }
    ASSERT_EQ(c.builder->RenderFile(Media("tone.mp3").c_str(), nullptr),
              S_OK);  // two streams in one graph
    for (Graph* g : {&a, &b, &c}) ASSERT_TRUE(SUCCEEDED(g->control->Run()));
    // GetEvent waits for the completion that no window hears of.
    for (Graph* g : {&a, &b, &c}) EXPECT_EQ(g->NextEvent(), EC_COMPLETE);
    LONGLONG current, stop;
    ASSERT_EQ(c.seeking->GetPositions(&current, &stop), S_OK);
    // The level file has 8820 frames, which is 2'000'000; anything longer must come from the MP3.
    EXPECT_GT(stop, 2'000'000);  // the longer stream sets the length
    // Completion waits for the longer stream: the position has reached the common end.
    EXPECT_EQ(current, stop);
}

// A file is rendered first because without a renderer the calls give E_NOTIMPL. Volume runs from
// -10000 to 0, as it can only lower the level, and balance from -10000 to 10000; each value one
// past a limit is refused.
TEST(FilterGraph, VolumeAndBalanceStayInRange) {
    Graph g;
    ASSERT_EQ(g.builder->RenderFile(Media("tone.wav").c_str(), nullptr), S_OK);
    EXPECT_EQ(g.audio->put_Volume(-10000), S_OK);
    EXPECT_EQ(g.audio->put_Volume(0), S_OK);
    EXPECT_EQ(g.audio->put_Volume(1), E_INVALIDARG);
    EXPECT_EQ(g.audio->put_Volume(-10001), E_INVALIDARG);
    EXPECT_EQ(g.audio->put_Balance(-10000), S_OK);
    EXPECT_EQ(g.audio->put_Balance(10000), S_OK);
    EXPECT_EQ(g.audio->put_Balance(10001), E_INVALIDARG);
}
