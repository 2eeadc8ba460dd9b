// libFuzzer target: arbitrary bytes through what a graph's file source does with a file: the
// probe that recognises WAV, MP3 and OGG and states a length, then, for a file a source would
// take, the decoding into a clip, which must be whole and in the output's format.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dshow/filters.h"
#include "platform/dsound/audio/output.h"

using namespace platform;

namespace {

std::shared_ptr<audio::Output>& TheOutput() {
    static auto* output = new std::shared_ptr<audio::Output>;  // kept for the whole run
    return *output;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    TheOutput() = audio::Output::Acquire();
    if (!TheOutput()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    audio::Output& output = *TheOutput();
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    std::optional<double> seconds;
    if (!output.Probe(*bytes, &seconds)) return 0;
    if (seconds && (*seconds < 0 || *seconds > dshow::MaxSourceSeconds)) return 0;
    std::shared_ptr<audio::Clip> clip = output.Decode(bytes);
    while (!clip->Ready()) std::this_thread::yield();
    const audio::Pcm& pcm = clip->Samples();
    if (pcm.format.rate != output.Rate() || pcm.format.channels != 2 || pcm.format.bits != 16)
        std::abort();
    if (pcm.frames > 0 && !pcm.data) std::abort();
    // Every frame is there: the last one is read (the sanitizer checks the bytes exist).
    if (pcm.frames > 0) {
        volatile std::uint8_t last = pcm.data[pcm.frames * 4 - 1];
        (void)last;
    }
    return 0;
}
