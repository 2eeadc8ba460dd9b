// Runs with SDL's disk audio driver: an MP3 sound object's volume and balance, read back from
// the recording of what its graph played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "player/VX_Sound_Ctrl.h"
#include "tests/platform/dsound/disk_capture.h"

using testing_audio::FirstSound;
using testing_audio::ReadDiskAudio;

namespace {
class ShownLine : public KVI_Timing {};  // shown, fade 1
}  // namespace

// The tone peaks at half of full scale. Volume 75 is -10 dB on both sides; balance 25 lowers
// the right side by a further 20 dB.
TEST(Mp3OnDisk, VolumeAndBalanceReachTheGraph) {
    std::ifstream in(VX_TEST_MEDIA_DIR "/tone.mp3", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    {
        auto* mp3 = new VX_MP3_Constructor;
        mp3->sound.SetFileName(u"tone.mp3");
        mp3->sound.SetData(bytes.data(), std::uint32_t(bytes.size()));
        mp3->volume.SetValue(75);
        mp3->balance.SetValue(25);
        mp3->PrepareSound();
        mp3->timing.SetTimeLine(new ShownLine);
        VX_Sound sound(mp3, GUID{});
        sound.Advance(0.1f);
        testing_audio::WaitForRecording(44100);  // a second of recording at least
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        sound.SetVisible(false);
    }
    const auto out = ReadDiskAudio();
    const std::size_t start = FirstSound(out);
    ASSERT_LT(start + 22050, out.size()) << "half a second of the tone was recorded";
    int left = 0, right = 0;
    for (std::size_t k = start; k < start + 22050; ++k) {
        left = std::max(left, std::abs(int(out[k].left)));
        right = std::max(right, std::abs(int(out[k].right)));
    }
    const double fullScalePeak = 16384.0;
    EXPECT_NEAR(left, fullScalePeak * std::pow(10.0, -1000 / 2000.0), 0.08 * 5181.0);
    EXPECT_NEAR(double(right) / left, std::pow(10.0, -2000 / 2000.0), 0.02);
}
