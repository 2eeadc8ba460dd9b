// Runs with SDL's disk audio driver: what the sound objects play is read back from its
// recording.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "player/VX_Sound_Ctrl.h"
#include "scene/DocumentContext.h"
#include "tests/platform/dsound/disk_capture.h"

using testing_audio::FirstSound;
using testing_audio::ReadDiskAudio;
using testing_sound::MakeWave;
using testing_sound::WaveSpec;

namespace {

class ShownLine : public KVI_Timing {};  // shown, fade 1

}  // namespace

// One WAV object at volume 75 and balance 25, copied into two documents as two monitors
// hold it: the recording carries it once, at -12.5 dB with the right side 25 dB lower still.
TEST(SoundOnDisk, OneSoundOfTwoDocumentsPlaysOnceAtItsVolumeAndPan) {
    constexpr std::uint32_t Frames = 2205;  // 50 ms of a constant level
    WaveSpec spec;
    spec.frames = Frames;
    spec.left = spec.right = 16000;
    const auto wave = MakeWave(spec);
    GUID id{};
    id.Data1 = 99;
    {
        ASSERT_TRUE(StartDirectSound(reinterpret_cast<HWND>(std::uintptr_t(0x40000001))));
        SetMasterVolume(false, 100);
        std::unique_ptr<VX_Sound> copies[2];
        VX_WAV_Constructor* wavs[2] = {};
        for (int monitor = 0; monitor < 2; ++monitor) {
            SetCurrentDocument(
                reinterpret_cast<KVI_DocResManager*>(std::uintptr_t(0x1000 * (monitor + 1))));
            auto* wav = new VX_WAV_Constructor;
            wav->volume.SetValue(75);
            wav->balance.SetValue(25);
            ASSERT_TRUE(wav->PrepareFromData(wave.data(), wave.size()));
            wav->PrepareSound();               // volume and pan onto the buffer
            wav->timing.value = TimingRandom;  // plays once per appearance
            wav->timing.SetTimeLine(new ShownLine);
            wavs[monitor] = wav;
            copies[monitor] = std::make_unique<VX_Sound>(wav, id);
        }
        for (auto& c : copies) c->Advance(0.01f);
        testing_audio::WaitUntilStopped(wavs[0]->buffer);
        DWORD status = 0;
        wavs[1]->buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        SetCurrentDocument(nullptr);
        copies[0].reset();
        copies[1].reset();
        ReleaseDirectSound();
    }
    auto out = ReadDiskAudio();
    std::size_t start = FirstSound(out);
    ASSERT_LE(start + Frames, out.size());
    const double gain = std::pow(10.0, -1250 / 2000.0);
    const double right = gain * std::pow(10.0, -2500 / 2000.0);
    for (std::uint32_t k = 0; k < Frames; ++k) {
        ASSERT_NEAR(out[start + k].left, 16000 * gain, 2.0) << k;
        ASSERT_NEAR(out[start + k].right, 16000 * right, 2.0) << k;
    }
    EXPECT_EQ(FirstSound(out, start + Frames), out.size()) << "played once, by one copy";
}
