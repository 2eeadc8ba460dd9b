// DirectShow as the player uses it: a filter graph per file or playlist (CLSID_FilterGraph)
// that renders MP3, WAV and OGG files to the audio output, with its control, seeking,
// event and audio interfaces. A source filter reads its whole file when it is added and
// decodes it in the background; a graph that runs before decoding is done starts playing
// when it is. Completion (EC_COMPLETE) is queued and posted to the notification window
// from the audio thread.
#pragma once

#include "platform/com/com.h"

using REFERENCE_TIME = LONGLONG;
using OAFilterState = LONG;
using OAHWND = LONG_PTR;

// COM activation; the filter graph is the one class this layer registers.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                         LPVOID* ppv);

inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

enum FILTER_STATE : OAFilterState { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

constexpr DWORD AM_SEEKING_NoPositioning = 0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 1;

// Event codes: EC_COMPLETE when every rendered stream has played to its stop position
// (lParam1 S_OK, lParam2 0). The graph stays running at the stop position.
constexpr LONG EC_COMPLETE = 0x01;

constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeHresult(0x00040237u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeHresult(0x80040204u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = MakeHresult(0x80040208u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeHresult(0x80040216u);
constexpr HRESULT VFW_E_NOT_STOPPED = MakeHresult(0x80040224u);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHresult(0x8004022Fu);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = MakeHresult(0x80040240u);

struct IPin : IUnknown {
    static constexpr IID IID_ = {
        0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
};

struct IBaseFilter : IUnknown {
    static constexpr IID IID_ = {
        0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // A file source has one pin, "Output".
    virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
};

struct IEnumFilters : IUnknown {
    static constexpr IID IID_ = {
        0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // S_OK when all cFilters were fetched, S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
};

struct IFilterGraph : IUnknown {
    static constexpr IID IID_ = {
        0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    // Disconnects every pin of the filter and takes it out of the graph.
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
};

struct IGraphBuilder : IFilterGraph {
    static constexpr IID IID_ = {
        0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Connects a source's output to an audio renderer: an unconnected one already in the graph
    // (which keeps its volume and balance), or a new one. The graph must be stopped.
    virtual HRESULT Render(IPin* ppinOut) = 0;
    // AddSourceFilter and Render in one step; a file that cannot be rendered leaves nothing
    // in the graph. lpcwstrPlayList must be null.
    virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
    // VFW_E_NOT_FOUND for a file that cannot be read, VFW_E_UNKNOWN_FILE_TYPE for one that is
    // no WAV, MP3 or OGG stream, VFW_E_INVALID_FILE_FORMAT for one too large to decode.
    virtual HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                    IBaseFilter** ppFilter) = 0;
};

struct IMediaControl : IUnknown {
    static constexpr IID IID_ = {
        0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Stops and keeps the current position.
    virtual HRESULT Stop() = 0;
    // VFW_S_STATE_INTERMEDIATE while a running or paused graph still decodes a stream; the
    // call does not wait for it.
    virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
};

// Positions in 100-nanosecond units.
struct IMediaSeeking : IUnknown {
    static constexpr IID IID_ = {
        0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
    virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
    virtual HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
    virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                 DWORD dwStopFlags) = 0;
};

struct IMediaEventEx : IUnknown {
    static constexpr IID IID_ = {
        0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // Takes the oldest event, waiting up to msTimeout (INFINITE: no limit); E_ABORT when none came.
    virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2,
                             LONG msTimeout) = 0;
    virtual HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
    // Every queued event posts lMsg (wParam 0, lParam lInstanceData) to the window; null stops it.
    virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
};

struct IBasicAudio : IUnknown {
    static constexpr IID IID_ = {
        0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
    // -10000 (silent) to 0 (full), hundredths of a decibel; for every renderer of the graph.
    // DirectSound's primary-buffer volume does not scale graphs: the player already folds the
    // master volume into this value.
    virtual HRESULT put_Volume(LONG lVolume) = 0;
    // -10000 (left only) to 10000 (right only): the attenuation of the other side.
    virtual HRESULT put_Balance(LONG lBalance) = 0;
};

inline constexpr const IID& IID_IPin = IPin::IID_;
inline constexpr const IID& IID_IFilterGraph = IFilterGraph::IID_;
inline constexpr const IID& IID_IGraphBuilder = IGraphBuilder::IID_;
inline constexpr const IID& IID_IMediaControl = IMediaControl::IID_;
inline constexpr const IID& IID_IMediaSeeking = IMediaSeeking::IID_;
inline constexpr const IID& IID_IMediaEventEx = IMediaEventEx::IID_;
inline constexpr const IID& IID_IBasicAudio = IBasicAudio::IID_;
