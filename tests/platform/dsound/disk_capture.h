// The recording of SDL's disk audio driver (SDL_AUDIODRIVER=disk): the output's 16-bit
// stereo frames at 44.1 kHz, complete once every user of the output has let it go; and the wait
// for a buffer to play to its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/dsound.h"

namespace testing_audio {

// Waits up to 10 s for the buffer to stop playing; its last status.
inline DWORD WaitUntilStopped(IDirectSoundBuffer8* b) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    DWORD status = DSBSTATUS_PLAYING;
    while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        b->GetStatus(&status);
    }
    return status;
}

struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
};

inline std::vector<StereoFrame> ReadDiskAudio() {
    const char* path = std::getenv("SDL_DISKAUDIOFILE");
    std::vector<StereoFrame> frames;
    if (!path) return frames;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    frames.resize(bytes.size() / sizeof(StereoFrame));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i * 4;
        frames[i].left = std::int16_t(p[0] | (p[1] << 8));
        frames[i].right = std::int16_t(p[2] | (p[3] << 8));
    }
    return frames;
}

// Waits (at most 10 s) until the driver has written at least `frames` frames.
inline void WaitForRecording(std::size_t frames) {
    const char* path = std::getenv("SDL_DISKAUDIOFILE");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code ec;
    while (path && std::chrono::steady_clock::now() < deadline &&
           std::filesystem::file_size(path, ec) < frames * sizeof(StereoFrame)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Index of the first frame that is not silent, or frames.size().
inline std::size_t FirstSound(const std::vector<StereoFrame>& frames, std::size_t from = 0) {
    while (from < frames.size() && frames[from].left == 0 && frames[from].right == 0) ++from;
    return from;
}

}  // namespace testing_audio
