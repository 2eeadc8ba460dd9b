/*
 * Covers both ends of a playback graph: loading and decoding a file on demand, and turning volume
 * and balance into a voice's gain. Open reads and probes the file and keeps its bytes; the first
 * Samples call hands those to the decoder and keeps the clip in their place. ReleaseSamples drops
 * both, so a later Samples call goes back to the path.
 */
#include "platform/dshow/filters.h"

#include <filesystem>
#include <fstream>

namespace platform::dshow {

namespace {

constexpr LONGLONG UnitsPerSecond = 10'000'000;

std::shared_ptr<const std::vector<std::uint8_t>> ReadFile(const std::string& path, HRESULT* hr) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        *hr = VFW_E_NOT_FOUND;
        return nullptr;
    }
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        *hr = VFW_E_NOT_FOUND;
        return nullptr;
    }
    // Tested before the allocation below, so the limit also bounds the memory taken.
    if (size > MaxSourceFileBytes) {
        *hr = VFW_E_INVALID_FILE_FORMAT;
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(size));
    // A file that shrank since its size was taken fails here, because a short read sets the
    // stream's fail bit.
    if (!in || !in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(size))) {
        *hr = VFW_E_NOT_FOUND;
        return nullptr;
    }
    *hr = S_OK;
    return bytes;
}

}  // namespace

REFERENCE_TIME TimeOfFrames(std::uint64_t frames, int rate) {
    // Multiplying before dividing keeps the precision: 22050 frames at 44100 give 5,000,000 units,
    // half a second.
    return rate > 0 ? REFERENCE_TIME(frames * UnitsPerSecond / std::uint64_t(rate)) : 0;
}

std::uint64_t FramesOfTime(REFERENCE_TIME time, int rate) {
    // Rounds down to a whole frame; zero and negative times give frame 0.
    return time > 0 ? std::uint64_t(time) * std::uint64_t(rate) / UnitsPerSecond : 0;
}

HRESULT Pin::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid != IID_IUnknown && riid != IID_IPin) return E_NOINTERFACE;
    *ppvObject = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
}

ULONG Pin::AddRef() { return filter.AddRef(); }
ULONG Pin::Release() { return filter.Release(); }

HRESULT FilterBase::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!ppPin || !Id) return E_POINTER;
    *ppPin = nullptr;
    if (WideOf(Id) != pin.id) return VFW_E_NOT_FOUND;
    // The caller owns this reference and must release it.
    pin.AddRef();
    *ppPin = &pin;
    return S_OK;
}

FileSource::FileSource(std::shared_ptr<audio::Output> output, std::string path)
    : FilterBase(u"Output", true), output(std::move(output)), path(std::move(path)) {}

HRESULT FileSource::Open(std::shared_ptr<audio::Output> output, const std::string& path,
                         FileSource** source) {
    *source = nullptr;
    HRESULT hr;
    auto bytes = ReadFile(path, &hr);
    if (!bytes) return hr;
    std::optional<double> seconds;
    if (!output->Probe(*bytes, &seconds)) return VFW_E_UNKNOWN_FILE_TYPE;
    // A file that states no length passes, as there is nothing to compare.
    if (seconds && *seconds > MaxSourceSeconds) return VFW_E_INVALID_FILE_FORMAT;
    auto* s = new FileSource(std::move(output), path);
    s->statedSeconds = seconds;
    s->bytes = std::move(bytes);
    *source = s;
    return S_OK;
}

std::shared_ptr<audio::Clip> FileSource::Samples() {
    if (!clip) {
        if (!bytes) {
            // Read again; a file that went away decodes to nothing, and its stream ends at once.
            HRESULT hr;
            bytes = ReadFile(path, &hr);
            if (!bytes) bytes = std::make_shared<const std::vector<std::uint8_t>>();
        }
        clip = output->Decode(std::move(bytes));
        bytes = nullptr;
    }
    return clip;
}

void FileSource::ReleaseSamples() {
    clip = nullptr;
    bytes = nullptr;
}

REFERENCE_TIME FileSource::Duration() const {
    if (clip && clip->Ready())
        return TimeOfFrames(clip->Samples().frames, clip->Samples().format.rate);
    // A stated 1.5 seconds gives 15,000,000 units.
    return statedSeconds ? REFERENCE_TIME(*statedSeconds * double(UnitsPerSecond)) : 0;
}

void AudioRenderer::ApplyGain() {
    // Without a voice the two fields just keep their values for a later call.
    if (voice) voice->SetGain(audio::VolumePanGain(volume, balance));
}

}  // namespace platform::dshow
