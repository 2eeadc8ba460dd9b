// What the sound-object and playlist tests share: WAV files composed chunk by chunk, and the
// fake documents under which each monitor's copy of a scene is filed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_sound {

struct WaveSpec {
    std::uint16_t format = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint32_t avgBytes = 44100 * 4;
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::uint32_t fmtSize = 16;  // the "fmt " chunk's declared size
    std::uint32_t frames = 0;
    std::int16_t left = 0, right = 0;  // the constant level of every frame
    std::int64_t dataSizeDelta = 0;    // added to the "data" chunk's declared size
    bool withFmt = true;
};

inline std::vector<std::uint8_t> MakeWave(const WaveSpec& s) {
    std::vector<std::uint8_t> b;
    auto dword = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    auto word = [&](std::uint16_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    const std::uint32_t data = s.frames * s.blockAlign;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    dword(0);  // patched below
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    if (s.withFmt) {
        b.insert(b.end(), {'f', 'm', 't', ' '});
        dword(s.fmtSize);
        const std::size_t start = b.size();
        word(s.format);
        word(s.channels);
        dword(s.rate);
        dword(s.avgBytes);
        word(s.blockAlign);
        word(s.bits);
        while (b.size() - start < s.fmtSize) b.push_back(0);
        if (s.fmtSize % 2) b.push_back(0);
    }
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    dword(std::uint32_t(std::int64_t(data) + s.dataSizeDelta));
    for (std::uint32_t i = 0; i < s.frames; ++i) {
        if (s.blockAlign == 4) {
            word(std::uint16_t(s.left));
            word(std::uint16_t(s.right));
        } else {
            for (int k = 0; k < s.blockAlign; ++k) b.push_back(0x80);
        }
    }
    const std::uint32_t riff = std::uint32_t(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = std::uint8_t(riff >> (8 * i));
    return b;
}

}  // namespace testing_sound
