// IDirectSound8 and its buffers over the shared software mixer.
#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "platform/dsound/audio/output.h"
#include "platform/dsound/dsound.h"

namespace platform::dsound {

namespace {

using audio::Output;
using audio::Voice;
using com::ComObject;

// Implements the DirectSound device and its buffers as COM objects over the shared mixer.
// DirectSoundCreate8 acquires the process's output and wraps it in a DeviceState, which the device
// object and its buffers share, so the output stays open while one of them lives. A secondary
// buffer joins a block of PCM bytes to a Voice: Lock hands out pointers into those bytes, and the
// mixer reads the same bytes as it plays. The primary buffer holds no samples; its volume goes
// into the level in DeviceState that scales the device's secondary voices.
constexpr DWORD SecondaryFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS;
// Without DSBCAPS_CTRLPAN here, a primary buffer that asks for pan control is refused at creation,
// which agrees with its SetPan.
constexpr DWORD PrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS;
constexpr DWORD MinFrequency = 100;
constexpr DWORD MaxFrequency = 200000;
// The descriptor's size as this build lays it out, without and with guid3DAlgorithm, and the
// same two sizes in the 32-bit layout, which scene code may quote as numbers.
constexpr DWORD DescSizes[] = {DWORD(offsetof(DSBUFFERDESC, guid3DAlgorithm)),
                               DWORD(sizeof(DSBUFFERDESC)), 20, 36};

// What the device and all its buffers share: the output, and the primary buffer's volume
// as a linear level that scales every secondary buffer.
struct DeviceState {
    std::shared_ptr<Output> output;
    // Atomic because the mixer thread reads it while an application thread may be setting the
    // volume. Each voice holds the pointer too, so a change reaches playing buffers without a list
    // of them.
    std::shared_ptr<std::atomic<float>> master = std::make_shared<std::atomic<float>>(1.0f);
};

// With 8-byte pointers the two sizes of this build are 24 and 40, so 20, 24, 36 and 40 pass; with
// 4-byte pointers they coincide with 20 and 36.
bool IsDescSize(DWORD size) {
    for (DWORD s : DescSizes) {
        if (size == s) return true;
    }
    return false;
}

// Later code divides by the block size, and this check keeps it at 1, 2 or 4. For 16-bit stereo at
// 44100 Hz the block must be 4 and the byte rate 176400. The rate limit comes before the byte-rate
// product, which therefore stays at or below 800000 and cannot overflow.
HRESULT CheckFormat(const WAVEFORMATEX* wfx) {
    if (!wfx) return DSERR_INVALIDPARAM;
    if (wfx->wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
    if (wfx->nChannels != 1 && wfx->nChannels != 2) return DSERR_BADFORMAT;
    if (wfx->wBitsPerSample != 8 && wfx->wBitsPerSample != 16) return DSERR_BADFORMAT;
    if (wfx->nSamplesPerSec < MinFrequency || wfx->nSamplesPerSec > MaxFrequency)
        return DSERR_BADFORMAT;
    if (wfx->nBlockAlign != wfx->nChannels * wfx->wBitsPerSample / 8) return DSERR_BADFORMAT;
    if (wfx->nAvgBytesPerSec != wfx->nSamplesPerSec * wfx->nBlockAlign) return DSERR_BADFORMAT;
    return DS_OK;
}

// The buffer's bytes as the mixer reads them. Lock hands out pointers into them directly,
// as DirectSound does.
class BufferClip final : public audio::Clip {
public:
    // A new buffer is silent: the midpoint of unsigned 8-bit samples is 0x80, that of signed
    // 16-bit samples is 0.
    BufferClip(const audio::PcmFormat& format, DWORD bytes)
        : data(bytes, format.bits == 8 ? 0x80 : 0x00) {
        audio::Pcm pcm;
        pcm.format = format;
        pcm.data = data.data();
        // Rounds down to whole frames: 10 bytes of 16-bit stereo give 2 frames, and the last 2
        // bytes are never part of the clip.
        pcm.frames = bytes / DWORD(format.BlockAlign());
        // The memory exists already, so the clip is ready from construction; what Lock's callers
        // write later needs no new publishing.
        Publish(pcm);
    }
    // Must not be resized: the published Pcm and the pointers given out by Lock point straight
    // into it.
    std::vector<std::uint8_t> data;
};

class SecondaryBuffer final : public ComObject<IDirectSoundBuffer8> {
public:
    SecondaryBuffer(std::shared_ptr<DeviceState> device, DWORD flags,
                    const audio::PcmFormat& format, DWORD bytes)
        : SecondaryBuffer(std::move(device), flags, DWORD(format.BlockAlign()),
                          std::make_shared<BufferClip>(format, bytes)) {}
    // A duplicate: the same bytes, a voice of its own.
    SecondaryBuffer(const SecondaryBuffer& original)
        : SecondaryBuffer(original.device, original.flags, original.blockAlign, original.clip) {}

    // Compares the identity of the shared state, not the output: two devices use the same Output
    // but have separate DeviceStates.
    bool OfDevice(const std::shared_ptr<DeviceState>& d) const { return device == d; }

    HRESULT GetStatus(LPDWORD pdwStatus) override {
        if (!pdwStatus) return DSERR_INVALIDPARAM;
        *pdwStatus = 0;
        if (voice.IsPlaying())
            *pdwStatus = DSBSTATUS_PLAYING | (voice.IsLooping() ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    // A region that runs past the end continues at the start. With 1000 bytes, offset 900 and
    // length 300, the first part is 100 bytes at 900 and the second 200 bytes at 0. No record of
    // the lock is kept, and the voice goes on playing meanwhile.
    HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1,
                 LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2, DWORD dwFlags) override {
        if (!ppvAudioPtr1 || !pdwAudioBytes1) return DSERR_INVALIDPARAM;
        *ppvAudioPtr1 = nullptr;
        *pdwAudioBytes1 = 0;
        if (ppvAudioPtr2) *ppvAudioPtr2 = nullptr;
        if (pdwAudioBytes2) *pdwAudioBytes2 = 0;
        if (dwFlags & ~DSBLOCK_ENTIREBUFFER) return DSERR_INVALIDPARAM;
        const DWORD size = DWORD(clip->data.size());
        // The caller's offset and length are ignored here, so the region never wraps and needs no
        // second part.
        if (dwFlags & DSBLOCK_ENTIREBUFFER) {
            dwOffset = 0;
            dwBytes = size;
        }
        // A length up to the buffer's size keeps the wrapped part from running into the first one.
        if (dwOffset >= size || dwBytes == 0 || dwBytes > size) return DSERR_INVALIDPARAM;
        DWORD first = std::min(dwBytes, size - dwOffset);
        // Checked before a pointer is given out: a caller that did not ask for the second part
        // gets an error and a null first part, not a shortened region.
        if (first < dwBytes && (!ppvAudioPtr2 || !pdwAudioBytes2)) return DSERR_INVALIDPARAM;
        *ppvAudioPtr1 = clip->data.data() + dwOffset;
        *pdwAudioBytes1 = first;
        if (first < dwBytes) {
            *ppvAudioPtr2 = clip->data.data();
            *pdwAudioBytes2 = dwBytes - first;
        }
        return DS_OK;
    }

    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override {
        if (dwReserved1 != 0 || dwPriority != 0 || (dwFlags & ~DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        voice.Play((dwFlags & DSBPLAY_LOOPING) != 0);
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD dwNewPosition) override {
        if (dwNewPosition >= clip->data.size()) return DSERR_INVALIDPARAM;
        // Bytes become frames here: with a block of 4, byte 10 selects frame 2.
        voice.SetPosition(dwNewPosition / blockAlign);
        return DS_OK;
    }

    HRESULT SetVolume(LONG lVolume) override {
        if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        volume = lVolume;
        // SetGain replaces both sides at once, so volume and pan are remembered and combined
        // whenever either changes. Volume -600 with pan 2000 puts the right at -6 dB and the left
        // at -26 dB.
        voice.SetGain(audio::VolumePanGain(volume, pan));
        return DS_OK;
    }

    HRESULT SetPan(LONG lPan) override {
        if (!(flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (lPan < DSBPAN_LEFT || lPan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        pan = lPan;
        voice.SetGain(audio::VolumePanGain(volume, pan));
        return DS_OK;
    }

    HRESULT Stop() override {
        voice.Stop();
        return DS_OK;
    }

    // Samples were written in place, so there is nothing to copy back; only the ranges are
    // checked. A null second pointer means the region did not wrap, and its byte count is then
    // ignored.
    HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2,
                   DWORD dwAudioBytes2) override {
        if (!Inside(pvAudioPtr1, dwAudioBytes1)) return DSERR_INVALIDPARAM;
        if (pvAudioPtr2 && !Inside(pvAudioPtr2, dwAudioBytes2)) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

protected:
    HRESULT QueryOtherInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IDirectSoundBuffer) {
            *ppv = static_cast<IDirectSoundBuffer*>(this);
            // The pointer handed out carries a reference of its own, which the caller must
            // release.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }

private:
    // Both public constructors end here. The parameters have been moved from by the time the voice
    // is built, hence the members are read through this->.
    SecondaryBuffer(std::shared_ptr<DeviceState> device, DWORD flags, DWORD blockAlign,
                    std::shared_ptr<BufferClip> clip)
        : device(std::move(device)),
          flags(flags),
          blockAlign(blockAlign),
          clip(std::move(clip)),
          voice(this->device->output->GetMixer(), this->clip) {
        voice.SetRewindAtEnd(true);
        voice.SetMaster(this->device->master);
    }

    // Compares the length with the bytes left after p instead of adding it to p, which could pass
    // the end of the array. In 1000 bytes, a pointer at 900 allows 100 bytes but not 101.
    bool Inside(LPVOID p, DWORD bytes) const {
        auto* begin = clip->data.data();
        auto* at = static_cast<std::uint8_t*>(p);
        return at >= begin && at < begin + clip->data.size() &&
               bytes <= std::size_t(begin + clip->data.size() - at);
    }

    const std::shared_ptr<DeviceState> device;
    const DWORD flags;
    const DWORD blockAlign;
    LONG volume = DSBVOLUME_MAX;
    LONG pan = 0;
    const std::shared_ptr<BufferClip> clip;
    // Declared last on purpose: it is built after the device and clip it uses, and destroyed
    // before them, so it leaves the mixer while the output is still held.
    Voice voice;
};

// The primary buffer is the device's mix: its volume scales every secondary buffer of the
// device. Stopping it changes its own status only: secondary buffers go on playing.
class PrimaryBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    PrimaryBuffer(std::shared_ptr<DeviceState> device, DWORD flags)
        : device(std::move(device)), flags(flags) {}

    HRESULT GetStatus(LPDWORD pdwStatus) override {
        if (!pdwStatus) return DSERR_INVALIDPARAM;
        *pdwStatus = playing ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, LPVOID* ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2,
                 LPDWORD pdwAudioBytes2, DWORD) override {
        if (ppvAudioPtr1) *ppvAudioPtr1 = nullptr;
        if (pdwAudioBytes1) *pdwAudioBytes1 = 0;
        if (ppvAudioPtr2) *ppvAudioPtr2 = nullptr;
        if (pdwAudioBytes2) *pdwAudioBytes2 = 0;
        // Writing the mix directly needs a cooperative level this layer does not offer.
        return DSERR_PRIOLEVELNEEDED;
    }
    HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) override {
        // Zero flags are refused as well, unlike on a secondary buffer, so GetStatus can report
        // playing and looping together.
        if (dwReserved1 != 0 || dwPriority != 0 || dwFlags != DSBPLAY_LOOPING)
            return DSERR_INVALIDPARAM;
        playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG lVolume) override {
        if (!(flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        // Volume -2000 stores 0.1. Relaxed order is enough because no other data is published with
        // the level. It lives in DeviceState, so it stays in force after this buffer is released.
        device->master->store(audio::GainFromMillibels(lVolume), std::memory_order_relaxed);
        return DS_OK;
    }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override {
        playing = false;
        return DS_OK;
    }
    HRESULT Unlock(LPVOID, DWORD, LPVOID, DWORD) override { return DSERR_INVALIDCALL; }

private:
    const std::shared_ptr<DeviceState> device;
    const DWORD flags;
    // Affects only what GetStatus reports; no voice looks at it.
    bool playing = false;
};

class DirectSound final : public ComObject<IDirectSound8> {
public:
    explicit DirectSound(std::shared_ptr<Output> output) : device(std::make_shared<DeviceState>()) {
        device->output = std::move(output);
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* ppDSBuffer,
                              LPUNKNOWN pUnkOuter) override {
        if (!ppDSBuffer) return DSERR_INVALIDPARAM;
        *ppDSBuffer = nullptr;
        if (pUnkOuter) return DSERR_NOAGGREGATION;
        if (!desc || !IsDescSize(desc->dwSize) || desc->dwReserved != 0) return DSERR_INVALIDPARAM;
        // The sample memory is allocated inside and may be as large as DSBSIZE_MAX, so running out
        // must become an HRESULT before it reaches the COM caller.
        try {
            if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
                if ((desc->dwFlags & ~PrimaryFlags) || desc->dwBufferBytes != 0 ||
                    desc->lpwfxFormat)
                    return DSERR_INVALIDPARAM;
                *ppDSBuffer = new PrimaryBuffer(device, desc->dwFlags);
                return DS_OK;
            }
            if (desc->dwFlags & ~SecondaryFlags) return DSERR_INVALIDPARAM;
            // The minimum of 4 bytes is the largest block size CheckFormat accepts, so a buffer
            // holds at least one whole frame.
            if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
                return DSERR_INVALIDPARAM;
            if (HRESULT hr = CheckFormat(desc->lpwfxFormat); FAILED(hr)) return hr;
            const WAVEFORMATEX& wfx = *desc->lpwfxFormat;
            audio::PcmFormat format{int(wfx.nSamplesPerSec), int(wfx.nChannels),
                                    int(wfx.wBitsPerSample)};
            IDirectSoundBuffer8* buffer =
                new SecondaryBuffer(device, desc->dwFlags, format, desc->dwBufferBytes);
            *ppDSBuffer = buffer;
            return DS_OK;
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original,
                                 LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) override {
        if (!ppDSBufferDuplicate) return DSERR_INVALIDPARAM;
        *ppDSBufferDuplicate = nullptr;
        // The cast gives null for a null pointer, a primary buffer or another implementation's
        // object, and all of them fail the next check.
        const auto* secondary = dynamic_cast<const SecondaryBuffer*>(original);
        if (!secondary || !secondary->OfDevice(device)) return DSERR_INVALIDCALL;
        try {
            // Only the device, flags, block size and clip carry over; volume and pan start at
            // their defaults. The shared clip keeps the bytes alive after the original is
            // released.
            IDirectSoundBuffer8* buffer = new SecondaryBuffer(*secondary);
            *ppDSBufferDuplicate = buffer;
            return DS_OK;
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
    }

    // The level is checked but not stored, as normal is the only one accepted.
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) override {
        if (!hwnd || dwLevel != DSSCL_NORMAL) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

private:
    const std::shared_ptr<DeviceState> device;
};

}  // namespace

}  // namespace platform::dsound

HRESULT DirectSoundCreate8(LPCGUID pcGuidDevice, LPDIRECTSOUND8* ppDS8, LPUNKNOWN pUnkOuter) {
    if (!ppDS8) return DSERR_INVALIDPARAM;
    *ppDS8 = nullptr;
    if (pUnkOuter) return DSERR_NOAGGREGATION;
    // Only the default device exists here, so naming one by GUID fails.
    if (pcGuidDevice) return DSERR_NODRIVER;
    try {
        // Repeated calls share one open output, but each device gets its own DeviceState and so
        // its own master volume.
        auto output = platform::audio::Output::Acquire();
        if (!output) return DSERR_NODRIVER;
        *ppDS8 = new platform::dsound::DirectSound(std::move(output));
        return DS_OK;
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
}
