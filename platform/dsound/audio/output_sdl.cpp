// The SDL backend of the audio output: SDL_mixer opens the device and decodes files; its
// post-mix callback hands the device's buffer to our Mixer.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/dsound/audio/media_header.h"
#include "platform/dsound/audio/output.h"

namespace platform::audio {

namespace {

constexpr int OutputRate = 44100;
constexpr int OutputChannels = 2;
constexpr int BufferFrames = 1024;
constexpr int FrameBytes = OutputChannels * 2;

// Process-wide and never destroyed, so that DirectSound objects released by exit handlers
// still find them.
std::mutex& OpenLock() {
    static auto* m = new std::mutex;
    return *m;
}
std::weak_ptr<Output>& Current() {
    static auto* w = new std::weak_ptr<Output>;
    return *w;
}

void PostMix(void* mixer, Uint8* stream, int bytes) {
    static_cast<Mixer*>(mixer)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                    std::size_t(bytes / FrameBytes));
}

bool OpenMixer() {
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // No changes allowed: SDL converts for the hardware, and the callback always sees our format.
    if (Mix_OpenAudioDevice(OutputRate, AUDIO_S16LSB, OutputChannels, BufferFrames, nullptr, 0) ==
        0)
        return true;
    Mix_Quit();
    return false;
}

// ALSA reports every device it cannot open on standard error, eight lines on a machine
// without a sound card. SDL loads the library itself; the same library, opened here first,
// gets a handler that keeps quiet, and the saver says in one line of its own that it plays
// silently. Nothing happens where the library is not installed.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW);
        if (!alsa) return true;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set) set(IgnoreAlsaError);
        return true;  // left loaded: SDL uses it, and the handler lives in it
    }();
    (void)done;
}

// Opens the default device, or else the dummy device; *silent tells which.
bool OpenDevice(bool* silent) {
    *silent = false;
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (OpenMixer()) return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    bool initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (initialised && OpenMixer()) {
        *silent = true;
        std::fprintf(stderr, "No sound device could be opened: playing silently.\n");
        return true;
    }
    if (initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

// The decoder of a type our header check recognised; no other decoder sees the bytes.
Mix_MusicType DecoderOf(MediaType type) {
    switch (type) {
        case MediaType::Wav:
            return MUS_WAV;
        case MediaType::Mp3:
            return MUS_MP3;
        case MediaType::Ogg:
            return MUS_OGG;
        case MediaType::None:
            break;
    }
    return MUS_NONE;
}

class DecodedClip final : public Clip {
public:
    DecodedClip(std::shared_ptr<Output> owner,
                std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : output(std::move(owner)) {
        worker = std::thread([this, bytes = std::move(bytes)] { Decode(*bytes); });
    }
    ~DecodedClip() override {
        worker.join();
        if (chunk) Mix_FreeChunk(chunk);
    }

private:
    void Decode(const std::vector<std::uint8_t>& bytes) {
        // The file may have changed since it was probed: it is checked again.
        if (!bytes.empty() && bytes.size() <= std::size_t(INT_MAX) &&
            CheckMediaHeader(bytes.data(), bytes.size(), nullptr) != MediaType::None) {
            // The reader is closed here: SDL_mixer leaves it open on some failures even when
            // told to close it.
            SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
            if (rw) {
                chunk = Mix_LoadWAV_RW(rw, 0);
                SDL_RWclose(rw);
            }
        }
        Pcm pcm;
        pcm.format = {output->Rate(), OutputChannels, 16};
        if (chunk) {
            pcm.data = chunk->abuf;
            pcm.frames = chunk->alen / FrameBytes;
        }
        Publish(pcm);
        // SDL keeps error texts per thread and frees them only for threads of its own.
        SDL_TLSCleanup();
    }

    const std::shared_ptr<Output> output;
    Mix_Chunk* chunk = nullptr;
    std::thread worker;
};

}  // namespace

std::shared_ptr<Output> Output::Acquire() {
    std::lock_guard guard(OpenLock());
    if (auto open = Current().lock()) return open;
    bool silent = false;
    if (!OpenDevice(&silent)) return nullptr;
    std::shared_ptr<Output> output(new Output(OutputRate, silent));
    Mix_SetPostMix(PostMix, &output->mixer);
    Current() = output;
    return output;
}

Output::Output(int rate, bool silent) : mixer(rate), silent(silent) {}

Output::~Output() {
    std::lock_guard guard(OpenLock());
    // Another thread may have opened a new output while this one was released; SDL_mixer and
    // SDL count their opens, and the new output keeps its callback and its decoders.
    bool last = Current().expired();
    if (last) Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    if (last) Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool Output::Probe(const std::vector<std::uint8_t>& bytes, std::optional<double>* seconds) {
    *seconds = std::nullopt;
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return false;
    Mix_MusicType type = DecoderOf(CheckMediaHeader(bytes.data(), bytes.size(), nullptr));
    if (type == MUS_NONE) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!rw) return false;
    Mix_Music* music = Mix_LoadMUSType_RW(rw, type, 0);  // closed here, as in decoding
    bool known = music && Mix_GetMusicType(music) == type;
    if (known) {
        double length = Mix_MusicDuration(music);
        if (length >= 0.0) *seconds = length;
    }
    if (music) Mix_FreeMusic(music);
    SDL_RWclose(rw);
    return known;
}

std::shared_ptr<Clip> Output::Decode(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    return std::make_shared<DecodedClip>(shared_from_this(), std::move(bytes));
}

}  // namespace platform::audio
