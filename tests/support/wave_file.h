// WAV files composed chunk by chunk, for the sound tests: any "fmt " chunk (or none), any
// declared sizes, and frames of a constant level.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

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
    for (char c : {'R', 'I', 'F', 'F'}) b.push_back(std::uint8_t(c));
    dword(0);  // patched below
    for (char c : {'W', 'A', 'V', 'E'}) b.push_back(std::uint8_t(c));
    if (s.withFmt) {
        for (char c : {'f', 'm', 't', ' '}) b.push_back(std::uint8_t(c));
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
    for (char c : {'d', 'a', 't', 'a'}) b.push_back(std::uint8_t(c));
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

}  // namespace test_support
