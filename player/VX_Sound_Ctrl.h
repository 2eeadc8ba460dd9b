// VX_Sound_Ctrl: the scene-object base of the sound objects, which play a sound while their
// time line shows them: VX_WAV_Constructor through a DirectSound secondary buffer, and
// VX_MP3_Constructor through a filter graph of its own. VX_Sound: their render object. Also
// the process-wide DirectSound object and its primary buffer, which carries the master volume.
#pragma once

#include <cstddef>

#include "platform/dsound/dsound.h"
#include "player/FilterGraph.h"
#include "player/TempFile.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaParam.h"
#include "scene/VX_FileBlob.h"
#include "scene/VX_FileLink3.h"

class VX_Sound;

class VX_Sound_Ctrl : public VX_ABObj_Constructor {
public:
    VX_Sound_Ctrl();
    VX_Sound_Ctrl(const VX_Sound_Ctrl& other);

    // Fits a random time line to the sound: shown for exactly its duration, no fades.
    bool AdjustTimeLine(KVI_Timing* timeLine, int reserved) override;
    PreviewImage GetPreviewImage(int reserved) override;
    // A VX_Sound on a prepared copy of this object.
    KVI_RenderObj* CreateRenderObject() override;

    virtual void PrepareSound() = 0;
    virtual void StopSound() = 0;
    // Starts, restarts or stops the sound as the time line's state asks.
    virtual void PollSound() = 0;
    virtual VX_Sound_Ctrl* Clone() const = 0;

    // The "VX_Sound_Ctrl" section: header, volume and balance (raw), the legacy time-line
    // fields before version 3, then the scene-object section.
    bool LoadSoundSection(VX_IOF_Archive& archive);

    MediaParamT<unsigned int> volume{0};   // 0 to 100
    MediaParamT<unsigned int> balance{0};  // 0 left, 50 centre, 100 right
    int duration = 0;                      // hundredths of a second, once prepared

protected:
    // The time line's state, hidden without a time line.
    int TimeLineState() const;
    // The duration found by PrepareSound becomes the defaults of new time lines.
    void SetDuration(int hundredths);
};

class VX_WAV_Constructor final : public VX_Sound_Ctrl {
public:
    VX_WAV_Constructor() = default;
    VX_WAV_Constructor(const VX_WAV_Constructor& other);
    ~VX_WAV_Constructor() override;

    bool Load(VX_IOF_Archive& archive, int version);
    // Plays the sound once from its start when the low byte is set (preparing it first).
    PreviewImage GetPreviewImage(int reserved) override;
    void PrepareSound() override;
    void StopSound() override;
    void PollSound() override;
    VX_Sound_Ctrl* Clone() const override { return new VX_WAV_Constructor(*this); }

    // Fills the buffer from WAV bytes: the format and data chunks, the duration, the buffer.
    // False (nothing made) for data that is no playable WAV.
    bool PrepareFromData(const void* data, std::size_t size);

    VX_FileLink3 sound;
    IDirectSoundBuffer8* buffer = nullptr;  // shared by copies, one reference each
};

class VX_MP3_Constructor final : public VX_Sound_Ctrl {
public:
    VX_MP3_Constructor() = default;
    // The blob and nothing of the graph: a copy makes its own when prepared.
    VX_MP3_Constructor(const VX_MP3_Constructor& other);
    ~VX_MP3_Constructor() override;

    bool Load(VX_IOF_Archive& archive, int version);
    void PrepareSound() override;
    void StopSound() override;
    void PollSound() override;
    VX_Sound_Ctrl* Clone() const override { return new VX_MP3_Constructor(*this); }

    const TempFile& Copy() const { return copy; }
    const FilterGraph& Graph() const { return graph; }

    VX_FileBlob sound;

private:
    void ApplyLevels();

    FilterGraph graph;
    IBaseFilter* source = nullptr;
    TempFile copy;  // the file the graph plays
};

class VX_Sound final : public VX_ABObj {
public:
    // Takes ownership of the prepared copy; `archiveId` is the GUID of the object it was made
    // from, which the copies of other monitors' documents share.
    VX_Sound(VX_Sound_Ctrl* copy, const GUID& archiveId);
    ~VX_Sound() override;

    // Hiding stops the sound; the flag enables or disables it.
    void SetVisible(bool on) override;
    // While enabled, and when this copy is the one that plays, the sound follows its time line.
    void Update(float localTime) override;
    int GetCategory() override { return 1; }

    bool Enabled() const { return enabled; }
    VX_Sound_Ctrl* Control() const { return control; }

private:
    bool enabled = true;
    VX_Sound_Ctrl* control;  // the copy, owned as the VX_ABObj's constructor
};

// DirectSound for the sound objects: the device object with the window's cooperative level and
// a looping primary buffer. Success at once when it exists.
bool StartDirectSound(HWND window);
IDirectSound8* GetDirectSound();
IDirectSoundBuffer* GetPrimarySoundBuffer();
// Releases the primary buffer and the device object (at exit, or in tests).
void ReleaseDirectSound();
// The master volume in hundredths of a decibel: -10000 muted, else volume (0 to 100, larger
// values count as 100) × 50 − 5000.
LONG MasterVolume(bool mute, unsigned int volume);
// Sets the primary buffer's volume; nothing without one.
void SetMasterVolume(bool mute, unsigned int volume);
// The WAV object's volume and pan for DirectSound, from raw values held to 0 to 100.
LONG WaveVolume(unsigned int volume);
LONG WavePan(unsigned int balance);
