// Runs with SDL's disk audio driver: what the graphs play is read back from its recording.
#include <gtest/gtest.h>

#include "platform/dsound/dsound.h"
#include "tests/platform/dshow/graph_support.h"
#include "tests/platform/dsound/disk_capture.h"

using testing_audio::FirstSound;
using testing_audio::ReadDiskAudio;
using testing_dshow::Graph;

// Both controls count in hundredths of a decibel, so -2000 multiplies by 10^(-2000/2000) = 0.1.
// The left side gets the volume alone, 16000 * 0.1 = 1600. The right side gets volume and balance,
// 16000 * 0.1 * 0.1 = 160.
TEST(GraphDiskOutput, VolumeAndBalanceScaleTheStream) {
    constexpr int Frames = 4410;
    // A constant level gives each frame the same expected value, so the frames can be compared
    // exactly.
    WString wave =
        testing_dshow::WriteLevelWave(testing_dshow::WorkFile("level.wav"), Frames, 16000, 16000);
    {
        // The inner block destroys the graph, which releases its interfaces, before the recording
        // is read.
        Graph g;
        ASSERT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), S_OK);
        ASSERT_EQ(g.audio->put_Volume(-2000), S_OK);  // -20 dB
        ASSERT_EQ(g.audio->put_Balance(-2000),
                  S_OK);  // towards the left: the right a further -20 dB
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        ASSERT_EQ(g.NextEvent(), EC_COMPLETE);
    }
    auto out = ReadDiskAudio();
    std::size_t start = FirstSound(out);
    // Guards the indexing below. It also fails when nothing was heard, as the start is then the
    // end of the recording.
    ASSERT_LE(start + Frames, out.size());
    for (int k = 0; k < Frames; ++k) {
        ASSERT_EQ(out[start + k].left, 1600) << k;
        ASSERT_EQ(out[start + k].right, 160) << k;
    }
    // Nothing may sound after the last frame, so a repeated or overlong stream fails here.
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
    // Ends at the last frame that isn't silent, so silence recorded after the tone doesn't count
    // towards its length.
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

// Mixing is plain addition: the graph's 3000 and -3000 over the buffer's 500 give 3500 and -2500.
TEST(GraphDiskOutput, GraphsAndDirectSoundBuffersShareTheMix) {
    constexpr int Frames = 4410;
    WString wave =
        testing_dshow::WriteLevelWave(testing_dshow::WorkFile("shared.wav"), Frames, 3000, -3000);
    {
        IDirectSound8* ds = nullptr;
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        // 400 bytes are 200 mono frames, far fewer than the graph's 4410, so the buffer has to
        // loop to last through the stream.
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 400, 0, &wfx, {}};
        IDirectSoundBuffer* buffer = nullptr;
        ASSERT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        LPVOID p;
        DWORD n;
        ASSERT_EQ(buffer->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        for (DWORD i = 0; i < n / 2; ++i) static_cast<std::int16_t*>(p)[i] = 500;
        buffer->Unlock(p, n, nullptr, 0);

        Graph g;
        ASSERT_EQ(g.builder->RenderFile(wave.c_str(), nullptr), S_OK);
        // The buffer starts before the graph and stops after its completion, so that each of the
        // graph's frames meets it.
        ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
        ASSERT_TRUE(SUCCEEDED(g.control->Run()));
        ASSERT_EQ(g.NextEvent(), EC_COMPLETE);
        buffer->Stop();
        buffer->Release();
        ds->Release();
    }
    // While the graph played, each side carried both sources; before and after, the buffer alone.
    auto out = ReadDiskAudio();
    // Silent frames are left out of all three counts. A frame of the graph alone, 3000 and -3000,
    // would land in `other`.
    int both = 0, bufferAlone = 0, other = 0;
    for (const auto& f : out) {
        if (f.left == 3500 && f.right == -2500) {
            ++both;
        } else if (f.left == 500 && f.right == 500) {
            ++bufferAlone;
        } else if (f.left || f.right) {
            ++other;
        }
    }
    EXPECT_EQ(both, Frames);
    EXPECT_GT(bufferAlone, 0);
    EXPECT_EQ(other, 0);
}
