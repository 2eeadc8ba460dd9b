// The process's audio output: one device opened through SDL_mixer whose mixing callback runs
// the Mixer, and the decoder that turns WAV, MP3 and OGG files into clips in the output's own
// format. DirectSound objects and DirectShow graphs share it; it closes with the last user.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/dsound/audio/mixer.h"

namespace platform::audio {

class Output : public std::enable_shared_from_this<Output> {
public:
    // The open output, opened by the first call. A device that is missing or busy is replaced
    // by SDL's dummy device, which keeps time without sound, so the player runs silent; null
    // only when SDL cannot play audio at all.
    static std::shared_ptr<Output> Acquire();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Mixer& GetMixer() { return mixer; }
    // Decoded clips are 16-bit stereo at this rate.
    int Rate() const { return mixer.OutputRate(); }
    // True when the dummy device stands in for a real one.
    bool IsSilent() const { return silent; }

    // Recognises a file the decoder can read. Gives its length in seconds when the file
    // states one (nullopt otherwise); false for data that is no WAV, MP3 or OGG stream.
    bool Probe(const std::vector<std::uint8_t>& bytes, std::optional<double>* seconds);
    // Decodes the file on a worker thread. The clip is published when decoding is done; a
    // stream that fails to decode gives an empty clip. Destroying the clip waits for the worker.
    std::shared_ptr<Clip> Decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

private:
    Output(int rate, bool silent);
    Mixer mixer;
    const bool silent;
};

}  // namespace platform::audio
