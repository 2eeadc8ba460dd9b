// Software mixer shared by DirectSound buffers and DirectShow graphs: voices read PCM clips
// and are summed, with their gains, into the output's 16-bit stereo stream. Plain C++; the
// SDL output (output.h) calls Mix from its audio thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

namespace platform::audio {

// Interleaved little-endian PCM: 8-bit samples are unsigned, 16-bit samples signed.
struct PcmFormat {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    int BlockAlign() const { return channels * bits / 8; }
};

struct Pcm {
    PcmFormat format;
    const std::uint8_t* data = nullptr;
    std::size_t frames = 0;
};

// Samples that voices play. A decoder's clip exists before its samples do: the mixer skips
// a voice until its clip is published, and publishing happens once.
class Clip {
public:
    virtual ~Clip() = default;
    bool Ready() const { return ready.load(std::memory_order_acquire); }
    // Valid once Ready() is true.
    const Pcm& Samples() const { return pcm; }

protected:
    void Publish(const Pcm& samples) {
        pcm = samples;
        ready.store(true, std::memory_order_release);
    }

private:
    Pcm pcm;
    std::atomic<bool> ready{false};
};

// Gains come in hundredths of a decibel, as DirectSound and DirectShow take them:
// 0 is full level, -10000 (and below) is silence.
constexpr LONG SilentMillibels = -10000;
float GainFromMillibels(LONG millibels);

struct StereoGain {
    float left = 1.0f;
    float right = 1.0f;
};
// Volume and pan (or balance), both in hundredths of a decibel: a pan towards one side
// attenuates the other side by its amount (pan 2000 leaves the right at full level and
// lowers the left by 20 dB).
StereoGain VolumePanGain(LONG volume, LONG pan);

// Told on the mixer thread, after the mix, that a voice stopped at its end.
class EndListener {
public:
    virtual ~EndListener() = default;
    virtual void VoiceEnded() = 0;
};

class Mixer;

// One playing position in a clip. Owned by a buffer or a renderer; registered with the mixer
// for its whole life. Every method is safe against the mixer thread.
class Voice {
public:
    Voice(Mixer& mixer, std::shared_ptr<Clip> clip);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    void Play(bool loop);
    void Stop();
    bool IsPlaying() const;
    bool IsLooping() const;
    // Stopped at its end (not rewound, not stopped early).
    bool HasEnded() const;
    // In frames of the clip.
    void SetPosition(std::uint64_t frame);
    std::uint64_t Position() const;
    // A voice that does not loop stops at this frame (at the clip's end when larger).
    void SetEnd(std::uint64_t frame);
    void SetGain(StereoGain gain);
    // A shared level that scales this voice too (DirectSound's primary-buffer volume).
    void SetMaster(std::shared_ptr<const std::atomic<float>> level);
    // A voice that ends without looping returns to its start (DirectSound buffers) instead of
    // staying at its end (DirectShow streams).
    void SetRewindAtEnd(bool rewind);
    void SetEndListener(std::weak_ptr<EndListener> listener);
    const std::shared_ptr<Clip>& GetClip() const { return clip; }

private:
    friend class Mixer;
    static constexpr std::uint64_t NoEnd = ~std::uint64_t(0);

    Mixer& mixer;
    const std::shared_ptr<Clip> clip;
    // Guarded by the mixer's lock.
    std::uint64_t position = 0;  // 32.32 fixed point, in clip frames
    std::uint64_t endFrame = NoEnd;
    bool playing = false;
    bool looping = false;
    bool ended = false;
    bool rewindAtEnd = false;
    StereoGain gain;
    std::shared_ptr<const std::atomic<float>> master;
    std::weak_ptr<EndListener> listener;
};

class Mixer {
public:
    explicit Mixer(int outputRate);
    int OutputRate() const { return outputRate; }
    // Adds every playing voice into `frames` frames of interleaved 16-bit stereo, saturating,
    // then tells the listeners of the voices that ended.
    void Mix(std::int16_t* out, std::size_t frames);

private:
    friend class Voice;
    void Render(Voice& voice, std::size_t frames);

    const int outputRate;
    mutable std::mutex lock;
    std::vector<Voice*> voices;
    std::vector<float> accumulator;
    std::vector<std::weak_ptr<EndListener>> endedListeners;
};

}  // namespace platform::audio
