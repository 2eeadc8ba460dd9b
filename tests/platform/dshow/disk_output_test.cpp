// Runs with SDL's disk audio driver: what the graphs play is read back from its recording.
#include <gtest/gtest.h>

#include "tests/platform/dshow/graph_support.h"
#include "tests/platform/dsound/disk_capture.h"

using testing_audio::FirstSound;
using testing_audio::ReadDiskAudio;
using testing_dshow::Graph;

TEST(GraphDiskOutput, VolumeAndBalanceScaleTheStream) {
  constexpr int Frames = 4410;
  WString wave = testing_dshow::WriteLevelWave(testing_dshow::WorkFile("level.wav"), Frames, 16000, 16000);
  {
    Graph g;
    ASSERT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), S_OK);
    ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);   // -20 dB
    ASSERT_EQ(g.audio->put_Balance(-2000), S_OK);  // towards the left: the right a further -20 dB
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(), EC_COMPLETE);
  }
  auto out = ReadDiskAudio();
  std::size_t start = FirstSound(out);
  ASSERT_LE(start + Frames, out.size());
  for (int k = 0; k < Frames; ++k) {
    ASSERT_EQ(out[start + k].left, 1600) << k;
    ASSERT_EQ(out[start + k].right, 160) << k;
  }
  EXPECT_EQ(FirstSound(out, start + Frames), out.size());
}

TEST(GraphDiskOutput, Mp3IsDecodedAndPlayedAtItsLength) {
  {
    Graph g;
    ASSERT_EQ(g.builder->RenderFile(testing_dshow::Media("tone.mp3").c_str(), nullptr), S_OK);
    ASSERT_TRUE(SUCCEEDED(g.control->Run()));
    ASSERT_EQ(g.NextEvent(), EC_COMPLETE);
  }
  auto out = ReadDiskAudio();
  std::size_t start = FirstSound(out);
  ASSERT_LT(start, out.size()) << "nothing was heard";
  std::size_t last = start;
  int peak = 0;
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i].left || out[i].right) last = i;
    peak = std::max(peak, std::abs(int(out[i].left)));
  }
  // Half a second of a tone at half of full scale, give or take the encoder's padding.
  EXPECT_NEAR(double(last - start), 22050.0, 2205.0);
  EXPECT_NEAR(peak, 16384, 1600);
}
