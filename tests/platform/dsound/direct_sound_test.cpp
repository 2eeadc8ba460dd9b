/*
 * Checks the DirectSound device and its buffers through their COM interfaces: which formats and
 * descriptors are taken, what the primary buffer allows, and how locking, duplicating, volume and
 * playing behave. The tests on the fixture get a new device each, make buffers through Create or
 * Secondary, and must release them themselves. They judge playback by the status a buffer reports,
 * not by the sound that comes out. The last test works without the fixture, because it checks the
 * creation of the device itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dsound/dsound.h"

namespace {

// A made-up handle. SetCooperativeLevel refuses null, and these tests open no window.
HWND FakeWindow() { return reinterpret_cast<HWND>(std::uintptr_t(0x40000001)); }

// Derives the two dependent fields so that they agree: 2 channels of 16 bits give blocks of 4
// bytes, and 44100 of them make 176400 bytes per second. Cases that need a false header change the
// result afterwards.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.nBlockAlign = WORD(channels * bits / 8);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    w.wBitsPerSample = bits;
    return w;
}

// Owns the device for one test. TearDown expects the last reference to go, so a test that leaks
// one on the device fails. A leaked buffer goes unnoticed there, as buffers don't add to the
// device's count.
class DirectSoundTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(FakeWindow(), DSSCL_NORMAL), DS_OK);
    }
    void TearDown() override {
        // Null when the creation in SetUp failed.
        if (ds) {
            EXPECT_EQ(ds->Release(), 0u);
        }
    }
    // Passes size and format on unchecked, so tests can hand in zero or null on purpose.
    HRESULT Create(DWORD flags, DWORD bytes, WAVEFORMATEX* wfx, IDirectSoundBuffer** out) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = bytes;
        desc.lpwfxFormat = wfx;
        return ds->CreateSoundBuffer(&desc, out, nullptr);
    }
    // Makes a buffer with volume and pan controls and exchanges it for the newer interface.
    // Releasing the first pointer leaves the caller the only reference, which is why tests can
    // expect Release to return 0. Returns null if the creation failed.
    IDirectSoundBuffer8* Secondary(WAVEFORMATEX wfx, DWORD bytes) {
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(
            Create(DSBCAPS_STICKYFOCUS | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME, bytes, &wfx, &b),
            DS_OK);
        if (!b) return nullptr;
        IDirectSoundBuffer8* b8 = nullptr;
        EXPECT_EQ(b->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), S_OK);
        b->Release();
        return b8;
    }

    IDirectSound8* ds = nullptr;
};

}  // namespace

// Each case goes through the same creation call. Sizes and formats fail with different codes, so a
// case also shows which of the two was refused.
TEST_F(DirectSoundTest, CreatesBuffersOnlyForFormatsItCanPlay) {
    // Works on a copy, so `good` stays intact for the next case.
    auto with = [](WAVEFORMATEX w, auto change) {
        change(w);
        return w;
    };
    const WAVEFORMATEX good = Pcm(2, 44100, 16);
    struct Case {
        const char* name;
        WAVEFORMATEX wfx;
        DWORD bytes;
        HRESULT expected;
    } cases[] = {
        {"16-bit stereo", good, 4000, DS_OK},
        {"8-bit mono", Pcm(1, 8000, 8), 4, DS_OK},
        // A "fmt " chunk read as 18 bytes can carry any cbSize; PCM never reads it.
        {"PCM with a stray cbSize", with(good, [](auto& w) { w.cbSize = 0x6164; }), 4000, DS_OK},
        {"extensible format",
         with(good,
              [](auto& w) {
                  // The tag and the extension's length agree with each other here; the extensible
                  // form is refused all the same.
                  w.wFormatTag = 0xFFFE;
                  w.cbSize = 22;
              }),
         4000, DSERR_BADFORMAT},
        {"compressed format", with(good, [](auto& w) { w.wFormatTag = 0x0055; }), 4000,
         DSERR_BADFORMAT},
        {"no bytes per second", with(good, [](auto& w) { w.nAvgBytesPerSec = 0; }), 4000,
         DSERR_BADFORMAT},
        {"bytes per second that lie", with(good, [](auto& w) { w.nAvgBytesPerSec = 1000; }), 4000,
         DSERR_BADFORMAT},
        {"block size that lies", with(good, [](auto& w) { w.nBlockAlign = 3; }), 4000,
         DSERR_BADFORMAT},
        {"no channels", Pcm(0, 44100, 16), 4000, DSERR_BADFORMAT},
        {"six channels", Pcm(6, 44100, 16), 4800, DSERR_BADFORMAT},
        {"24 bits", Pcm(2, 44100, 24), 6000, DSERR_BADFORMAT},
        {"rate 0", Pcm(2, 0, 16), 4000, DSERR_BADFORMAT},
        {"rate above 200 kHz", Pcm(2, 400000, 16), 4000, DSERR_BADFORMAT},
        {"size 0", good, 0, DSERR_INVALIDPARAM},
        {"size past DSBSIZE_MAX", good, DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Non-null at first, so that the check below sees whether a failure clears it.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN, c.bytes, &c.wfx, &b), c.expected);
        // Holds both ways: a failure must give null, and a success must give a buffer.
        EXPECT_EQ(b == nullptr, FAILED(c.expected));
        if (b) b->Release();
    }

    IDirectSoundBuffer* b = nullptr;
    // A secondary buffer can't do without a format, while a primary buffer must not bring a size
    // or a format.
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 4000, nullptr, &b), DSERR_INVALIDPARAM);
    WAVEFORMATEX wfx = good;
    EXPECT_EQ(Create(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME, 4000, &wfx, &b),
              DSERR_INVALIDPARAM);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME | 0x00000010 /* 3D */, 4000, &wfx, &b), DSERR_INVALIDPARAM);
    DSBUFFERDESC desc{};
    desc.dwSize = 12;
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_INVALIDPARAM);
    // The 32-bit layout's size is accepted.
    desc = {36, DSBCAPS_CTRLVOLUME, 4000, 0, &wfx, {}};
    // Five members of 4 bytes and a GUID of 16 make 36, the size where pointers have 4 bytes. The
    // longer layout of 64-bit code was accepted above.
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    b->Release();
    EXPECT_EQ(ds->CreateSoundBuffer(&desc, nullptr, nullptr), DSERR_INVALIDPARAM);
}

// The primary buffer has no samples to reach: it can be started, stopped and given a volume, and
// the rest is refused.
TEST_F(DirectSoundTest, PrimaryBufferCarriesOnlyTheMasterVolume) {
    IDirectSoundBuffer* primary = nullptr;
    // Size 0 and no format are what a primary buffer requires.
    ASSERT_EQ(Create(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS, 0, nullptr,
                     &primary),
              DS_OK);
    void* p = reinterpret_cast<void*>(1);
    // Only secondary buffers answer to the newer interface.
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSoundBuffer8, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // Without the looping flag there is no end to play to, so the call is refused.
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    EXPECT_EQ(primary->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(primary->SetVolume(-10000), DS_OK);
    EXPECT_EQ(primary->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->SetVolume(1), DSERR_INVALIDPARAM);
    // Created without DSBCAPS_CTRLPAN, so even the neutral value is refused.
    EXPECT_EQ(primary->SetPan(0), DSERR_CONTROLUNAVAIL);
    LPVOID p1;
    DWORD n1;
    // Writing to the primary buffer takes a higher cooperative level than the fixture's
    // DSSCL_NORMAL.
    EXPECT_EQ(primary->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER),
              DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(primary->Stop(), DS_OK);
    EXPECT_EQ(primary->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(primary->Release(), 0u);
}

// A duplicate shares the memory but has its own play state, volume, pan and reference count.
TEST_F(DirectSoundTest, ADuplicateSharesTheSamplesAndPlaysOnItsOwn) {
    IDirectSoundBuffer8* original = Secondary(Pcm(1, 8000, 16), 400);
    ASSERT_TRUE(original);
    LPVOID p1 = nullptr, q1 = nullptr;
    DWORD n1 = 0, m1 = 0;
    ASSERT_EQ(original->Lock(0, 0, &p1, &n1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    // A value other than zero, so that the samples can be told from the silence of a new buffer.
    std::memset(p1, 0x5A, n1);
    original->Unlock(p1, n1, nullptr, 0);
    original->SetVolume(-2000);

    IDirectSoundBuffer* duplicate = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(original, &duplicate), DS_OK);
    ASSERT_TRUE(duplicate);
    ASSERT_EQ(duplicate->Lock(0, 0, &q1, &m1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(q1, p1) << "the same memory";
    EXPECT_EQ(m1, n1);
    duplicate->Unlock(q1, m1, nullptr, 0);

    // Play state, volume and pan of its own.
    EXPECT_EQ(original->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    EXPECT_EQ(duplicate->GetStatus(&status), DS_OK);
    // The original is looping by now, and the duplicate must not have started with it.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(duplicate->SetVolume(-500), DS_OK);
    EXPECT_EQ(duplicate->SetPan(300), DS_OK);
    EXPECT_EQ(duplicate->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(duplicate->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING));
    EXPECT_EQ(original->Stop(), DS_OK);
    EXPECT_EQ(duplicate->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING)) << "stopping one leaves the other";

    // The samples live while a duplicate does.
    EXPECT_EQ(original->Release(), 0u);
    ASSERT_EQ(duplicate->Lock(0, 0, &q1, &m1, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
    // Reads the last byte, which still holds the pattern although the original is gone.
    EXPECT_EQ(static_cast<const unsigned char*>(q1)[m1 - 1], 0x5A);
    duplicate->Unlock(q1, m1, nullptr, 0);

    // Only a secondary buffer of this device.
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(Create(DSBCAPS_PRIMARYBUFFER | DSBCAPS_STICKYFOCUS, 0, nullptr, &primary), DS_OK);
    IDirectSoundBuffer* none = reinterpret_cast<IDirectSoundBuffer*>(1);
    // A primary buffer has no samples to share. The same code answers null and a buffer that
    // belongs to another device.
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &none), DSERR_INVALIDCALL);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ds->DuplicateSoundBuffer(nullptr, &none), DSERR_INVALIDCALL);
    // Here the source is valid and the place for the result is missing, which is a different
    // error.
    EXPECT_EQ(ds->DuplicateSoundBuffer(duplicate, nullptr), DSERR_INVALIDPARAM);
    IDirectSound8* other = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &other, nullptr), DS_OK);
    EXPECT_EQ(other->DuplicateSoundBuffer(duplicate, &none), DSERR_INVALIDCALL);
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(duplicate->Release(), 0u);
}

// Offsets and sizes count bytes. A region that runs past the end comes back in two parts, the
// second from the start of the buffer.
TEST_F(DirectSoundTest, LocksWholeBufferOrAWrappingRegion) {
    IDirectSoundBuffer8* b = Secondary(Pcm(1, 8000, 16), 100);
    ASSERT_NE(b, nullptr);
    // Set to values that a lock of the whole buffer must overwrite, as it has no second part.
    LPVOID p1 = nullptr, p2 = reinterpret_cast<LPVOID>(1);
    DWORD n1 = 0, n2 = 7;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 100u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    // A new buffer holds silence.
    EXPECT_EQ(static_cast<std::uint8_t*>(p1)[99], 0);
    EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
    // Kept as the buffer's base address, against which the next lock's pointers are checked.
    LPVOID start = p1;

    // 80 + 30 is 10 past the end of 100, so the parts are 20 bytes from offset 80 and 10 bytes
    // from offset 0.
    ASSERT_EQ(b->Lock(80, 30, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p1, static_cast<std::uint8_t*>(start) + 80);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(p2, start);
    EXPECT_EQ(n2, 10u);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

    // Valid offsets are 0 to 99, and a region may be no longer than the buffer.
    EXPECT_EQ(b->Lock(100, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // This region wraps, but the caller gave no place for the second part, so the call fails
    // instead of shortening it.
    EXPECT_EQ(b->Lock(90, 20, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    int elsewhere = 0;
    // The pointer must lie in the buffer, and the length must fit into it.
    EXPECT_EQ(b->Unlock(&elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(start, 101, nullptr, 0), DSERR_INVALIDPARAM);

    // Only the range is checked: 99 is accepted although it falls in the middle of a 16-bit
    // sample.
    EXPECT_EQ(b->SetCurrentPosition(99), DS_OK);
    EXPECT_EQ(b->SetCurrentPosition(100), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Release(), 0u);
}

// Volume runs from -10000 to 0 and pan from -10000 to 10000, and each needs its flag when the
// buffer is created.
TEST_F(DirectSoundTest, VolumeAndPanNeedTheirControlsAndRange) {
    IDirectSoundBuffer8* b = Secondary(Pcm(2, 22050, 16), 400);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->SetVolume(-1250), DS_OK);
    EXPECT_EQ(b->SetVolume(-10000), DS_OK);
    EXPECT_EQ(b->SetVolume(100), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(-2500), DS_OK);
    EXPECT_EQ(b->SetPan(10000), DS_OK);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    b->Release();

    WAVEFORMATEX wfx = Pcm(2, 22050, 16);
    IDirectSoundBuffer* plain = nullptr;
    ASSERT_EQ(Create(DSBCAPS_STICKYFOCUS, 400, &wfx, &plain), DS_OK);
    // Zero is within the range, so only the missing flags can be the reason for the refusal.
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    plain->Release();
}

// Compares two buffers of the same length that differ only in the looping flag.
TEST_F(DirectSoundTest, OneShotBufferStopsAtItsEndAndLoopingOneGoesOn) {
    // 50 ms each at 8 kHz; the dummy device plays in real time.
    IDirectSoundBuffer8* once = Secondary(Pcm(1, 8000, 8), 400);
    IDirectSoundBuffer8* looped = Secondary(Pcm(1, 8000, 8), 400);
    ASSERT_TRUE(once && looped);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(looped->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    EXPECT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // The end is awaited by polling every 10 ms. The deadline keeps a buffer that never stops from
    // hanging the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        once->GetStatus(&status);
    } while (status != 0 && std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(status, 0u);
    // Both buffers started together, so the looping one has also passed its end by now and goes
    // on.
    looped->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

    // Played again, the one-shot buffer starts over from its beginning.
    EXPECT_EQ(once->Play(0, 0, 0), DS_OK);
    once->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    EXPECT_EQ(looped->Stop(), DS_OK);
    looped->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    once->Release();
    looped->Release();
}

// Uses no fixture, so it can release the device while a buffer still exists.
TEST(DirectSoundCreate, ChecksItsArguments) {
    IDirectSound8* ds = reinterpret_cast<IDirectSound8*>(1);
    EXPECT_EQ(DirectSoundCreate8(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
    // Names no device. The failure must also clear the pointer that was set to 1 above.
    GUID other{1, 2, 3, {4}};
    EXPECT_EQ(DirectSoundCreate8(&other, &ds, nullptr), DSERR_NODRIVER);
    EXPECT_EQ(ds, nullptr);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DSERR_INVALIDPARAM);
    // Buffers keep working after the device object is released.
    WAVEFORMATEX wfx = Pcm(1, 8000, 8);
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 100, 0, &wfx, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    // The count reaches zero although the buffer exists, which shows that a buffer isn't counted
    // as a user of the device.
    EXPECT_EQ(ds->Release(), 0u);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(b->Release(), 0u);
}
