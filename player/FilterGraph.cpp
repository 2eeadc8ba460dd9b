/*
 * Builds DirectShow graphs, plays one source at a time in them and converts volumes to the units
 * of IBasicAudio. The music functions share one static graph plus a static pointer to the playing
 * source filter, which owns a reference of its own. PlayMusicFile stops the graph, clears out old
 * sources, then tries RenderAndRun and falls back to RenderFile. Each interface pointer obtained
 * is either stored with its reference or released on the way out, so new exit paths must do the
 * same.
 */
#include "player/FilterGraph.h"

#include <vector>

#include "scene/NumericConvert.h"

namespace {

template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

unsigned int Percent(unsigned int v) { return v > 100 ? 100 : v; }

// The source filter of the track the music graph plays (one reference held).
IBaseFilter*& MusicSource() {
    // Returned by reference, so callers can both assign the pointer and have ReleaseInterface null
    // it.
    static IBaseFilter* source = nullptr;
    return source;
}

// Every filter of the graph, each with one reference for the caller.
std::vector<IBaseFilter*> Filters(IGraphBuilder* builder) {
    std::vector<IBaseFilter*> out;
    IEnumFilters* e = nullptr;
    if (FAILED(builder->EnumFilters(&e)) || !e) return out;
    IBaseFilter* f = nullptr;
    ULONG fetched = 0;
    while (e->Next(1, &f, &fetched) == S_OK && fetched == 1) out.push_back(f);
    e->Release();
    return out;
}

// Takes every source filter (a filter with an "Output" pin) out of the music graph: the one
// of the track played last, and any a RenderFile added.
void RemoveSources(FilterGraph& g) {
    // Loops over a collected list because removing filters during an enumeration puts IEnumFilters
    // out of sync.
    for (IBaseFilter* f : Filters(g.builder)) {
        IPin* pin = nullptr;
        if (SUCCEEDED(f->FindPin(u"Output", &pin)) && pin) {
            pin->Release();
            g.builder->RemoveFilter(f);
        }
        f->Release();
    }
    // The loop released only the references from the enumeration; this one was kept by
    // PlayMusicFile.
    ReleaseInterface(MusicSource());
}

}  // namespace

bool FilterGraph::Create(HWND notifyWindow, LONG message) {
    CoInitialize(nullptr);
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&builder))))
        return false;
    if (FAILED(builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))))
        return false;
    if (FAILED(builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))))
        return false;
    if (FAILED(builder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events))))
        return false;
    if (FAILED(builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))))
        return false;
    return SUCCEEDED(events->SetNotifyWindow(OAHWND(notifyWindow), message, 0));
}

void FilterGraph::Release() {
    ReleaseInterface(audio);
    ReleaseInterface(events);
    ReleaseInterface(seeking);
    ReleaseInterface(control);
    ReleaseInterface(builder);
}

bool RenderAndRun(FilterGraph& graph, IBaseFilter* source) {
    if (!source || !graph.builder) return false;
    IPin* pin = nullptr;
    if (FAILED(source->FindPin(u"Output", &pin)) || !pin) return false;
    if (!graph.control) {
        pin->Release();
        return false;
    }
    graph.control->Stop();
    std::vector<IBaseFilter*> all = Filters(graph.builder);
    if (all.empty()) {
        pin->Release();
        return false;
    }
    for (IBaseFilter* f : all) {
        // Removing a filter breaks its pin connections, which leaves the source's pin free to be
        // rendered again. The reference held in the list keeps the filter alive until it is added
        // back.
        graph.builder->RemoveFilter(f);
        graph.builder->AddFilter(f, nullptr);
    }
    for (IBaseFilter* f : all) f->Release();
    // Render tries the filters already in the graph before it brings in new ones, so those added
    // back above can be used again.
    HRESULT hr = graph.builder->Render(pin);
    pin->Release();
    if (FAILED(hr)) return false;
    if (graph.seeking) {
        LONGLONG zero = 0;
        graph.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                    AM_SEEKING_NoPositioning);
    }
    graph.control->Run();
    return true;
}

LONG GraphVolume(unsigned int volume) {
    // Volume 50 gives 0.4 * -50 * 100 = -2000.
    return TruncToInt(0.4f * (float(Percent(volume)) - 100.0f) * 100.0f);
}

LONG GraphBalance(unsigned int balance) {
    // Balance 75 gives 0.4 * 25 * 200 = 2000.
    return TruncToInt(0.4f * (float(Percent(balance)) - 50.0f) * 200.0f);
}

LONG MusicVolume(bool mute, unsigned int soundVolume, float trackVolume) {
    if (mute) return -10000;
    // The product is held to 0..100 (NaN counts as 0): a track louder than 1.0 raises a low
    // saver volume, but never past the renderer's full level.
    float product = float(Percent(soundVolume)) * trackVolume;
    // The negated test also catches NaN, for which a plain product <= 0 would be false.
    if (!(product > 0.0f)) product = 0.0f;
    if (product > 100.0f) product = 100.0f;
    const int scaled = TruncToInt(product);
    // Sound volume 80 with track volume 0.5 gives 40, then 0.4 * -60 * 100 = -2400. A product of 0
    // gives -4000, which is still above the muted level.
    return TruncToInt(0.4f * float(scaled - 100) * 100.0f);
}

FilterGraph& MusicGraph() {
    static FilterGraph graph;
    return graph;
}

bool StartMusicGraph(HWND window) { return MusicGraph().Create(window, WM_APP); }

void ReleaseMusicGraph() {
    ReleaseInterface(MusicSource());
    MusicGraph().Release();
}

void PlayMusicFile(const kvi_string& path) {
    FilterGraph& g = MusicGraph();
    if (!g.builder) return;
    if (g.control) g.control->Stop();
    RemoveSources(g);
    IBaseFilter* source = nullptr;
    // Nulling the pointer on failure sends the code straight to the RenderFile attempt.
    if (FAILED(g.builder->AddSourceFilter(path.c_str(), path.c_str(), &source))) source = nullptr;
    if (source && RenderAndRun(g, source)) {
        // The reference from AddSourceFilter passes to MusicSource, so it is not released here.
        // RemoveSources has already emptied that slot.
        MusicSource() = source;
        return;
    }
    if (source) {
        // The failed source leaves the graph before RenderFile adds one of its own. That one is
        // not recorded in MusicSource; the next RemoveSources finds it by its "Output" pin.
        g.builder->RemoveFilter(source);
        source->Release();
    }
    if (g.control) g.control->Stop();
    if (SUCCEEDED(g.builder->RenderFile(path.c_str(), nullptr)) && g.control) g.control->Run();
}

void RewindMusic() {
    FilterGraph& g = MusicGraph();
    if (!g.seeking || !g.control) return;
    LONGLONG zero = 0, stop = 0;
    // With AM_SEEKING_NoPositioning the stop value is ignored, so the track's end stays where it
    // was.
    g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_NoPositioning);
    g.control->Run();
}

void SetMusicVolume(bool mute, unsigned int soundVolume, float trackVolume) {
    FilterGraph& g = MusicGraph();
    if (!g.audio) return;
    g.audio->put_Volume(MusicVolume(mute, soundVolume, trackVolume));
}

long GetMusicEvent() {
    FilterGraph& g = MusicGraph();
    if (!g.events) return -1;
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A timeout of 0 makes the call return at once when the queue is empty, so it does not hold up
    // the caller.
    if (FAILED(g.events->GetEvent(&code, &p1, &p2, 0))) return -1;
    g.events->FreeEventParams(code, p1, p2);
    return code;
}
