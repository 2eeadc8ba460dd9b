#include <gtest/gtest.h>

#include "tests/platform/dshow/graph_support.h"

using testing_dshow::Graph;
using testing_dshow::Media;
using testing_dshow::NotifyWindow;
using testing_dshow::WorkFile;
using testing_dshow::WriteLevelWave;

namespace {
constexpr LONGLONG HalfSecond = 5'000'000;
// MP3 and OGG streams carry encoder delay and padding around the half second.
constexpr LONGLONG Slack = 1'000'000;
}  // namespace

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
        EXPECT_EQ(identity, unknown);
        identity->Release();
        p->Release();
    }
    EXPECT_EQ(unknown->Release(), 0u);

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(IID_IPin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, unknown, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IPin, &p),
              E_NOINTERFACE);
}

TEST(FilterGraph, FilesThatCannotBePlayedFailWithTheirCodes) {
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
    Graph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.builder->RenderFile(c.path.c_str(), nullptr), c.expected);
        IBaseFilter* f = reinterpret_cast<IBaseFilter*>(1);
        EXPECT_EQ(g.builder->AddSourceFilter(c.path.c_str(), c.path.c_str(), &f), c.expected);
        EXPECT_EQ(f, nullptr);
    }
    // Nothing was left in the graph, so nothing plays and nothing completes.
    EXPECT_TRUE(g.Filters().empty());
    EXPECT_EQ(g.control->Run(), S_OK);
    LONGLONG duration = -1;
    EXPECT_EQ(g.seeking->GetDuration(&duration), E_NOTIMPL);
    EXPECT_EQ(g.audio->put_Volume(0), E_NOTIMPL);
    EXPECT_EQ(g.NextEvent(0), -1);
}

TEST(FilterGraph, EachFormatRunsToItsEndAndPostsCompletionToTheWindow) {
    for (const char* file : {"tone.mp3", "tone.wav", "tone.ogg"}) {
        SCOPED_TRACE(file);
        NotifyWindow window;
        Graph g;
        ASSERT_EQ(g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_APP, 42),
                  S_OK);
        ASSERT_EQ(g.builder->RenderFile(Media(file).c_str(), nullptr), S_OK);
        LONGLONG duration = 0;
        ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
        EXPECT_NEAR(double(duration), double(HalfSecond), double(Slack));
        EXPECT_EQ(g.NextEvent(0), -1);

        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        LPARAM instance = 0;
        ASSERT_TRUE(window.WaitFor(WM_APP, &instance)) << "no completion message";
        EXPECT_EQ(instance, 42);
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
        EXPECT_EQ(stop, duration);
    }
}

TEST(FilterGraph, PlaylistGraphReusesItsRendererAndRewinds) {
    NotifyWindow window;
    Graph g;
    g.events->SetNotifyWindow(reinterpret_cast<OAHWND>(window.hwnd), WM_APP, 0);
    ASSERT_EQ(g.audio->put_Volume(-2000), E_NOTIMPL);  // no renderer yet

    WString first = Media("tone.wav");
    IBaseFilter* source1 = nullptr;
    ASSERT_EQ(g.builder->AddSourceFilter(first.c_str(), first.c_str(), &source1), S_OK);
    ASSERT_TRUE(g.RenderAndRun(source1));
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
    for (IBaseFilter* f : filters) f->Release();
    LONGLONG duration = 0;
    ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, 1'000'000);  // 4410 frames: 0.1 s
    ASSERT_TRUE(window.WaitFor(WM_APP, &unused));
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);

    // A one-track playlist rewinds the running graph and runs it again.
    LONGLONG zero = 0;
    ASSERT_EQ(g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                      AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_TRUE(window.WaitFor(WM_APP, &unused));
    EXPECT_EQ(g.NextEvent(0), EC_COMPLETE);
    EXPECT_EQ(g.NextEvent(0), -1);

    source1->Release();
    source2->Release();
}

TEST(FilterGraph, SeeksPausesAndStops) {
    WString wave = WriteLevelWave(WorkFile("second.wav"), 44100, 500, 500);
    Graph g;
    ASSERT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), S_OK);
    EXPECT_EQ(g.builder->RenderFile(wave.c_str(), u"playlist"), E_INVALIDARG);

    LONGLONG current = 4'000'000, stop = 6'000'000;
    ASSERT_EQ(g.seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                      AM_SEEKING_AbsolutePositioning),
              S_OK);
    current = stop = -1;
    ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 4'000'000);
    EXPECT_EQ(stop, 6'000'000);
    EXPECT_EQ(
        g.seeking->SetPositions(&current, 2 /* relative */, nullptr, AM_SEEKING_NoPositioning),
        E_INVALIDARG);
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
    EXPECT_GE(paused, 4'000'000);
    EXPECT_LE(paused, 6'000'000);
    EXPECT_EQ(g.control->Stop(), S_OK);
    g.control->GetState(0, &state);
    EXPECT_EQ(state, State_Stopped);
    ASSERT_EQ(g.seeking->GetPositions(&current, nullptr), S_OK);
    EXPECT_EQ(current, paused);

    // Played on to the stop position, the graph completes there.
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    EXPECT_EQ(g.NextEvent(), EC_COMPLETE);
    ASSERT_EQ(g.seeking->GetPositions(&current, &stop), S_OK);
    EXPECT_EQ(current, 6'000'000);
}

TEST(FilterGraph, SeveralGraphsPlayAtOnceWithoutWindows) {
    WString wave = WriteLevelWave(WorkFile("together.wav"), 8820, 300, 300);
    Graph a, b, c;
    for (Graph* g : {&a, &b, &c}) {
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
    EXPECT_GT(stop, 2'000'000);  // the longer stream sets the length
    EXPECT_EQ(current, stop);
}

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
