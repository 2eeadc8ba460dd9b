// DirectSound 8 as the player uses it: the device object, its primary buffer (whose volume
// is the master volume of every buffer of the device) and secondary buffers of PCM data.
// Volumes and pans are hundredths of a decibel. Buffers play through the process's one
// software mixer; a missing audio device leaves them playing silently in real time.
#pragma once

#include "platform/com/com.h"
#include "platform/winmm/mmsystem.h"

using LPCGUID = const GUID*;

// DSBUFFERDESC flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;

constexpr DWORD DSSCL_NORMAL = 0x00000001;
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeHresult(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = MakeHresult(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeHresult(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = MakeHresult(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = MakeHresult(0x88780078u);

// dwSize is sizeof(DSBUFFERDESC) or 36, its size in the 32-bit layout (the older form that
// ends before guid3DAlgorithm is taken too); guid3DAlgorithm is never read (no 3D buffers).
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
using LPCDSBUFFERDESC = const DSBUFFERDESC*;

struct IDirectSoundBuffer : IUnknown {
    static constexpr IID IID_ = {
        0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
    // DSBSTATUS_PLAYING while playing (with DSBSTATUS_LOOPING when looping). A buffer that
    // plays once stops by itself at its end and returns to its start.
    virtual HRESULT GetStatus(LPDWORD pdwStatus) = 0;
    // Gives the region [dwOffset, dwOffset + dwBytes) of the buffer, in two parts when it
    // wraps past the end; DSBLOCK_ENTIREBUFFER gives the whole buffer in the first part.
    virtual HRESULT Lock(DWORD dwOffset, DWORD dwBytes, LPVOID* ppvAudioPtr1,
                         LPDWORD pdwAudioBytes1, LPVOID* ppvAudioPtr2, LPDWORD pdwAudioBytes2,
                         DWORD dwFlags) = 0;
    // Plays from the current position; a buffer already playing takes the new looping flag.
    // The primary buffer only plays looping.
    virtual HRESULT Play(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) = 0;
    // In bytes; the position rounds down to a whole sample frame.
    virtual HRESULT SetCurrentPosition(DWORD dwNewPosition) = 0;
    // DSBVOLUME_MIN to DSBVOLUME_MAX; needs DSBCAPS_CTRLVOLUME.
    virtual HRESULT SetVolume(LONG lVolume) = 0;
    // DSBPAN_LEFT to DSBPAN_RIGHT, the attenuation of the opposite channel; needs DSBCAPS_CTRLPAN.
    virtual HRESULT SetPan(LONG lPan) = 0;
    // Stops and keeps the position.
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2,
                           DWORD dwAudioBytes2) = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

// Secondary buffers answer this interface; the primary buffer does not.
struct IDirectSoundBuffer8 : IDirectSoundBuffer {
    static constexpr IID IID_ = {
        0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
};
using LPDIRECTSOUNDBUFFER8 = IDirectSoundBuffer8*;

struct IDirectSound8 : IUnknown {
    static constexpr IID IID_ = {
        0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};
    // A primary buffer (DSBCAPS_PRIMARYBUFFER, no size, no format) or a secondary buffer of
    // PCM data: 1 or 2 channels of 8 or 16 bits, with a consistent block size and byte rate.
    // Of the format only the 16 bytes of a PCM record are read (never cbSize's extension).
    virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC pcDSBufferDesc,
                                      LPDIRECTSOUNDBUFFER* ppDSBuffer, LPUNKNOWN pUnkOuter) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD dwLevel) = 0;
    // A secondary buffer of this device that shares the original's memory (a write to one is
    // heard in both) with a position, play state, volume and pan of its own, stopped at its
    // start. The primary buffer and other devices' buffers cannot be duplicated.
    virtual HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER pDSBufferOriginal,
                                         LPDIRECTSOUNDBUFFER* ppDSBufferDuplicate) = 0;
};
using LPDIRECTSOUND8 = IDirectSound8*;

inline constexpr const IID& IID_IDirectSoundBuffer = IDirectSoundBuffer::IID_;
inline constexpr const IID& IID_IDirectSoundBuffer8 = IDirectSoundBuffer8::IID_;

// The default playback device (pcGuidDevice null). Fails with DSERR_NODRIVER only when the
// process cannot play audio at all.
HRESULT DirectSoundCreate8(LPCGUID pcGuidDevice, LPDIRECTSOUND8* ppDS8, LPUNKNOWN pUnkOuter);
