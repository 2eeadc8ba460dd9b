/*
 * Mixes playing voices into one interleaved stereo 16-bit buffer, resampling each to the output
 * rate. A voice joins the mixer's list when constructed and leaves it when destroyed, and its
 * methods share the mixer's one lock with Mix, so a change takes effect between buffers. Under
 * that lock Mix lets Render add each voice to a float accumulator, then adds the total to the
 * caller's buffer. Listeners of voices that ended are called after the lock is released.
 */
#include "platform/dsound/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

namespace {

// Positions and steps are fixed point: whole frames in the upper 32 bits, the fraction of a frame
// in the lower 32.
constexpr int FractionBits = 32;
constexpr std::uint64_t One = std::uint64_t(1) << FractionBits;
constexpr float FractionScale = 1.0f / 4294967296.0f;

struct Frame {
    float left;
    float right;
};

template <int Bits, int Channels>
Frame ReadFrame(const std::uint8_t* data, std::size_t index) {
    constexpr int Block = Bits / 8 * Channels;
    const std::uint8_t* p = data + index * Block;
    float s[Channels];
    for (int c = 0; c < Channels; ++c) {
        if constexpr (Bits == 8) {
            // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0 and 192 becomes
            // 0.5.
            s[c] = (float(p[c]) - 128.0f) * (1.0f / 128.0f);
        } else {
            auto v = std::int16_t(std::uint16_t(p[2 * c]) | (std::uint16_t(p[2 * c + 1]) << 8));
            s[c] = float(v) * (1.0f / 32768.0f);
        }
    }
    if constexpr (Channels == 1) {
        return {s[0], s[0]};
    } else {
        return {s[0], s[1]};
    }
}

// Linear interpolation between neighbouring frames; a step of exactly one frame at a
// fraction of zero reproduces the samples unchanged.
template <int Bits, int Channels>
std::uint64_t RenderFrames(const Pcm& pcm, std::uint64_t limit, bool looping,
                           std::uint64_t position, std::uint64_t step, Frame gain, float* out,
                           std::size_t frames, bool* ended) {
    *ended = false;
    // Must not be zero, since a looping voice takes the position modulo this; Render handles an
    // empty limit before calling.
    const std::uint64_t end = limit << FractionBits;
    for (std::size_t i = 0; i < frames; ++i) {
        if (position >= end) {
            if (!looping) {
                *ended = true;
                return end;
            }
            // The remainder keeps the overshoot, so a loop of 10 frames reached at 10.5 goes on
            // from 0.5 without a timing jump.
            position %= end;
        }
        std::size_t index = std::size_t(position >> FractionBits);
        float fraction = float(position & (One - 1)) * FractionScale;
        Frame a = ReadFrame<Bits, Channels>(pcm.data, index);
        Frame v = a;
        if (fraction != 0.0f) {
            // After the last frame a looping voice blends into the first one, while a one-shot
            // voice holds its last value.
            std::size_t nextIndex = index + 1 < limit ? index + 1 : (looping ? 0 : index);
            Frame b = ReadFrame<Bits, Channels>(pcm.data, nextIndex);
            v.left = a.left + (b.left - a.left) * fraction;
            v.right = a.right + (b.right - a.right) * fraction;
        }
        out[2 * i] += v.left * gain.left;
        out[2 * i + 1] += v.right * gain.right;
        position += step;
    }
    // Catches a voice that runs out exactly with the buffer, so its end is reported now and not
    // one Mix later.
    if (position >= end && !looping) {
        *ended = true;
        return end;
    }
    return position;
}

using RenderFn = std::uint64_t (*)(const Pcm&, std::uint64_t, bool, std::uint64_t, std::uint64_t,
                                   Frame, float*, std::size_t, bool*);

RenderFn RendererFor(const PcmFormat& format) {
    // Any width but 8 is read as 16-bit and any channel count but 1 as stereo, so clips must hold
    // only those layouts.
    if (format.bits == 8) return format.channels == 1 ? RenderFrames<8, 1> : RenderFrames<8, 2>;
    return format.channels == 1 ? RenderFrames<16, 1> : RenderFrames<16, 2>;
}

}  // namespace

float GainFromMillibels(LONG millibels) {
    if (millibels <= SilentMillibels) return 0.0f;
    if (millibels >= 0) return 1.0f;
    // Hundredths of a decibel to an amplitude factor: -600 is -6 dB, 10^-0.3, about 0.5.
    return float(std::pow(10.0, double(millibels) / 2000.0));
}

StereoGain VolumePanGain(LONG volume, LONG pan) {
    float level = GainFromMillibels(volume);
    StereoGain g{level, level};
    // Panning only lowers the opposite side: a pan of 1000 cuts the left by 10 dB, to about 0.32,
    // and leaves the right as it is.
    if (pan > 0) g.left *= GainFromMillibels(-pan);
    if (pan < 0) g.right *= GainFromMillibels(pan);
    return g;
}

Voice::Voice(Mixer& mixer, std::shared_ptr<Clip> clip) : mixer(mixer), clip(std::move(clip)) {
    std::lock_guard guard(mixer.lock);
    mixer.voices.push_back(this);
}

Voice::~Voice() {
    // The list holds plain pointers; taking the lock makes destruction wait for a running mix
    // before the entry goes.
    std::lock_guard guard(mixer.lock);
    std::erase(mixer.voices, this);
}

void Voice::Play(bool loop) {
    std::lock_guard guard(mixer.lock);
    // The position is left alone, so a stopped voice resumes where it was.
    playing = true;
    looping = loop;
    ended = false;
}

void Voice::Stop() {
    std::lock_guard guard(mixer.lock);
    playing = false;
    ended = false;
}

bool Voice::IsPlaying() const {
    std::lock_guard guard(mixer.lock);
    return playing;
}

bool Voice::IsLooping() const {
    std::lock_guard guard(mixer.lock);
    return looping;
}

bool Voice::HasEnded() const {
    std::lock_guard guard(mixer.lock);
    return ended;
}

void Voice::SetPosition(std::uint64_t frame) {
    std::lock_guard guard(mixer.lock);
    // The cap keeps the shift below within 64 bits: 2^31 frames become 2^63.
    frame = std::min<std::uint64_t>(frame, std::uint64_t(1) << 31);
    position = frame << FractionBits;
    ended = false;
}

std::uint64_t Voice::Position() const {
    std::lock_guard guard(mixer.lock);
    return position >> FractionBits;
}

void Voice::SetEnd(std::uint64_t frame) {
    std::lock_guard guard(mixer.lock);
    // Applies to one-shot play only; a looping voice runs over the whole clip.
    endFrame = frame;
}

void Voice::SetGain(StereoGain g) {
    std::lock_guard guard(mixer.lock);
    gain = g;
}

void Voice::SetMaster(std::shared_ptr<const std::atomic<float>> level) {
    std::lock_guard guard(mixer.lock);
    master = std::move(level);
}

void Voice::SetRewindAtEnd(bool rewind) {
    std::lock_guard guard(mixer.lock);
    rewindAtEnd = rewind;
}

void Voice::SetEndListener(std::weak_ptr<EndListener> l) {
    std::lock_guard guard(mixer.lock);
    listener = std::move(l);
}

Mixer::Mixer(int outputRate) : outputRate(outputRate) {}

void Mixer::Mix(std::int16_t* out, std::size_t frames) {
    std::vector<std::weak_ptr<EndListener>> ended;
    {
        std::lock_guard guard(lock);
        accumulator.assign(frames * 2, 0.0f);
        for (Voice* voice : voices) {
            if (voice->playing && voice->clip && voice->clip->Ready()) Render(*voice, frames);
        }
        for (std::size_t i = 0; i < frames * 2; ++i) {
            // The total is added to what the buffer already holds, so the caller must fill it
            // first, with silence if nothing else. Clamping comes last, so loud voices may cancel
            // out before anything is clipped.
            float sum = float(out[i]) + std::nearbyint(accumulator[i] * 32768.0f);
            out[i] = std::int16_t(std::clamp(sum, -32768.0f, 32767.0f));
        }
        // Takes the list while locked and leaves the member empty for the next mix.
        ended.swap(endedListeners);
    }
    // Listeners take their own locks and may look at voices again.
    for (auto& weak : ended) {
        if (auto l = weak.lock()) l->VoiceEnded();
    }
}

void Mixer::Render(Voice& voice, std::size_t frames) {
    const Pcm& pcm = voice.clip->Samples();
    std::uint64_t limit =
        voice.looping ? pcm.frames : std::min<std::uint64_t>(pcm.frames, voice.endFrame);
    bool ended = false;
    if (limit == 0 || pcm.format.rate <= 0) {
        // Nothing to play: a one-shot voice ends at once, a looping one stays silent.
        ended = !voice.looping;
    } else {
        float level = voice.master ? voice.master->load(std::memory_order_relaxed) : 1.0f;
        Frame gain{voice.gain.left * level, voice.gain.right * level};
        // A 22050 Hz clip at 44100 output advances half a frame per output frame; equal rates give
        // exactly One. The output rate must not be zero.
        std::uint64_t step =
            (std::uint64_t(pcm.format.rate) << FractionBits) / std::uint64_t(outputRate);
        voice.position = RendererFor(pcm.format)(pcm, limit, voice.looping, voice.position, step,
                                                 gain, accumulator.data(), frames, &ended);
    }
    if (ended) {
        voice.playing = false;
        voice.ended = true;
        // Without the rewind a played-out voice stays at its end, and playing it again ends at
        // once unless it is moved.
        if (voice.rewindAtEnd) voice.position = 0;
        if (!voice.listener.expired()) endedListeners.push_back(voice.listener);
    }
}

}  // namespace platform::audio
