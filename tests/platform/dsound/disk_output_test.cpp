// Runs with SDL's disk audio driver: what the buffers play is read back from its recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dsound/dsound.h"
#include "tests/platform/dsound/disk_capture.h"

using testing_audio::FirstSound;
using testing_audio::ReadDiskAudio;

namespace {

// No window is created, so the value may only be passed on as a handle and must not be
// dereferenced.
HWND FakeWindow() { return reinterpret_cast<HWND>(std::uintptr_t(0x40000001)); }

// With two channels of 2 bytes a frame takes 4 bytes, so 44100 Hz gives 176400 bytes per second.
WAVEFORMATEX Stereo16(DWORD rate) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = 2;
    w.nSamplesPerSec = rate;
    w.nBlockAlign = 4;
    w.nAvgBytesPerSec = rate * 4;
    w.wBitsPerSample = 16;
    return w;
}

// Keeps the device and a looping primary buffer for one block of a test. Buffers it hands out
// belong to the caller. The block must close before the recording is read, because the file is
// complete only after the last user of the output has gone.
struct Device {
    Device() {
        EXPECT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        EXPECT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                          DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS,
                          0,
                          0,
                          nullptr,
                          {}};
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
        EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    }
    ~Device() {
        primary->Release();
        ds->Release();
    }

    // A buffer filled with the given frames, as the player fills one from a WAV file.
    IDirectSoundBuffer8* Buffer(const std::vector<std::int16_t>& samples) {
        WAVEFORMATEX wfx = Stereo16(44100);
        // The vector counts left and right values separately: 4410 frames are 8820 samples and
        // 17640 bytes.
        DWORD bytes = DWORD(samples.size() * 2);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                          DSBCAPS_STICKYFOCUS | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME,
                          bytes,
                          0,
                          &wfx,
                          {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
        IDirectSoundBuffer8* b8 = nullptr;
        // The query adds a reference of its own, so b can be released and b8 alone keeps the
        // buffer until the caller releases it.
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), S_OK);
        b->Release();
        LPVOID p = nullptr;
        DWORD n = 0;
        // The flag overrides the zero length and locks the whole buffer. Starting at offset 0, the
        // region cannot wrap, so no second pointer is asked for.
        EXPECT_EQ(b8->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        EXPECT_EQ(n, bytes);
        std::memcpy(p, samples.data(), n);
        EXPECT_EQ(b8->Unlock(p, n, nullptr, 0), DS_OK);
        return b8;
    }

    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
};

// Zero means neither playing nor looping. After a timeout the playing bit is still set, so that
// fails here too.
void WaitUntilStopped(IDirectSoundBuffer8* b) {
    EXPECT_EQ(testing_audio::WaitUntilStopped(b), 0u);
}

}  // namespace

TEST(DiskOutput, LoopingBufferRepeatsItsSamplesExactly) {
    constexpr int Frames = 4410;  // 0.1 s
    std::vector<std::int16_t> samples;
    // Left stays within 1000 to 15999 and right within -9999 to -1000. No frame is silent, so the
    // first sound is frame 0, and swapped channels show by their sign. The right values do not
    // repeat within a pass, so a dropped or doubled frame shows as well.
    for (int i = 0; i < Frames; ++i) {
        samples.push_back(std::int16_t(1000 + (i * 37) % 15000));
        samples.push_back(std::int16_t(-1000 - (i * 11) % 9000));
    }
    {
        Device device;
        IDirectSoundBuffer8* b = device.Buffer(samples);
        ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        // Until the recording holds four passes, whatever the machine's load.
        testing_audio::WaitForRecording(4 * Frames);
        ASSERT_EQ(b->Stop(), DS_OK);
        b->Release();
    }
    auto out = ReadDiskAudio();
    std::size_t start = FirstSound(out);
    // The wait for four passes also counts silence recorded before Play, so only three passes are
    // demanded after the first sound.
    ASSERT_LE(start + 3 * Frames, out.size()) << "the recording holds fewer than three passes";
    for (int k = 0; k < 3 * Frames; ++k) {
        const auto& f = out[start + k];
        // For k = 4411 the remainder is 1, so the frame is compared with samples[2] and
        // samples[3], the second frame of the next pass.
        ASSERT_EQ(f.left, samples[2 * (k % Frames)]) << "frame " << k;
        ASSERT_EQ(f.right, samples[2 * (k % Frames) + 1]) << "frame " << k;
    }
}

TEST(DiskOutput, VolumePanAndMasterVolumeScaleTheOutput) {
    constexpr int Frames = 2205;  // 50 ms of a constant level
    std::vector<std::int16_t> samples(2 * Frames, 16000);
    {
        Device device;
        IDirectSoundBuffer8* b = device.Buffer(samples);
        ASSERT_EQ(b->SetVolume(-2000), DS_OK);              // -20 dB on both sides
        ASSERT_EQ(b->SetPan(2000), DS_OK);                  // a further -20 dB on the left
        ASSERT_EQ(device.primary->SetVolume(-600), DS_OK);  // master -6 dB
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        // The first pass has to end before the master is muted, or its remaining frames would be
        // recorded as silence.
        WaitUntilStopped(b);

        // Muted through the master volume, the buffer plays without a sound.
        ASSERT_EQ(device.primary->SetVolume(DSBVOLUME_MIN), DS_OK);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        WaitUntilStopped(b);
        b->Release();
    }
    auto out = ReadDiskAudio();
    std::size_t start = FirstSound(out);
    ASSERT_LE(start + Frames, out.size());
    for (int k = 0; k < Frames; ++k) {
        // The exact products are 80.19 and 801.9, so the 802 on the right needs rounding to
        // nearest; cutting off the fraction would give 801.
        ASSERT_EQ(out[start + k].left, 80) << k;    // 16000 x 0.1 x 0.1 x 0.501
        ASSERT_EQ(out[start + k].right, 802) << k;  // 16000 x 0.1 x 0.501
    }
    // No sound after the first pass shows both that it ended after 2205 frames and that the second
    // was muted.
    EXPECT_EQ(FirstSound(out, start + Frames), out.size());
}
