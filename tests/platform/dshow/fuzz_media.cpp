// libFuzzer target: arbitrary bytes as a file that a graph's file source opens: the probe that
// recognises WAV, MP3 and OGG and states a length, then the decoding into the clip the
// renderer plays, which must be whole and in the output's format.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/dshow/filters.h"
#include "platform/dsound/audio/output.h"

using namespace platform;

namespace {

struct State {
    std::shared_ptr<audio::Output> output;
    std::string file;  // where each input is put for the source to open
};

State& TheState() {
    static auto* state = new State;  // kept for the whole run
    return *state;
}

void RemoveFile() { unlink(TheState().file.c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    State& s = TheState();
    s.output = audio::Output::Acquire();
    if (!s.output) std::abort();
    // Every run writes its input to the file: a memory file system keeps that quick.
    const char* tmp = std::getenv("TMPDIR");
    for (std::string folder :
         {std::string("/dev/shm"), std::string(tmp && tmp[0] == '/' ? tmp : "/tmp")}) {
        std::string pattern = folder + "/vx-fuzz-media-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0) continue;
        close(fd);
        s.file = pattern;
        std::atexit(RemoveFile);
        return 0;
    }
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    State& s = TheState();
    FILE* out = std::fopen(s.file.c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
    dshow::FileSource* source = nullptr;
    if (FAILED(dshow::FileSource::Open(s.output, s.file, &source))) {
        if (source) std::abort();  // a refusal hands out nothing
        return 0;
    }
    std::shared_ptr<audio::Clip> clip = source->Samples();
    while (!clip->Ready()) std::this_thread::yield();
    const audio::Pcm& pcm = clip->Samples();
    if (pcm.format.rate != s.output->Rate() || pcm.format.channels != 2 || pcm.format.bits != 16)
        std::abort();
    if (pcm.frames > 0 && !pcm.data) std::abort();
    // Every frame is there: the last one is read (the sanitizer checks the bytes exist).
    if (pcm.frames > 0) {
        volatile std::uint8_t last = pcm.data[pcm.frames * 4 - 1];
        (void)last;
    }
    if (source->Duration() != dshow::TimeOfFrames(pcm.frames, pcm.format.rate)) std::abort();
    clip = nullptr;
    source->Release();
    return 0;
}
