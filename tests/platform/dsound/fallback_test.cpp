// Without a usable audio device the saver runs silent: buffers still play in real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/dsound/audio/output.h"
#include "platform/dsound/dsound.h"

namespace {

// Returns void because the ASSERT macros leave the function with a plain return.
void ExpectSilentPlayback() {
    auto output = platform::audio::Output::Acquire();
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->IsSilent());

    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    // 400 bytes of 8-bit mono at 8000 frames per second last 50 ms, so the 10 s limit below is
    // reached only on failure.
    WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 400, 0, &wfx, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (status && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        b->GetStatus(&status);
    }
    EXPECT_EQ(status, 0u) << "the buffer never reached its end";
    b->Release();
    ds->Release();
}

}  // namespace

TEST(SilentFallback, DeviceThatCannotBeOpened) {
    // The environment has to be set before the output is acquired in the helper.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The driver exists, but its file cannot be created in a missing folder, so opening fails.
    setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/recording.raw", 1);
    ExpectSilentPlayback();
}

TEST(SilentFallback, NoSuchAudioDriver) {
    // Here the failure comes earlier, as no driver has this name.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ExpectSilentPlayback();
}
