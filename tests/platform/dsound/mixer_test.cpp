/*
 * Checks the arithmetic and the playback states of the software mixer without an audio device.
 * Each test wraps hand-made sample bytes in a clip, attaches voices to a mixer and pulls frames
 * with Mix on its own thread, so time advances only by the frames asked for. Successive calls on
 * one mixer therefore continue where the last one stopped, and their order is part of each test.
 * Expected output is written out as exact sample values, which makes rounding, clamping and
 * positions visible.
 */
#include "platform/dsound/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace platform::audio;

namespace {

// Owns the sample bytes that its Pcm points into, so the vector must not be changed after
// construction. Without publishing, the clip stays pending until PublishNow.
class TestClip : public Clip {
public:
    TestClip(PcmFormat format, std::vector<std::uint8_t> bytes, bool publish = true)
        : bytes(std::move(bytes)) {
        pcm.format = format;
        // The parameter of the same name has already been moved from, so the member has to be
        // named through this.
        pcm.data = this->bytes.data();
        pcm.frames = this->bytes.size() / format.BlockAlign();
        if (publish) Publish(pcm);
    }
    void PublishNow() { Publish(pcm); }

private:
    std::vector<std::uint8_t> bytes;
    Pcm pcm;
};

// 16-bit stereo frames (left, right) as clip bytes.
std::vector<std::uint8_t> Stereo16(const std::vector<std::pair<int, int>>& frames) {
    std::vector<std::uint8_t> b;
    for (auto [l, r] : frames) {
        // The low byte goes first: -1000 is 0xFC18 and becomes 0x18, 0xFC.
        for (int v : {l, r}) {
            b.push_back(std::uint8_t(v & 0xFF));
            b.push_back(std::uint8_t((v >> 8) & 0xFF));
        }
    }
    return b;
}

// The result holds two values per frame, left at even and right at odd indices.
std::vector<std::int16_t> MixFrames(Mixer& mixer, std::size_t frames) {
    std::vector<std::int16_t> out(frames * 2, 0);
    mixer.Mix(out.data(), frames);
    return out;
}

std::vector<int> Left(const std::vector<std::int16_t>& out) {
    std::vector<int> l;
    for (std::size_t i = 0; i < out.size(); i += 2) l.push_back(out[i]);
    return l;
}

class CountingListener : public EndListener {
public:
    void VoiceEnded() override { ++count; }
    int count = 0;
};

}  // namespace

TEST(AudioGain, HundredthsOfADecibelMapToLinearGains) {
    struct Case {
        LONG volume, pan;
        float left, right;
    } cases[] = {
        {0, 0, 1.0f, 1.0f},
        {-600, 0, 0.501187f, 0.501187f},     // -6 dB
        {-2000, 0, 0.1f, 0.1f},              // -20 dB
        {-5000, 0, 0.0031623f, 0.0031623f},  // the player's volume 0
        {-10000, 0, 0.0f, 0.0f},
        {-20000, 0, 0.0f, 0.0f},
        {0, 2000, 0.1f, 1.0f},  // towards the right: the left is lowered
        {0, -2000, 1.0f, 0.1f},
        {0, 10000, 0.0f, 1.0f},
        {0, -10000, 1.0f, 0.0f},
        // Volume 75 and balance 25 of a WAV object: SetVolume(-1250), SetPan(-2500).
        {-1250, -2500, 0.237137f, 0.0133352f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " / " << c.pan);
        // The gain is 10^(hundredths / 2000), and pan lowers only the side it moves away from. For
        // -1250 and -2500 the left is 10^-0.625 = 0.237137, while the right adds both to -3750,
        // giving 10^-1.875 = 0.0133352. At -10000 and below complete silence is expected.
        StereoGain g = VolumePanGain(c.volume, c.pan);
        EXPECT_NEAR(g.left, c.left, 1e-5f);
        EXPECT_NEAR(g.right, c.right, 1e-5f);
    }
}

TEST(AudioMixer, OneShotVoicePlaysItsSamplesAndEnds) {
    Mixer mixer(44100);
    auto clip = std::make_shared<TestClip>(PcmFormat{44100, 2, 16},
                                           Stereo16({{1000, -1000}, {2000, -2000}, {3000, 5}}));
    Voice voice(mixer, clip);
    auto listener = std::make_shared<CountingListener>();
    voice.SetEndListener(listener);
    voice.Play(false);

    auto out = MixFrames(mixer, 5);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1000, -1000, 2000, -2000, 3000, 5, 0, 0, 0, 0}));
    EXPECT_FALSE(voice.IsPlaying());
    EXPECT_TRUE(voice.HasEnded());
    // Without rewinding, the position rests behind the last frame.
    EXPECT_EQ(voice.Position(), 3u);
    EXPECT_EQ(listener->count, 1);
    // Mixing past the end yields silence and must not notify the listener a second time.
    EXPECT_EQ(MixFrames(mixer, 2), (std::vector<std::int16_t>(4, 0)));
    EXPECT_EQ(listener->count, 1);

    // A voice that rewinds at its end starts over when played again.
    voice.SetRewindAtEnd(true);
    voice.SetPosition(2);
    voice.Play(false);
    EXPECT_EQ(Left(MixFrames(mixer, 2)), (std::vector<int>{3000, 0}));
    EXPECT_EQ(voice.Position(), 0u);
    // Rewinding only moves the position; the voice stays silent until Play is called again.
    EXPECT_EQ(Left(MixFrames(mixer, 1)), (std::vector<int>{0}));
    voice.Play(false);
    EXPECT_EQ(Left(MixFrames(mixer, 1)), (std::vector<int>{1000}));
}

TEST(AudioMixer, LoopingVoiceRepeatsUntilStopped) {
    Mixer mixer(44100);
    auto clip =
        std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{10, 0}, {20, 0}, {30, 0}}));
    Voice voice(mixer, clip);
    voice.Play(true);
    // Eight frames are two passes of three and two more, which leaves the position at frame 2,
    // where playback resumes after Stop.
    EXPECT_EQ(Left(MixFrames(mixer, 8)), (std::vector<int>{10, 20, 30, 10, 20, 30, 10, 20}));
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_TRUE(voice.IsLooping());
    voice.Stop();
    EXPECT_EQ(Left(MixFrames(mixer, 2)), (std::vector<int>{0, 0}));
    // Stop keeps the position.
    voice.Play(true);
    EXPECT_EQ(Left(MixFrames(mixer, 2)), (std::vector<int>{30, 10}));
}

TEST(AudioMixer, ConvertsRateAndLayoutAndAppliesGains) {
    Mixer mixer(44100);
    // 8-bit mono at half the output rate: every sample lasts two output frames, the second
    // one halfway to the next sample.
    auto clip = std::make_shared<TestClip>(PcmFormat{22050, 1, 8},
                                           std::vector<std::uint8_t>{128 + 64, 128, 128 - 64});
    Voice voice(mixer, clip);
    voice.Play(false);
    auto out = MixFrames(mixer, 7);
    // 8-bit samples are centred on 128, so 192 becomes 64 * 256 = 16384. The frame between 16384
    // and 0 is their mean, 8192. The last sample has no successor and is held for its second
    // frame, after which the seventh frame is silent.
    EXPECT_EQ(out, (std::vector<std::int16_t>{16384, 16384, 8192, 8192, 0, 0, -8192, -8192, -16384,
                                              -16384, -16384, -16384, 0, 0}));

    // Volume, pan and a master level multiply.
    auto loud = std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{20000, 20000}}));
    Voice second(mixer, loud);
    auto master = std::make_shared<std::atomic<float>>(0.5f);
    second.SetMaster(master);
    second.SetGain(VolumePanGain(-2000, 2000));
    second.Play(true);
    // The first voice has ended by now, so it adds nothing to this frame.
    out = MixFrames(mixer, 1);
    EXPECT_EQ(out[0], 100);   // 20000 * 0.1 * 0.1 * 0.5
    EXPECT_EQ(out[1], 1000);  // 20000 * 0.1 * 0.5
}

TEST(AudioMixer, SumsVoicesAndSaturates) {
    Mixer mixer(44100);
    auto a = std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{30000, -30000}}));
    auto b = std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{10000, -10000}}));
    Voice va(mixer, a), vb(mixer, b);
    va.Play(true);
    vb.Play(true);
    auto out = MixFrames(mixer, 1);
    // The sums are 40000 and -40000, which must be clamped to the 16-bit limits instead of
    // wrapping round.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    vb.Stop();
    EXPECT_EQ(MixFrames(mixer, 1)[0], 30000);
}

TEST(AudioMixer, WaitsForUnpublishedClipsAndEndsEmptyOnes) {
    Mixer mixer(44100);
    auto pending =
        std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{7, 7}, {8, 8}}), false);
    Voice voice(mixer, pending);
    voice.Play(false);
    // An unpublished clip gives silence without moving the position, so no frame is lost and 7 is
    // still the first one heard after publishing.
    EXPECT_EQ(Left(MixFrames(mixer, 2)), (std::vector<int>{0, 0}));
    EXPECT_TRUE(voice.IsPlaying());
    EXPECT_EQ(voice.Position(), 0u);
    pending->PublishNow();
    EXPECT_EQ(Left(MixFrames(mixer, 3)), (std::vector<int>{7, 8, 0}));

    auto empty = std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, std::vector<std::uint8_t>{});
    Voice once(mixer, empty), looped(mixer, empty);
    once.Play(false);
    looped.Play(true);
    // With no frames to step through, Mix must still return. The one-shot voice ends, while the
    // looping one stays in the playing state.
    MixFrames(mixer, 4);
    EXPECT_TRUE(once.HasEnded());
    EXPECT_TRUE(looped.IsPlaying());

    // An end frame cuts a one-shot voice short.
    auto clip =
        std::make_shared<TestClip>(PcmFormat{44100, 2, 16}, Stereo16({{1, 0}, {2, 0}, {3, 0}}));
    Voice cut(mixer, clip);
    // The end is exclusive: frames 0 and 1 are played, and the position stops at 2.
    cut.SetEnd(2);
    cut.Play(false);
    EXPECT_EQ(Left(MixFrames(mixer, 3)), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(cut.Position(), 2u);
}
