// libFuzzer target: arbitrary bytes as a scene's WAV data, made into a DirectSound buffer by
// the sound objects with the sound device started (the dummy audio driver mixes it), then set
// up and played as the objects play it: volume and pan, the preview's single play from the
// start, a looping play, and a stop. A buffer made must hold the data whole, lock in full and
// report the states it is put in. With VX_FUZZ_SEEDS=<folder> it first writes WAV files of
// every sample format DirectSound takes and of some it refuses, with the chunks in several
// orders and sizes.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "player/VX_Sound_Ctrl.h"
#include "tools/ArchiveWriter.h"

namespace {

HWND SaverWindow() { return reinterpret_cast<HWND>(std::uintptr_t(0x40000001)); }

struct Format {
    std::uint16_t tag, channels;
    std::uint32_t rate;
    std::uint16_t bits;
    std::uint32_t fmtBytes;  // 16, 18 (with a zero extra size) or more
};

// A WAV file of the format with `frames` frames of a ramp; `dataFirst` puts the data chunk
// before the format chunk, and a LIST chunk of odd size (with its pad byte) goes between.
std::vector<std::uint8_t> Wave(const Format& f, std::uint32_t frames, bool dataFirst = false,
                               bool list = false) {
    const std::uint16_t align = std::uint16_t(f.channels * f.bits / 8);
    tools::ArchiveWriter fmt;
    fmt.Bytes({'f', 'm', 't', ' '}).UInt(f.fmtBytes).Short(std::int16_t(f.tag));
    fmt.Short(std::int16_t(f.channels)).UInt(f.rate).UInt(f.rate * align);
    fmt.Short(std::int16_t(align)).Short(std::int16_t(f.bits));
    for (std::uint32_t i = 16; i < f.fmtBytes; ++i) fmt.Byte(0);
    tools::ArchiveWriter data;
    const std::uint32_t bytes = frames * align;
    data.Bytes({'d', 'a', 't', 'a'}).UInt(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i) data.Byte(std::uint8_t(i * 7));
    tools::ArchiveWriter extra;
    if (list) extra.Bytes({'L', 'I', 'S', 'T'}).UInt(5).Bytes({'I', 'N', 'F', 'O', 'x', 0});
    const std::vector<std::uint8_t>& first = dataFirst ? data.Data() : fmt.Data();
    const std::vector<std::uint8_t>& second = dataFirst ? fmt.Data() : data.Data();
    tools::ArchiveWriter w;
    w.Bytes({'R', 'I', 'F', 'F'})
        .UInt(std::uint32_t(4 + first.size() + extra.Size() + second.size()));
    w.Bytes({'W', 'A', 'V', 'E'});
    w.Append(first).Append(extra.Data()).Append(second);
    return w.Data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    std::vector<std::vector<std::uint8_t>> seeds;
    const Format formats[] = {
        {1, 1, 8000, 8, 16},        {1, 2, 11025, 8, 16},  {1, 1, 22050, 16, 16},
        {1, 2, 44100, 16, 18},      {1, 2, 48000, 16, 40}, {1, 1, 100, 8, 16},
        {1, 2, 200000, 16, 16},                             // the ends of the rates taken
        {1, 1, 44100, 24, 16},      {1, 6, 44100, 16, 16},  // refused: 24 bits, six channels
        {3, 2, 44100, 32, 18},      {2, 1, 22050, 4, 20},   // refused: floats, ADPCM
        {0xFFFE, 2, 44100, 16, 40},                         // refused: the extensible form
    };
    for (const Format& f : formats) seeds.push_back(Wave(f, 16));
    seeds.push_back(Wave(formats[2], 1));        // a single frame
    seeds.push_back(Wave(formats[2], 3, true));  // the data chunk first
    seeds.push_back(Wave(formats[3], 5, false, true));
    std::vector<std::uint8_t> cut = Wave(formats[3], 64);
    cut.resize(cut.size() - 100);  // the data chunk runs past the end
    seeds.push_back(cut);
    int n = 0;
    for (const std::vector<std::uint8_t>& bytes : seeds)
        std::ofstream(std::string(folder) + "/seed" + std::to_string(n++) + ".wav",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = StartDirectSound(SaverWindow());
    if (!started) std::abort();
    VX_WAV_Constructor wav;
    // The raw volume and balance come from the archive as any 32-bit values; here from the
    // last bytes, scaled past the 0 to 100 the sound objects hold them to.
    if (size >= 2) {
        wav.volume.value = unsigned(data[size - 2]) * 2;
        wav.balance.value = unsigned(data[size - 1]) * 2;
    }
    const bool read = wav.PrepareFromData(data, size);
    if (!read) {
        if (wav.buffer || wav.duration != 0) std::abort();
        return 0;
    }
    if (wav.duration < 0) std::abort();
    IDirectSoundBuffer8* buffer = wav.buffer;
    if (!buffer) return 0;  // a format DirectSound does not take: silent, with its length
    wav.PrepareSound();     // volume and pan

    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER)) || !p1 || n1 == 0 ||
        n1 > size || p2 || n2)
        std::abort();
    unsigned sum = 0;
    for (DWORD i = 0; i < n1; ++i) sum += static_cast<const std::uint8_t*>(p1)[i];
    buffer->Unlock(p1, n1, p2, n2);
    if (sum == 0xFFFFFFFFu) std::abort();  // keeps the reads

    wav.GetPreviewImage(1);  // the single play from the start
    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status)) || (status & DSBSTATUS_LOOPING)) std::abort();
    buffer->SetCurrentPosition(0);
    if (FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING)) || FAILED(buffer->GetStatus(&status)) ||
        !(status & DSBSTATUS_PLAYING) || !(status & DSBSTATUS_LOOPING))
        std::abort();
    if (FAILED(buffer->Stop()) || FAILED(buffer->GetStatus(&status)) ||
        (status & DSBSTATUS_PLAYING))
        std::abort();
    return 0;
}
