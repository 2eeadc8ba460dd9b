/*
 * Takes playlist entries from the archive to the music graph. ReadAudioPlaylist builds them,
 * PrepareFile gives an entry that carries bytes a real path on disk, and OnMusicEvent plays that
 * path at the entry's volume. PrepareFile has to run before an entry is played, because playback
 * uses the path and not the bytes.
 */
#include "player/VX_AudioFile.h"

#include <memory>

#include "platform/win32/files.h"
#include "player/FilterGraph.h"
#include "scene/VX_IOF_Archive.h"

VX_AudioFile::VX_AudioFile() = default;

VX_AudioFile::~VX_AudioFile() = default;

void VX_AudioFile::Store(VX_IOF_Archive& archive) const {
    archive.WriteSectionHeader(u"VX_AudioFile", 2);
    VX_IOF_Virtual* s = archive.Stream();
    const std::uint32_t raw = volume.value;
    s->WriteWString(&name);
    s->WriteFileBlob(&file);
    s->WriteUInt(&raw);
}

bool VX_AudioFile::Load(VX_IOF_Archive& archive, int version) {
    name = archive.ReadWString();
    archive.ReadFileBlob(&file);
    // A version 1 entry stores no volume, so the member keeps the value it was constructed with.
    if (version > 1) volume.SetValue(archive.ReadUInt());
    return !archive.Failed();
}

void VX_AudioFile::PrepareFile() {
    if (!file.HasData()) return;
    const kvi_string path = file.GetFileName();
    if (!path.empty() && PathFileExistsW(path.c_str())) {
        file.TakeData({});  // the file there is played
        return;
    }
    // When the copy cannot be written, the entry keeps both its old name and its bytes.
    if (!copy.Write(file.Data(), file.Size(), path)) return;
    file.SetFileName(copy.Path());  // a new name drops the bytes
}

VX_AudioFile* ReadAudioFile(VX_IOF_Archive& archive) {
    archive.ReadWString();  // "VX_AudioFile"
    const std::int32_t version = archive.ReadInt();
    if (archive.Failed()) return nullptr;
    auto entry = std::make_unique<VX_AudioFile>();
    if (!entry->Load(archive, version)) return nullptr;
    return entry.release();
}

bool ReadAudioPlaylist(VX_IOF_Archive& archive, std::vector<VX_SafePtr<VX_AudioFile>>& playlist) {
    // An entry is at least its class name, version, name, blob size and file name.
    const std::int32_t count = archive.ReadCount(20);
    for (std::int32_t i = 0; i < count; ++i) {
        VX_AudioFile* entry = ReadAudioFile(archive);
        if (!entry) {
            if (!archive.Failed()) archive.Fail("an unreadable playlist entry");
            return false;
        }
        playlist.push_back(VX_SafePtr<VX_AudioFile>(entry));
    }
    return !archive.Failed();
}

MusicPlaylist& MusicPlaylist::Get() {
    static MusicPlaylist playlist;
    return playlist;
}

bool MusicPlaylist::Adopt(const std::vector<VX_SafePtr<VX_AudioFile>>& playlist) {
    if (adopted) return false;
    entries = playlist;
    cursor = 0;
    adopted = true;
    return true;
}

void MusicPlaylist::OnMusicEvent(long code, const MusicSettings& settings) {
    if (code != 1) return;
    // The cursor is the entry to play next, so it equals the size once the last one has started.
    // With three entries it runs 0, 1, 2, 3 and is set back to 0; with one entry it stays at 1 and
    // the track is rewound. An empty list also enters here and leaves at the next test.
    if (cursor >= entries.size()) {
        if (entries.size() == 1) {
            RewindMusic();
            return;
        }
        cursor = 0;
    }
    if (entries.empty()) return;
    VX_AudioFile* entry = entries[cursor].Get();
    if (entry) {
        PlayMusicFile(entry->GetPath());
        SetMusicVolume(settings.mute, settings.volume, entry->volume.Derived());
    }
    ++cursor;
}

void MusicPlaylist::Clear() {
    entries.clear();
    cursor = 0;
    adopted = false;
}
