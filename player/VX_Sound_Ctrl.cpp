/*
 * Plays the scene's sound objects: WAV samples through DirectSound buffers, MP3 through a filter
 * graph that reads a temporary copy of the file. CreateRenderObject clones a loaded object,
 * prepares the clone and gives it to a VX_Sound, whose Update polls it; starting and stopping
 * follow from comparing the time line's state with what the buffer or graph is doing. The device
 * and primary buffer are process-wide, while the samples of a WAV file are shared within a
 * document. The device has to exist before a WAV object is prepared, or the object gets its
 * duration but stays silent.
 */
#include "player/VX_Sound_Ctrl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/files.h"
#include "platform/winmm/mmsystem.h"
#include "player/SoundRegistry.h"
#include "player/VX_DocResManager.h"
#include "scene/DocumentContext.h"
#include "scene/IOF_Virtual_Reader.h"
#include "scene/KVI_Timing.h"

namespace {

// The readers set what the WAV object needs before it loads (see VX_WAV_Constructor::Load).
IOF_Virtual_ReaderT<VX_MP3_Constructor> mp3Reader(u"VX_MP3_Constructor");
IOF_Virtual_ReaderT<VX_WAV_Constructor> wavReader(u"VX_WAV_Constructor");

struct DirectSoundState {
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    // Set by StartDirectSound and added to the flags of the secondary buffers in MakeWaveBuffer.
    DWORD bufferFlags = 0;
};

// The state has no destructor to run, so ReleaseDirectSound can still use it at exit.
DirectSoundState& Sound() {
    static DirectSoundState state;
    return state;
}

// The comma expression registers the exit handler during static initialisation and yields the bool
// that the constant needs.
const bool releaseAtExit = (std::atexit(ReleaseDirectSound), true);

unsigned int Percent(unsigned int v) { return v > 100 ? 100 : v; }

// Clears the pointer as well, so releasing twice does nothing the second time.
template <class T>
void ReleaseInterface(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A WAV file in memory as DirectSound takes it: its format and its data chunk.
struct Wave {
    // Zeroed because a 16-byte format chunk carries no cbSize, which then stays 0.
    WAVEFORMATEX format{};
    std::vector<char> samples;
};

// Reads the "fmt " and "data" chunks of the RIFF "WAVE" form. Every chunk size is checked
// against its parent by the RIFF reader; a format shorter than a PCM record, a byte rate of
// 0 and an empty or short data chunk are refused.
bool ReadWave(const void* data, std::size_t size, Wave& wave) {
    // The memory file takes its length as a signed 32-bit LONG, hence the upper limit.
    if (!data || size == 0 || size > 0x7FFFFFFF) return false;
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = static_cast<HPSTR>(const_cast<void*>(data));  // read only
    info.cchBuffer = LONG(size);
    HMMIO file = mmioOpenW(nullptr, &info, MMIO_READ);
    if (!file) return false;
    bool ok = false;
    MMCKINFO riff{}, chunk{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
        mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
        chunk.cksize >= 16) {
        const LONG want = chunk.cksize >= 18 ? 18 : 16;
        ok = mmioRead(file, reinterpret_cast<HPSTR>(&wave.format), want) == want;
    }
    if (ok) {
        ok = false;
        // The search starts again from the beginning of the file, so a data chunk standing before
        // the format chunk is found too.
        MMCKINFO riff2{}, dataChunk{};
        riff2.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        dataChunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
        if (wave.format.nAvgBytesPerSec != 0 && mmioSeek(file, 0, SEEK_SET) == 0 &&
            mmioDescend(file, &riff2, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR &&
            mmioDescend(file, &dataChunk, &riff2, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
            dataChunk.cksize > 0 && dataChunk.cksize <= size) {
            wave.samples.resize(dataChunk.cksize);
            ok = mmioRead(file, wave.samples.data(), LONG(dataChunk.cksize)) ==
                 LONG(dataChunk.cksize);
        }
    }
    mmioClose(file, 0);
    return ok;
}

}  // namespace

// ---- DirectSound -------------------------------------------------------------------------

bool StartDirectSound(HWND window) {
    DirectSoundState& s = Sound();
    if (s.device) return true;
    s.bufferFlags = DSBCAPS_STICKYFOCUS;
    if (FAILED(DirectSoundCreate8(nullptr, &s.device, nullptr))) {
        s.device = nullptr;
        return false;
    }
    if (FAILED(s.device->SetCooperativeLevel(window, DSSCL_NORMAL))) return false;
    ReleaseInterface(s.primary);
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    // Volume control has to be requested here for SetMasterVolume to work. A primary buffer takes
    // no size or format, so those fields stay zero.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS;
    if (FAILED(s.device->CreateSoundBuffer(&desc, &s.primary, nullptr))) {
        s.primary = nullptr;
        return false;
    }
    // DirectSound plays a primary buffer only with the looping flag. It keeps the mixer running
    // between sounds.
    return SUCCEEDED(s.primary->Play(0, 0, DSBPLAY_LOOPING));
}

IDirectSound8* GetDirectSound() { return Sound().device; }

IDirectSoundBuffer* GetPrimarySoundBuffer() { return Sound().primary; }

void ReleaseDirectSound() {
    // The buffer goes before the device that made it.
    ReleaseInterface(Sound().primary);
    ReleaseInterface(Sound().device);
}

// A volume of 60 gives 60 * 50 - 5000 = -2000, which is -20 dB. Volume 0 without mute gives -5000,
// so only muting reaches the -10000 minimum.
LONG MasterVolume(bool mute, unsigned int volume) {
    return mute ? -10000 : LONG(Percent(volume)) * 50 - 5000;
}

void SetMasterVolume(bool mute, unsigned int volume) {
    if (IDirectSoundBuffer* primary = Sound().primary)
        primary->SetVolume(MasterVolume(mute, volume));
}

LONG WaveVolume(unsigned int volume) { return LONG(Percent(volume)) * 50 - 5000; }

// Balance 50 gives 0, the centre; 0 gives -5000 and 100 gives 5000. That is half of DirectSound's
// range, so at either end the far channel is lowered by 50 dB rather than cut off.
LONG WavePan(unsigned int balance) { return LONG(Percent(balance)) * 100 - 5000; }

// ---- VX_Sound_Ctrl -----------------------------------------------------------------------

VX_Sound_Ctrl::VX_Sound_Ctrl() {
    volume.SetValue(100);
    balance.SetValue(50);
}

VX_Sound_Ctrl::VX_Sound_Ctrl(const VX_Sound_Ctrl& other)
    : VX_ABObj_Constructor(other),
      volume(other.volume),
      balance(other.balance),
      duration(other.duration) {}

bool VX_Sound_Ctrl::LoadSoundSection(VX_IOF_Archive& archive) {
    const std::int32_t version = archive.ReadSectionHeader();
    // Kept as read, even above 100; for WAV objects WaveVolume and WavePan do the clamping when
    // the values are used.
    volume.value = archive.ReadUInt();
    balance.value = archive.ReadUInt();
    std::int32_t kind = 0;
    std::uint32_t a = 0, b = 0;
    // These fields stand between the balance and the base section, so they must be consumed here
    // for the base section to be read from the right place.
    if (version < 3) {
        kind = archive.ReadInt();
        a = archive.ReadUInt();
        b = archive.ReadUInt();
    }
    if (!VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader())) return false;
    // Checked before a time line is built from the legacy fields, so values from a failed read are
    // not used for one.
    if (archive.Failed()) return false;
    if (version < 3) {
        // The legacy time line of the sound: continuous, or random with a hidden range in
        // whole seconds.
        timing.value = kind;
        if (kind == 0) {
            timing.SetTimeLine(new KVI_ContinuesTimeLine);
        } else if (kind == 1) {
            auto* random = dynamic_cast<KVI_RandomTimeLine*>(CreateTimeLine(u"KVI_RandomTimeLine"));
            if (random) {
                // Seconds become hundredths: a stored 3 gives 300.
                random->hiddenRange.low.SetValue(a * 100);
                random->hiddenRange.high.SetValue(b * 100);
                timing.SetTimeLine(random);
            }
        }
    }
    return true;
}

bool VX_Sound_Ctrl::AdjustTimeLine(KVI_Timing* timeLine, int) {
    auto* random = dynamic_cast<KVI_RandomTimeLine*>(timeLine);
    if (!random) return false;
    // A negative duration would otherwise turn into a huge unsigned range.
    const unsigned int d = duration > 0 ? unsigned(duration) : 0u;
    random->shownRange.low.SetValue(d);
    random->shownRange.high.SetValue(d);
    random->fadeOutTime.SetValue(0);
    random->fadeInTime.SetValue(random->fadeOutTime.value);
    return false;
}

PreviewImage VX_Sound_Ctrl::GetPreviewImage(int) {
    // Static because the returned preview holds a pointer to it.
    static const VX_ImageFileLink image(VX_FileLink3(2016, u"common_res.dll"));
    return {&image, 0, 0, 1.0f};
}

// The duration, buffer or graph found by PrepareSound belongs to the clone, and this object keeps
// its own state. The render object gets this object's id, by which the registry can relate copies.
KVI_RenderObj* VX_Sound_Ctrl::CreateRenderObject() {
    VX_Sound_Ctrl* copy = Clone();
    copy->PrepareSound();
    return new VX_Sound(copy, id);
}

int VX_Sound_Ctrl::TimeLineState() const {
    const KVI_Timing* line = timing.Current();
    return line ? line->GetState() : TimeLineHidden;
}

// The defaults are in seconds: 250 hundredths give a default shown time of 2.5.
void VX_Sound_Ctrl::SetDuration(int hundredths) {
    duration = hundredths;
    timing.defaultFadeIn = 0.0f;
    timing.defaultOn = float(hundredths) / 100.0f;
    timing.defaultFadeOut = 0.0f;
}

// ---- WAV ---------------------------------------------------------------------------------

VX_WAV_Constructor::VX_WAV_Constructor(const VX_WAV_Constructor& other)
    : VX_Sound_Ctrl(other), sound(other.sound), buffer(other.buffer) {
    // A copy of a prepared object shares the buffer itself, with its play position and levels, so
    // stopping one stops both. PrepareSound makes a separate duplicate only for an object without
    // a buffer.
    if (buffer) buffer->AddRef();
}

VX_WAV_Constructor::~VX_WAV_Constructor() {
    if (buffer) {
        buffer->Stop();
        buffer->Release();
    }
}

bool VX_WAV_Constructor::Load(VX_IOF_Archive& archive, int) {
    // Before anything is read, as the reader of this class does.
    timing.flags |= 0x1;
    reserved = 1;
    // The file link precedes the sound section in the archive.
    archive.ReadFileLink(sound);
    return LoadSoundSection(archive);
}

PreviewImage VX_WAV_Constructor::GetPreviewImage(int reserved) {
    if (reserved & 0xFF) {
        if (!buffer) PrepareSound();
        if (buffer) {
            // Play continues from the current position, so a repeated preview has to rewind first.
            buffer->SetCurrentPosition(0);
            buffer->Play(0, 0, 0);
        }
    }
    return VX_Sound_Ctrl::GetPreviewImage(reserved);
}

namespace {

// A buffer of the WAV bytes' samples on the device (none without DirectSound or when the
// device refuses it) and their length in hundredths of a second; false for data that is no
// playable WAV.
bool MakeWaveBuffer(const void* data, std::size_t size, IDirectSoundBuffer8*& buffer,
                    int& hundredths) {
    buffer = nullptr;
    Wave wave;
    if (!ReadWave(data, size, wave)) return false;
    // Rounded to the nearest hundredth: 100000 bytes at 176400 bytes per second give 56.69, stored
    // as 57. Doubles keep the multiplication by 100 from overflowing.
    const double length =
        std::floor(double(wave.samples.size()) * 100.0 / double(wave.format.nAvgBytesPerSec) + 0.5);
    // A tiny byte rate can push the length beyond int: 30000000 bytes at 1 byte per second would
    // be 3000000000.
    hundredths = length < 2147483647.0 ? int(length) : 2147483647;
    IDirectSound8* device = GetDirectSound();
    if (!device) return true;  // no DirectSound: silent, the time line still knows the length
    DSBUFFERDESC desc{};
    desc.dwSize = 36;
    desc.dwFlags = Sound().bufferFlags | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    desc.dwBufferBytes = DWORD(wave.samples.size());
    desc.lpwfxFormat = &wave.format;
    IDirectSoundBuffer* plain = nullptr;
    // A refused buffer still counts as success, because the WAV was readable and its length is
    // known.
    if (FAILED(device->CreateSoundBuffer(&desc, &plain, nullptr)) || !plain) return true;
    HRESULT hr = plain->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    // QueryInterface took a reference of its own, so this one is dropped whether or not it
    // succeeded.
    plain->Release();
    if (FAILED(hr)) {
        buffer = nullptr;
        return true;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (SUCCEEDED(buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) {
        std::memcpy(p1, wave.samples.data(), n1 < desc.dwBufferBytes ? n1 : desc.dwBufferBytes);
        buffer->Unlock(p1, n1, p2, n2);
    }
    return true;
}

// The samples of one WAV file of a document, made once: a buffer no object plays, whose
// duplicates the sound objects playing the file play, so that a scene of many objects of
// one sound holds its samples once.
struct SharedWave {
    SharedWave() = default;
    SharedWave(const SharedWave&) = delete;
    SharedWave& operator=(const SharedWave&) = delete;
    ~SharedWave() {
        if (buffer) buffer->Release();
    }
    // Can be true while the buffer is null, when the data was good but no buffer could be made.
    bool readable = false;
    int hundredths = 0;
    IDirectSoundBuffer8* buffer = nullptr;
};

// The slot is filled even when loading fails, so a bad file is tried once. For the same reason an
// entry made without a device keeps its null buffer as long as the slot lives. The
// shared_ptr<void> remembers the real type and runs SharedWave's destructor.
SharedWave& SharedWaveOf(VX_DocResManager& document, const VX_FileLink3& link) {
    std::shared_ptr<void>& slot = document.soundsByLink[ResourceKey{link.GetPath(), link.GetValue()}];
    if (!slot) {
        auto wave = std::make_shared<SharedWave>();
        if (const VX_EmbeddedFile* record = document.GetResourceData(link))
            wave->readable =
                MakeWaveBuffer(record->Data(), record->Size(), wave->buffer, wave->hundredths);
        slot = wave;
    }
    return *static_cast<SharedWave*>(slot.get());
}

}  // namespace

// Data that cannot be read leaves the present buffer and duration untouched. Readable data
// replaces both, and without a device the buffer becomes null.
bool VX_WAV_Constructor::PrepareFromData(const void* data, std::size_t size) {
    int hundredths = 0;
    IDirectSoundBuffer8* made = nullptr;
    if (!MakeWaveBuffer(data, size, made, hundredths)) return false;
    SetDuration(hundredths);
    if (buffer) buffer->Release();
    buffer = made;
    return true;
}

void VX_WAV_Constructor::PrepareSound() {
    if (!buffer) {
        if (VX_DocResManager* document = GetCurrentResManager()) {
            const SharedWave& wave = SharedWaveOf(*document, sound);
            // Set before the duplicate is tried, so an object that stays silent still has its
            // length.
            if (wave.readable) SetDuration(wave.hundredths);
            IDirectSound8* device = GetDirectSound();
            IDirectSoundBuffer* plain = nullptr;
            // Duplicates share sample memory but have their own play position, volume and pan, so
            // objects using the same file play independently.
            if (wave.buffer && device &&
                SUCCEEDED(device->DuplicateSoundBuffer(wave.buffer, &plain)) && plain) {
                if (FAILED(plain->QueryInterface(IID_IDirectSoundBuffer8,
                                                 reinterpret_cast<void**>(&buffer))))
                    buffer = nullptr;
                plain->Release();
            }
        }
    }
    // Also reached with a buffer made earlier, so calling PrepareSound again applies changed
    // levels.
    if (buffer) {
        buffer->SetVolume(WaveVolume(volume.value));
        buffer->SetPan(WavePan(balance.value));
    }
    timing.flags |= 0x2 | 0x4 | 0x8;
}

void VX_WAV_Constructor::StopSound() {
    if (buffer) buffer->Stop();
}

void VX_WAV_Constructor::PollSound() {
    if (!buffer) return;
    DWORD status = 0;
    if (FAILED(buffer->GetStatus(&status))) return;
    const int state = TimeLineState();
    // A stopped buffer starts while the line is shown, looping in continuous mode and once in
    // others; if the line is still shown at a poll after the end, it starts over.
    if (!(status & DSBSTATUS_PLAYING)) {
        if (state == TimeLineShown) {
            buffer->SetCurrentPosition(0);
            buffer->Play(0, 0, timing.Mode() == TimingContinuous ? DSBPLAY_LOOPING : 0);
        }
    } else if (state == TimeLineHidden && (status & DSBSTATUS_LOOPING)) {
        // Only a looping buffer is cut off when the line hides; a single pass runs to its end.
        buffer->Stop();
    }
}

// ---- MP3 ---------------------------------------------------------------------------------

VX_MP3_Constructor::VX_MP3_Constructor(const VX_MP3_Constructor& other)
    : VX_Sound_Ctrl(other), sound(other.sound) {}

// The graph is released in the body, before the members are destroyed, so it has let go of the
// temporary file when the copy's destructor runs.
VX_MP3_Constructor::~VX_MP3_Constructor() {
    if (graph.control) graph.control->Stop();
    if (source) source->Release();
    graph.Release();
}

bool VX_MP3_Constructor::Load(VX_IOF_Archive& archive, int) {
    archive.ReadFileBlob(&sound);
    return LoadSoundSection(archive);
}

void VX_MP3_Constructor::PrepareSound() {
    // Once the graph exists further calls change nothing, the levels included.
    if (graph.Exists()) return;
    if (!graph.Create(nullptr, WM_APP)) {
        graph.Release();
        return;
    }
    // The graph plays a copy in this process's own folder: the embedded bytes, or the bytes of
    // the named file (which is never itself the copy, so the copy never replaces it).
    if (sound.HasData()) {
        copy.Write(sound.Data(), sound.Size(), sound.GetFileName());
    } else if (!sound.GetFileName().empty()) {
        std::vector<BYTE> bytes;
        if (platform::files::ReadWholeFile(sound.GetFileName().c_str(), &bytes))
            copy.Write(bytes.data(), bytes.size(), sound.GetFileName());
    }
    // The graph remains without a source, and PollSound then does nothing.
    if (!copy.Exists()) return;
    if (FAILED(graph.builder->AddSourceFilter(copy.Path().c_str(), copy.Path().c_str(), &source)))
        source = nullptr;
    if (!source || !RenderAndRun(graph, source)) return;
    // The renderer keeps its volume and balance when the sound is rendered again, so its
    // first moments play at the object's level too.
    ApplyLevels();
    LONGLONG length = 0;
    // The length comes in units of 100 ns and is cut to whole seconds: 125000000 gives 12 s,
    // stored as 1200. The cap of 20000000 s gives 2000000000 hundredths, which still fits an int.
    if (graph.seeking && SUCCEEDED(graph.seeking->GetDuration(&length)) && length > 0)
        SetDuration(int(length / 10000000 > 20000000 ? 20000000 : length / 10000000) * 100);
    // Rendering also set the graph running; it waits stopped until PollSound sees the line shown.
    StopSound();
}

void VX_MP3_Constructor::ApplyLevels() {
    if (!graph.audio) return;
    graph.audio->put_Volume(GraphVolume(volume.value));
    graph.audio->put_Balance(GraphBalance(balance.value));
}

void VX_MP3_Constructor::StopSound() {
    if (graph.control) graph.control->Stop();
}

void VX_MP3_Constructor::PollSound() {
    if (!graph.Exists() || !graph.control || !source) return;
    const int state = TimeLineState();
    OAFilterState fs = State_Stopped;
    // Waits up to 100 ms for a state change in progress to finish.
    graph.control->GetState(100, &fs);
    if (fs == State_Stopped && state == TimeLineShown) {
        RenderAndRun(graph, source);
        ApplyLevels();
    }
    // Unlike a WAV played once, the sound stops as soon as the line hides. At the end of the file
    // it is stopped too, which lets the next poll start it again if the line is still shown.
    LONGLONG current = 0, stop = 0;
    if (state == TimeLineHidden)
        StopSound();
    else if (graph.seeking && SUCCEEDED(graph.seeking->GetPositions(&current, &stop)) &&
             current >= stop)
        StopSound();
}

// ---- VX_Sound ----------------------------------------------------------------------------

VX_Sound::VX_Sound(VX_Sound_Ctrl* copy, const GUID& archiveId) : VX_ABObj(copy), control(copy) {
    // Entered under the original's id, so the registry can tell Update whether this copy is the
    // one to play.
    SoundRegistry::Get().Enter(this, document, archiveId);
}

VX_Sound::~VX_Sound() {
    SoundRegistry::Get().Leave(this);
    // The base class owns the control and is destroyed after this body, so the pointer is still
    // valid.
    if (control) control->StopSound();
}

void VX_Sound::SetVisible(bool on) {
    // Stopped here because Update no longer polls a disabled sound.
    if (!on && control) control->StopSound();
    enabled = on;
    VX_ABObj::SetVisible(on);
}

void VX_Sound::Update(float) {
    if (enabled && control && SoundRegistry::Get().IsVoice(this)) control->PollSound();
}
