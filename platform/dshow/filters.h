// The filters graphs are made of: a file source whose one output pin carries the decoded
// file, and an audio renderer whose one input pin plays it through a mixer voice.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dsound/audio/output.h"
#include "platform/win32/wstring.h"

namespace platform::dshow {

class FilterGraph;
class FilterBase;

// A pin is part of its filter and counts its references there, as DirectShow pins do.
class Pin final : public IPin {
public:
    Pin(FilterBase& filter, WString id, bool output)
        : filter(filter), id(std::move(id)), output(output) {}
    ~Pin() override = default;
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;

    FilterBase& filter;
    const WString id;
    const bool output;
    Pin* peer = nullptr;
};

class FilterBase : public com::ComObject<IBaseFilter> {
public:
    HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
    Pin& GetPin() { return pin; }
    // Lets go of decoded samples; they are made again when needed.
    virtual void ReleaseSamples() {}

    // Set while the filter is in a graph; guarded by that graph's lock.
    FilterGraph* graph = nullptr;
    WString name;

protected:
    FilterBase(WString pinId, bool output) : pin(*this, std::move(pinId), output) {}

private:
    Pin pin;
};

// Largest file a source reads, and longest stream it decodes: decoded samples stay in
// memory (16-bit stereo at 44.1 kHz, about 10 MB a minute).
constexpr std::uintmax_t MaxSourceFileBytes = 256u << 20;
constexpr double MaxSourceSeconds = 30 * 60;

class FileSource final : public FilterBase {
public:
    // Reads the whole file and recognises it; fails as AddSourceFilter reports it.
    static HRESULT Open(std::shared_ptr<audio::Output> output, const std::string& path,
                        FileSource** source);

    // The decoded file. Decoding starts at the first call (and again after ReleaseSamples,
    // reading the file anew).
    std::shared_ptr<audio::Clip> Samples();
    void ReleaseSamples() override;
    // Exact once decoded; before that what the file states (0 when it states nothing).
    REFERENCE_TIME Duration() const;

private:
    FileSource(std::shared_ptr<audio::Output> output, std::string path);

    const std::shared_ptr<audio::Output> output;
    const std::string path;
    std::optional<double> statedSeconds;
    // Read by Open and kept until decoding starts.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::shared_ptr<audio::Clip> clip;
};

class AudioRenderer final : public FilterBase {
public:
    AudioRenderer() : FilterBase(u"Audio Input pin (rendered)", false) {}
    void ApplyGain();

    LONG volume = 0;
    LONG balance = 0;
    // While connected: plays the connected source's samples.
    std::unique_ptr<audio::Voice> voice;
};

// Frames of decoded samples and 100-nanosecond units.
REFERENCE_TIME TimeOfFrames(std::uint64_t frames, int rate);
std::uint64_t FramesOfTime(REFERENCE_TIME time, int rate);

}  // namespace platform::dshow
