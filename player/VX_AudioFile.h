// VX_AudioFile: one track of the music playlist: its name, its volume and its file (a path on
// disk and, when the scene embeds the track, its bytes). MusicPlaylist: the playlist's
// progress, once per process: every monitor plays its own copy of the document, but the
// music plays once and does not start again when a later monitor loads its copy.
#pragma once

#include <cstddef>
#include <vector>

#include "player/TempFile.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileBlob.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;

class VX_AudioFile : public VX_IOF_Item {
public:
    VX_AudioFile();
    // Removes the temporary copy PrepareFile made.
    ~VX_AudioFile() override;

    void Store(VX_IOF_Archive& archive) const override;
    // The fields after the class name and version: name, file blob, and from version 2 the
    // volume raw value (announced).
    bool Load(VX_IOF_Archive& archive, int version);

    // Run once the scene is loaded: an entry with bytes plays the file at its path when one
    // exists there (the bytes are dropped), else a temporary copy of its bytes, whose path
    // becomes the entry's.
    void PrepareFile();
    // The path the music graph plays.
    const kvi_string& GetPath() const { return file.GetFileName(); }

    UINTSclaleTo<float> volume{0.01f, 0.0f, 100};
    kvi_string name;
    VX_FileBlob file;

private:
    TempFile copy;
};

// Reads one playlist entry: class name (not checked), version, fields. Null when it fails.
VX_AudioFile* ReadAudioFile(VX_IOF_Archive& archive);
// A count, then that many entries appended (each in a new shared holder). False when an entry
// fails; the archive is failed then.
bool ReadAudioPlaylist(VX_IOF_Archive& archive, std::vector<VX_SafePtr<VX_AudioFile>>& playlist);

// The sound values of playback that the music follows.
struct MusicSettings {
    unsigned int volume = 100;  // 0 to 100
    bool mute = false;
};

class MusicPlaylist {
public:
    // The process's one playlist.
    static MusicPlaylist& Get();

    // Offers the playlist of a document just loaded. The first one offered is kept (the
    // entries are shared with that document and outlive it) with the cursor on its first
    // entry, and true is returned: the caller then asks for the first track. Later documents'
    // playlists (other monitors' copies) change nothing and give false.
    bool Adopt(const std::vector<VX_SafePtr<VX_AudioFile>>& playlist);
    // A music event: on a completion (code 1) the next entry plays with its volume; after the
    // last entry a one-entry playlist rewinds its track, a longer one starts over. Other codes
    // and an empty playlist change nothing.
    void OnMusicEvent(long code, const MusicSettings& settings);
    // Drops the playlist (the next document offered is adopted).
    void Clear();

    bool Adopted() const { return adopted; }
    std::size_t Cursor() const { return cursor; }
    std::size_t Size() const { return entries.size(); }

private:
    std::vector<VX_SafePtr<VX_AudioFile>> entries;
    std::size_t cursor = 0;
    bool adopted = false;
};
