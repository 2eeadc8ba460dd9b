// The filter graph manager: one object that answers IGraphBuilder, IMediaControl,
// IMediaSeeking, IMediaEventEx and IBasicAudio, and CoCreateInstance, which makes it.
#include <algorithm>
#include <mutex>
#include <new>

#include "platform/dshow/events.h"
#include "platform/dshow/filters.h"
#include "platform/win32/files.h"

namespace platform::dshow {

namespace {

using com::ComObject;
using com::Ref;

// No exception crosses the surface.
template <class F>
HRESULT Guarded(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Walks a copy of the graph's filter list, taken when the enumerator is made. The copied
// references keep each filter alive, so filters removed from the graph during the walk are still
// returned and added ones are not.
class FilterEnumerator final : public ComObject<IEnumFilters> {
public:
    explicit FilterEnumerator(std::vector<Ref<FilterBase>> filters) : filters(std::move(filters)) {}

    HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override {
        // Without pcFetched a caller asking for several could not tell how many came back, so it
        // may be left out only for a request of exactly one. Asking for 3 with 2 left stores 2,
        // sets the count to 2 and returns S_FALSE.
        if (!ppFilter || (!pcFetched && cFilters != 1)) return E_POINTER;
        ULONG fetched = 0;
        while (fetched < cFilters && next < filters.size()) {
            FilterBase* f = filters[next++].get();
            // Each filter handed out carries its own reference, which the caller must release.
            f->AddRef();
            ppFilter[fetched++] = f;
        }
        if (pcFetched) *pcFetched = fetched;
        return fetched == cFilters ? S_OK : S_FALSE;
    }

private:
    std::vector<Ref<FilterBase>> filters;
    std::size_t next = 0;
};

}  // namespace

// Owns the filters and joins them in source-renderer pairs through their pins' peer pointers. A
// connected renderer holds the voice that plays its source, and transport, seeking and state calls
// work on the voices that Connected() finds at that moment. Methods that touch this state hold the
// graph's lock, while event calls go straight to GraphEvents, which has its own.
class FilterGraph final : public ComObject<IGraphBuilder>,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaEventEx,
                          public IBasicAudio {
public:
    FilterGraph() : events(std::make_shared<GraphEvents>()) {}

    // Disconnecting takes each voice out of the completion watch and destroys it while the filters
    // still exist. The back pointer is then cleared, because a filter that outlives the graph
    // would otherwise keep a dangling one.
    ~FilterGraph() override {
        for (auto& f : filters) {
            Disconnect(*f.get());
            f->graph = nullptr;
            // The owner may keep a filter after the graph is gone; its samples go with the graph.
            f->ReleaseSamples();
        }
    }

    // Several bases bring their own IUnknown methods; these overrides send all of them to the
    // single count in ComObject, whichever interface pointer the caller holds.
    ULONG AddRef() override { return ComObject::AddRef(); }
    ULONG Release() override { return ComObject::Release(); }
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
        return ComObject::QueryInterface(riid, ppvObject);
    }

    // IFilterGraph
    HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override {
        std::lock_guard guard(lock);
        return Guarded([&] { return Add(pFilter, pName); });
    }

    HRESULT RemoveFilter(IBaseFilter* pFilter) override {
        std::lock_guard guard(lock);
        auto* filter = dynamic_cast<FilterBase*>(pFilter);
        if (!filter) return E_POINTER;
        auto at = std::find_if(filters.begin(), filters.end(),
                               [&](auto& f) { return f.get() == filter; });
        if (at == filters.end()) return VFW_E_NOT_FOUND;
        // The erase comes last because it drops the graph's reference, which may be the final one;
        // the filter must not be touched after it.
        Disconnect(*filter);
        filter->graph = nullptr;
        filters.erase(at);
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** ppEnum) override {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        std::lock_guard guard(lock);
        return Guarded([&] {
            *ppEnum = new FilterEnumerator(filters);
            return S_OK;
        });
    }

    // IGraphBuilder
    HRESULT Render(IPin* ppinOut) override {
        std::lock_guard guard(lock);
        return Guarded([&] { return RenderPin(ppinOut); });
    }

    HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override {
        if (!lpcwstrFile) return E_POINTER;
        if (lpcwstrPlayList) return E_INVALIDARG;
        std::lock_guard guard(lock);
        return Guarded([&] {
            if (state != State_Stopped) return VFW_E_NOT_STOPPED;
            FileSource* source = nullptr;
            HRESULT hr = AddSource(lpcwstrFile, lpcwstrFile, &source);
            if (FAILED(hr)) return hr;
            hr = RenderPin(&source->GetPin());
            // RemoveFilter takes the lock a second time on this thread, which works because the
            // mutex is recursive. It drops only the graph's reference, so source stays valid until
            // the Release below gives up the one that AddSource returned.
            if (FAILED(hr)) RemoveFilter(source);
            source->Release();
            return hr;
        });
    }

    HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                            IBaseFilter** ppFilter) override {
        if (!ppFilter) return E_POINTER;
        *ppFilter = nullptr;
        if (!lpcwstrFileName) return E_POINTER;
        std::lock_guard guard(lock);
        return Guarded([&] {
            FileSource* source = nullptr;
            HRESULT hr = AddSource(
                lpcwstrFileName, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName, &source);
            // The reference from AddSource passes to the caller; the graph keeps a separate one in
            // its list.
            if (SUCCEEDED(hr)) *ppFilter = source;
            return hr;
        });
    }

    // IMediaControl
    HRESULT Run() override {
        std::lock_guard guard(lock);
        if (state == State_Running) return S_OK;
        // A playlist graph keeps the source of every track it played; only the connected ones
        // need their samples.
        for (auto& f : filters) {
            if (!f->GetPin().peer) f->ReleaseSamples();
        }
        state = State_Running;
        for (AudioRenderer* r : Connected()) r->voice->Play(false);
        // Voice ends reported before this call are ignored, as the watch is not running yet.
        // SetRunning therefore looks at all voices itself, so a stream that finished right after
        // Play still completes.
        events->SetRunning(true);
        // S_FALSE tells the caller that the graph has been set running but at least one connected
        // stream is still being decoded.
        return Decoding() ? S_FALSE : S_OK;
    }

    HRESULT Pause() override { return Halt(State_Paused); }
    HRESULT Stop() override { return Halt(State_Stopped); }

    HRESULT GetState(LONG, OAFilterState* pfs) override {
        if (!pfs) return E_POINTER;
        std::lock_guard guard(lock);
        *pfs = state;
        return state != State_Stopped && Decoding() ? VFW_S_STATE_INTERMEDIATE : S_OK;
    }

    // IMediaSeeking
    HRESULT GetDuration(LONGLONG* pDuration) override {
        if (!pDuration) return E_POINTER;
        std::lock_guard guard(lock);
        *pDuration = 0;
        if (Connected().empty()) return E_NOTIMPL;
        *pDuration = Duration();
        return S_OK;
    }

    // The furthest renderer gives the current position, capped at the stop position. With voices
    // at 2 s and 3 s and a stop at 2.5 s, the maximum of 30,000,000 units is cut to 25,000,000.
    // Either pointer may be null, and without a connected renderer both results are 0 with
    // E_NOTIMPL.
    HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override {
        std::lock_guard guard(lock);
        if (pCurrent) *pCurrent = 0;
        if (pStop) *pStop = 0;
        auto renderers = Connected();
        if (renderers.empty()) return E_NOTIMPL;
        REFERENCE_TIME stop = StopPosition();
        REFERENCE_TIME current = 0;
        bool allEnded = true;
        for (AudioRenderer* r : renderers) {
            current = std::max(current, TimeOfFrames(r->voice->Position(), output->Rate()));
            allEnded = allEnded && r->voice->HasEnded();
        }
        // Streams that played to their end are at the stop position, whatever the rounding.
        if (allEnded) current = stop;
        if (pCurrent) *pCurrent = std::min(current, stop);
        if (pStop) *pStop = stop;
        return S_OK;
    }

    HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                         DWORD dwStopFlags) override {
        auto known = [](DWORD f) {
            return f == AM_SEEKING_NoPositioning || f == AM_SEEKING_AbsolutePositioning;
        };
        // Only the two plain flag values pass; any other value, including one with extra bits set,
        // is refused before anything changes.
        if (!known(dwCurrentFlags) || !known(dwStopFlags)) return E_INVALIDARG;
        if ((dwCurrentFlags && !pCurrent) || (dwStopFlags && !pStop)) return E_POINTER;
        std::lock_guard guard(lock);
        auto renderers = Connected();
        if (renderers.empty()) return E_NOTIMPL;
        if (dwStopFlags) {
            // A negative stop becomes 0. The value is kept as given even beyond the duration,
            // since StopPosition() applies that limit when it is read, and RenderPin hands the
            // stored value to voices connected later.
            stopPosition = std::max<LONGLONG>(*pStop, 0);
            for (AudioRenderer* r : renderers)
                r->voice->SetEnd(FramesOfTime(*stopPosition, output->Rate()));
        }
        if (dwCurrentFlags) {
            std::uint64_t frame = FramesOfTime(std::max<LONGLONG>(*pCurrent, 0), output->Rate());
            for (AudioRenderer* r : renderers) {
                r->voice->SetPosition(frame);
                // In a running graph the voice is started again after the move; a paused or
                // stopped graph only takes the new position.
                if (state == State_Running) r->voice->Play(false);
            }
            // This has to follow the loop: Restart checks the voices at once, and one still at its
            // old end could make it queue a completion for the position just left.
            events->Restart();
        }
        return S_OK;
    }

    // IMediaEventEx
    HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                     LONG msTimeout) override {
        // The graph's lock is not taken here, so a thread waiting for an event, even without
        // limit, does not hold up Run, Stop or seeking on another.
        return events->Take(lEventCode, lParam1, lParam2, msTimeout);
    }
    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override {
        events->SetNotifyWindow(reinterpret_cast<HWND>(hwnd), UINT(lMsg), lInstanceData);
        return S_OK;
    }

    // IBasicAudio
    HRESULT put_Volume(LONG lVolume) override {
        if (lVolume < audio::SilentMillibels || lVolume > 0) return E_INVALIDARG;
        // The value is stored on the renderer filter as well as applied, so RenderPin can give it
        // to a voice created later through ApplyGain. With no renderer in the graph the call
        // returns E_NOTIMPL and the value is not kept.
        return SetOnRenderers([&](AudioRenderer& r) { r.volume = lVolume; });
    }
    HRESULT put_Balance(LONG lBalance) override {
        if (lBalance < -10000 || lBalance > 10000) return E_INVALIDARG;
        return SetOnRenderers([&](AudioRenderer& r) { r.balance = lBalance; });
    }

protected:
    // Each interface is a separate base with its own address inside the object, so the cast must
    // name the right one before the pointer is stored as void. Success adds a reference for the
    // caller.
    HRESULT QueryOtherInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IFilterGraph) {
            *ppv = static_cast<IFilterGraph*>(static_cast<IGraphBuilder*>(this));
        } else if (riid == IID_IMediaControl) {
            *ppv = static_cast<IMediaControl*>(this);
        } else if (riid == IID_IMediaSeeking) {
            *ppv = static_cast<IMediaSeeking*>(this);
        } else if (riid == IID_IMediaEventEx) {
            *ppv = static_cast<IMediaEventEx*>(this);
        } else if (riid == IID_IBasicAudio) {
            *ppv = static_cast<IBasicAudio*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

private:
    HRESULT Add(IBaseFilter* pFilter, LPCWSTR pName) {
        auto* filter = dynamic_cast<FilterBase*>(pFilter);
        if (!filter) return E_POINTER;
        // A filter belongs to one graph at a time, and adding it again to the same graph is
        // refused too.
        if (filter->graph) return E_INVALIDARG;
        // The list entry comes before the back pointer: if growing the list throws, the filter is
        // still marked as belonging to no graph.
        filters.emplace_back(filter, true);
        filter->graph = this;
        if (pName) filter->name = WideOf(pName);
        return S_OK;
    }

    HRESULT AddSource(LPCWSTR path, LPCWSTR name, FileSource** source) {
        // The audio output is acquired with the first source and then kept, so later sources and
        // voices share it and its rate.
        if (!output) output = audio::Output::Acquire();
        if (!output) return E_FAIL;
        // Paths are Windows paths (a temporary copy, a playlist track); one that names nothing
        // here is a missing file.
        std::string local;
        if (!files::TranslatePath(WideOf(path), &local)) return VFW_E_NOT_FOUND;
        HRESULT hr = FileSource::Open(output, local, source);
        if (FAILED(hr)) return hr;
        hr = Add(*source, name);
        if (FAILED(hr)) {
            (*source)->Release();
            *source = nullptr;
        }
        return hr;
    }

    // Connects an output pin of this graph's own source to a renderer and gives that renderer a
    // voice over the source's samples. Every check comes before the first change, so a refused pin
    // leaves the graph as it was.
    HRESULT RenderPin(IPin* ppinOut) {
        if (!ppinOut) return E_POINTER;
        auto* pin = dynamic_cast<Pin*>(ppinOut);
        if (!pin || pin->filter.graph != this) return E_INVALIDARG;
        if (!pin->output) return VFW_E_INVALID_DIRECTION;
        if (pin->peer) return VFW_E_ALREADY_CONNECTED;
        if (state != State_Stopped) return VFW_E_NOT_STOPPED;
        auto* source = dynamic_cast<FileSource*>(&pin->filter);
        if (!source) return E_INVALIDARG;

        AudioRenderer* renderer = nullptr;
        // The first renderer in order of adding whose pin is free gets the connection.
        for (auto& f : filters) {
            auto* r = dynamic_cast<AudioRenderer*>(f.get());
            if (r && !r->GetPin().peer) {
                renderer = r;
                break;
            }
        }
        if (!renderer) {
            Ref<AudioRenderer> added(new AudioRenderer);
            HRESULT hr = Add(added.get(), u"Default Audio Renderer");
            if (FAILED(hr)) return hr;
            // The plain pointer stays valid after added goes out of scope, because Add has put a
            // counted reference in the filter list.
            renderer = added.get();
        }
        auto voice = std::make_unique<audio::Voice>(output->GetMixer(), source->Samples());
        // The listener, stop position and gain are all set before Run can start the voice, as the
        // graph is stopped and its lock is held.
        voice->SetEndListener(events);
        if (stopPosition) voice->SetEnd(FramesOfTime(*stopPosition, output->Rate()));
        renderer->voice = std::move(voice);
        renderer->ApplyGain();
        pin->peer = &renderer->GetPin();
        renderer->GetPin().peer = pin;
        // Voices() reports only renderers that have both a peer and a voice, so the list is
        // rebuilt after both are in place.
        events->SetStreams(Voices());
        return S_OK;
    }

    // Every connection of the filter's pin goes; the renderer's voice leaves the completion
    // watch before it is destroyed.
    void Disconnect(FilterBase& filter) {
        Pin* peer = filter.GetPin().peer;
        if (!peer) return;
        Pin& mine = filter.GetPin();
        // A pair can be broken from either end: for a source, mine is the output pin and the
        // renderer is the peer's filter; otherwise the filter itself is the renderer.
        AudioRenderer* renderer =
            dynamic_cast<AudioRenderer*>(mine.output ? &peer->filter : &filter);
        mine.peer = nullptr;
        peer->peer = nullptr;
        // With the peers cleared, Voices() no longer includes this renderer. Destroying the voice
        // before this call would leave GraphEvents with a dangling pointer that the mixer thread
        // could follow in VoiceEnded.
        events->SetStreams(Voices());
        if (renderer) renderer->voice.reset();
    }

    // Pause and Stop do the same work and differ only in the recorded state, which matters to
    // GetState and to the calls that demand a stopped graph. Neither moves the voices' positions.
    HRESULT Halt(FILTER_STATE to) {
        std::lock_guard guard(lock);
        state = to;
        // The watch is switched off before the voices stop, so an end reported in the meantime
        // queues no completion.
        events->SetRunning(false);
        for (AudioRenderer* r : Connected()) r->voice->Stop();
        return S_OK;
    }

    template <class F>
    HRESULT SetOnRenderers(F&& set) {
        std::lock_guard guard(lock);
        bool any = false;
        // Renderers without a connection are included, unlike in Connected(), so settings made
        // before rendering or between tracks are kept.
        for (auto& f : filters) {
            if (auto* r = dynamic_cast<AudioRenderer*>(f.get())) {
                set(*r);
                r->ApplyGain();
                any = true;
            }
        }
        return any ? S_OK : E_NOTIMPL;
    }

    // Lists the renderers that can play. Callers rely on both the peer and the voice being
    // non-null and use them unchecked, and the pointers are good only while the lock is held.
    std::vector<AudioRenderer*> Connected() const {
        std::vector<AudioRenderer*> out;
        for (auto& f : filters) {
            auto* r = dynamic_cast<AudioRenderer*>(f.get());
            if (r && r->GetPin().peer && r->voice) out.push_back(r);
        }
        return out;
    }

    std::vector<audio::Voice*> Voices() const {
        std::vector<audio::Voice*> out;
        for (AudioRenderer* r : Connected()) out.push_back(r->voice.get());
        return out;
    }

    // One unfinished clip is enough to make the whole graph count as decoding.
    bool Decoding() const {
        for (AudioRenderer* r : Connected()) {
            if (!r->voice->GetClip()->Ready()) return true;
        }
        return false;
    }

    // The longest connected source sets the graph's length: streams of 3 s and 5 s give 50,000,000
    // units. With nothing connected the result is 0.
    REFERENCE_TIME Duration() const {
        REFERENCE_TIME longest = 0;
        for (AudioRenderer* r : Connected()) {
            auto* source = dynamic_cast<FileSource*>(&r->GetPin().peer->filter);
            if (source) longest = std::max(longest, source->Duration());
        }
        return longest;
    }

    REFERENCE_TIME StopPosition() const {
        REFERENCE_TIME duration = Duration();
        // A stop set at 5 s on a 3 s stream yields 30,000,000 units, the duration; with no stop
        // set, the duration is used as well.
        return stopPosition ? std::min(*stopPosition, duration) : duration;
    }

    // Recursive because RenderFile calls RemoveFilter with it held. GraphEvents' mutex may be
    // taken inside this one, and GraphEvents never calls back into the graph, so the order stays
    // the same.
    std::recursive_mutex lock;
    std::shared_ptr<audio::Output> output;
    std::vector<Ref<FilterBase>> filters;
    FILTER_STATE state = State_Stopped;
    std::optional<REFERENCE_TIME> stopPosition;
    const std::shared_ptr<GraphEvents> events;
};

}  // namespace platform::dshow

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    if (rclsid != CLSID_FilterGraph ||
        !(dwClsContext & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) {
        return REGDB_E_CLASSNOTREG;
    }
    try {
        auto* graph = new platform::dshow::FilterGraph;
        // The new graph starts with one reference and a successful query adds the caller's. The
        // Release below drops the first, which leaves the caller as sole owner or, if the
        // interface is unknown, destroys the graph.
        HRESULT hr = graph->QueryInterface(riid, ppv);
        graph->Release();
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
