// MP3 sound objects and the music playlist on the filter graphs, with SDL's dummy audio
// driver; completion reaches a headless window as the saver's window receives it.
#include "player/VX_AudioFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "platform/win32/window.h"
#include "platform/win32/wstring.h"
#include "player/FilterGraph.h"
#include "player/TempFile.h"
#include "player/VX_Sound_Ctrl.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/support/notify_window.h"
#include "tools/ArchiveWriter.h"

using testing_sound::MakeWave;
using testing_sound::WaveSpec;
using tools::ArchiveWriter;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty vector and no error, so callers that depend on the
// content check for that themselves.
std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder macro has to be a string literal, because the file name is joined to it by the
// compiler.
std::vector<std::uint8_t> Mp3Tone() { return FileBytes(VX_TEST_MEDIA_DIR "/tone.mp3"); }

// A short WAV track (0.1 s) written to the test's folder, which is drive P:; returns its path
// as the scene names it.
kvi_string WriteTrack(const fs::path& folder, const char* name) {
    ::setenv("VX_DRIVE_P", folder.c_str(), 1);
    WaveSpec s;
    // 4410 frames are the 0.1 s named above at 44100 frames a second. Short tracks keep the
    // playlist test quick, since it waits for real completions.
    s.frames = 4410;
    s.left = s.right = 1000;
    auto bytes = MakeWave(s);
    fs::path path = folder / name;
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before its name is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return u"P:\\" + platform::Utf8ToUtf16(name);
}

fs::path TestFolder(const char* name) {
    // The process id keeps two runs at the same time out of each other's folders. An existing
    // folder is reused, since create_directories does not treat that as an error.
    fs::path folder =
        fs::path(testing::TempDir()) / (std::string(name) + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

// A time line whose state is set by the test, so that showing and hiding do not depend on the
// times passed to Advance.
class ScriptedLine : public KVI_Timing {
public:
    explicit ScriptedLine(int s) { state = s; }
    void Set(int s) { state = s; }
};

OAFilterState GraphState(const FilterGraph& g) {
    // Starts as a value that is none of the filter states, so a failed GetState cannot pass for
    // stopped, which is 0. The timeout of 0 asks for the state at once without waiting for a
    // change to finish.
    OAFilterState fs = -1;
    g.control->GetState(0, &fs);
    return fs;
}

using test_support::NotifyWindow;

std::size_t FilterCount(FilterGraph& g) {
    std::size_t n = 0;
    IEnumFilters* e = nullptr;
    if (FAILED(g.builder->EnumFilters(&e))) return 0;
    IBaseFilter* f = nullptr;
    ULONG fetched = 0;
    // Next hands out each filter with a reference of its own, which is released after counting.
    // Left unreleased, it would keep the filter alive after its removal from the graph.
    while (e->Next(1, &f, &fetched) == S_OK) {
        ++n;
        f->Release();
    }
    e->Release();
    return n;
}

}  // namespace

TEST(TemporaryCopies, LiveInAPrivateFolderUnderNamesOfTheirOwn) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    struct Case {
        const char16_t* sceneName;
        const char* extension;
    };
    // Of the scene's name only the extension survives, in lower case, and only if it is plain: the
    // space in "m p3" rules it out. It is taken from the last path component, so the ".mp3" before
    // the slashes counts for nothing.
    const Case cases[] = {
        {u"C:\\Music\\Song.MP3", ".mp3"},
        {u"..\\..\\..\\home\\victim\\.bashrc", ""},  // a dot name lends nothing
        {u"../../etc/passwd", ""},
        {u"track.mp3/../../x", ""},
        {u"odd.m p3", ""},
        {u"", ""},
    };
    std::vector<std::string> made;
    for (const Case& c : cases) {
        // Lives for one pass of the loop. Its destructor removes the file, which the check after
        // the loop relies on.
        TempFile copy;
        ASSERT_TRUE(copy.Write(bytes.data(), bytes.size(), c.sceneName));
        fs::path path = copy.LocalPath();
        EXPECT_EQ(path.parent_path().string(), TempFile::FolderForTesting());
        EXPECT_EQ(path.extension().string(), c.extension);
        EXPECT_EQ(path.filename().string().find("passwd"), std::string::npos);
        EXPECT_EQ(FileBytes(path), bytes);
        struct stat st;
        // lstat reports on the name itself and not on what a link points to, so a symbolic link in
        // place of the copy would fail the check for a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        made.push_back(path.string());
    }
    for (const std::string& p : made) EXPECT_FALSE(fs::exists(p)) << "removed with its owner";
    struct stat folder;
    ASSERT_EQ(::lstat(TempFile::FolderForTesting().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // A link planted where the next copy would go is never followed: the copy gets another name.
    TempFile probe;
    ASSERT_TRUE(probe.Write(bytes.data(), 1, u"x.bin"));
    // Works out the name the next copy would get. From "copy-12.bin" the stem is "copy-12",
    // substr(5) leaves "12", and adding 1 gives "copy-13.bin". The copy written below is also
    // named .bin, since another extension would not meet the link.
    fs::path next =
        fs::path(TempFile::FolderForTesting()) /
        ("copy-" +
         std::to_string(std::stoul(fs::path(probe.LocalPath()).stem().string().substr(5)) + 1) +
         ".bin");
    fs::path target = TestFolder("planted") / "target";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, next);
    TempFile copy;
    ASSERT_TRUE(copy.Write(bytes.data(), bytes.size(), u"y.bin"));
    EXPECT_NE(copy.LocalPath(), next.string());
    EXPECT_EQ(FileBytes(target), std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}));
    // The link was made by the test and is not one of the copies, so it is taken away here before
    // the folder itself has to go.
    fs::remove(next);

    // At exit every copy left goes, and the folder with them.
    std::string left = copy.LocalPath();
    std::string folderPath = TempFile::FolderForTesting();
    // Both probe and copy are still alive at this point, so their destructors later run on files
    // that are already gone.
    TempFile::RemoveAllForTesting();
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(folderPath));
}

TEST(Mp3Objects, PlayACopyThatGoesWithTheirRenderObject) {
    auto* mp3 = new VX_MP3_Constructor;
    mp3->sound.SetFileName(u"D:\\Music\\..\\evil\\tone.mp3");
    const auto bytes = Mp3Tone();
    ASSERT_FALSE(bytes.empty());
    mp3->sound.SetData(bytes.data(), std::uint32_t(bytes.size()));
    mp3->volume.SetValue(75);
    mp3->PrepareSound();
    ASSERT_TRUE(mp3->Copy().Exists());
    const std::string copyPath = mp3->Copy().LocalPath();
    EXPECT_EQ(fs::path(copyPath).parent_path().string(), TempFile::FolderForTesting());
    EXPECT_EQ(FileBytes(copyPath), bytes);
    // The duration is kept in hundredths of a second but cut to whole seconds first: 2.2 s becomes
    // 2 s, or 200. The default display time is the same 2 s as a float.
    EXPECT_EQ(mp3->duration, 200) << "whole seconds of the 2.2 s tone";
    EXPECT_FLOAT_EQ(mp3->timing.defaultOn, 2.0f);
    ASSERT_TRUE(mp3->Graph().Exists());
    EXPECT_EQ(GraphState(mp3->Graph()), State_Stopped) << "prepared, not playing";

    auto* line = new ScriptedLine(TimeLineShown);
    mp3->timing.SetTimeLine(line);
    {
        // The object and its time line are not touched again after this block: the file held by
        // mp3 disappears together with sound. This is why the path was copied into a string
        // beforehand.
        VX_Sound sound(mp3, GUID{});
        sound.Advance(0.1f);
        EXPECT_EQ(GraphState(mp3->Graph()), State_Running) << "shown: playing";
        line->Set(TimeLineHidden);
        sound.Advance(0.2f);
        EXPECT_EQ(GraphState(mp3->Graph()), State_Stopped) << "hidden: stopped";
        line->Set(TimeLineShown);
        sound.Advance(0.3f);
        EXPECT_EQ(GraphState(mp3->Graph()), State_Running);
        // Stops the graph at once, without waiting for the next Advance. That next Advance finds
        // the time line still shown and must not start the sound again.
        sound.SetVisible(false);
        EXPECT_EQ(GraphState(mp3->Graph()), State_Stopped);
        sound.Advance(0.4f);
        EXPECT_EQ(GraphState(mp3->Graph()), State_Stopped) << "disabled";
    }
    EXPECT_FALSE(fs::exists(copyPath)) << "the copy goes with the render object";

    // A copy of an object starts without a graph or a copy of its own.
    VX_MP3_Constructor original;
    original.sound.SetData(bytes.data(), std::uint32_t(bytes.size()));
    std::unique_ptr<VX_Sound_Ctrl> clone(original.Clone());
    auto* c = static_cast<VX_MP3_Constructor*>(clone.get());
    EXPECT_FALSE(c->Graph().Exists());
    EXPECT_FALSE(c->Copy().Exists());
    EXPECT_EQ(c->sound.Size(), bytes.size());
}

TEST(Mp3Objects, AFileOnDiskIsCopiedAndAMissingOneIsSilent) {
    fs::path folder = TestFolder("mp3_source");
    fs::copy_file(VX_TEST_MEDIA_DIR "/tone.mp3", folder / "Tone.mp3",
                  fs::copy_options::overwrite_existing);
    ::setenv("VX_DRIVE_M", folder.c_str(), 1);
    VX_MP3_Constructor onDisk;
    // Differs in case from the file on disk, "Tone.mp3", so finding it takes a lookup that ignores
    // case.
    onDisk.sound.SetFileName(u"M:\\tone.mp3");
    onDisk.PrepareSound();
    ASSERT_TRUE(onDisk.Copy().Exists());
    // The object has to play a copy and not the source, because the file it holds is deleted along
    // with it.
    EXPECT_NE(onDisk.Copy().LocalPath(), (folder / "Tone.mp3").string());
    EXPECT_EQ(onDisk.duration, 200);

    VX_MP3_Constructor missing;
    missing.sound.SetFileName(u"M:\\nothing.mp3");
    missing.PrepareSound();
    EXPECT_FALSE(missing.Copy().Exists());
    EXPECT_EQ(missing.duration, 0);
    // Without a sound there is nothing to poll or stop, and both calls must simply return.
    missing.PollSound();
    missing.StopSound();

    VX_MP3_Constructor garbage;
    // Unlike the missing file, this object does have bytes, so the silence must come from their
    // not being a sound.
    const std::vector<std::uint8_t> junk(300, 0x5A);
    garbage.sound.SetFileName(u"junk.mp3");
    garbage.sound.SetData(junk.data(), std::uint32_t(junk.size()));
    garbage.PrepareSound();
    EXPECT_EQ(garbage.duration, 0) << "bytes that are no sound leave the object silent";
    garbage.PollSound();
    ::unsetenv("VX_DRIVE_M");
    fs::remove_all(folder);
}

TEST(Playlist, EntriesReadByVersion) {
    ArchiveWriter w;
    // The playlist is a count followed by entries, each with its own header, so one list can mix
    // versions. Version 1 ends after the file; version 2 adds a volume in percent, where 40 gives
    // 0.4.
    w.Int(3);
    w.Header("VX_AudioFile", 1).WString(u"first").Blob({9, 9}, u"C:\\a.mp3");
    w.Header("VX_AudioFile", 2).WString(u"second").Blob({}, u"C:\\b.mp3").UInt(40);
    w.Header("VX_AudioFile", 2).WString(u"third").Blob({1}, u"c.mp3").UInt(100);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::vector<VX_SafePtr<VX_AudioFile>> playlist;
    ASSERT_TRUE(ReadAudioPlaylist(*archive, playlist)) << archive->Error();
    ASSERT_EQ(playlist.size(), 3u);
    EXPECT_EQ(playlist[0]->name, u"first");
    EXPECT_EQ(playlist[0]->file.Size(), 2u);
    EXPECT_EQ(playlist[0]->volume.value, 100u) << "version 1 keeps the constructor's volume";
    EXPECT_FLOAT_EQ(playlist[0]->volume.Derived(), 1.0f);
    EXPECT_FLOAT_EQ(playlist[1]->volume.Derived(), 0.4f);
    EXPECT_EQ(playlist[1]->GetPath(), u"C:\\b.mp3");
    EXPECT_EQ(archive->Remaining(), 0u);

    struct Bad {
        const char* name;
        ArchiveWriter archive;
    };
    Bad cases[3] = {{"oversized count", {}}, {"cut inside an entry", {}}, {"zero", {}}};
    cases[0].archive.Int(0x7FFFFFFF).Header("VX_AudioFile", 2);
    // After the name comes a single number and then the end of the data, so the entry begins well
    // but cannot be completed.
    cases[1].archive.Int(1).Header("VX_AudioFile", 2).WString(u"x").UInt(1000);
    cases[2].archive.Int(0);
    for (Bad& c : cases) {
        MemoryArchive a(c.archive.Data().data(), c.archive.Size());
        std::vector<VX_SafePtr<VX_AudioFile>> list;
        const bool zero = std::string(c.name) == "zero";
        // An empty playlist is a valid one. The other two must fail, and they must also leave the
        // list empty instead of keeping the entries read so far.
        EXPECT_EQ(ReadAudioPlaylist(*a, list), zero) << c.name;
        EXPECT_TRUE(list.empty()) << c.name;
    }
}

TEST(Playlist, PrepareFilePrefersTheFileOnDisk) {
    fs::path folder = TestFolder("playlist_files");
    const kvi_string existing = WriteTrack(folder, "on_disk.wav");
    VX_AudioFile onDisk;
    onDisk.file.SetFileName(existing);
    onDisk.file.SetData("embedded", 8);
    onDisk.PrepareFile();
    EXPECT_EQ(onDisk.GetPath(), existing);
    EXPECT_FALSE(onDisk.file.HasData()) << "the file on disk is used, the bytes dropped";

    std::string copyPath;
    {
        VX_AudioFile embedded;
        embedded.file.SetFileName(u"C:\\Music\\gone.mp3");
        embedded.file.SetData("embedded", 8);
        embedded.PrepareFile();
        // After PrepareFile the path no longer names the scene's file but the local copy, so
        // whoever plays the entry needs only GetPath.
        copyPath = platform::Utf16ToUtf8(embedded.GetPath());
        EXPECT_EQ(fs::path(copyPath).parent_path().string(), TempFile::FolderForTesting());
        EXPECT_EQ(fs::path(copyPath).extension(), ".mp3");
        EXPECT_EQ(FileBytes(copyPath).size(), 8u);
        EXPECT_FALSE(embedded.file.HasData());
    }
    EXPECT_FALSE(fs::exists(copyPath)) << "the copy goes with its entry";

    VX_AudioFile plain;
    plain.file.SetFileName(u"C:\\Music\\plain.mp3");
    plain.PrepareFile();
    EXPECT_EQ(plain.GetPath(), u"C:\\Music\\plain.mp3") << "an entry without bytes is left alone";
    fs::remove_all(folder);
}

TEST(Playlist, AdvancesOnCompletionAndPlaysOncePerProcess) {
    fs::path folder = TestFolder("playlist_tracks");
    std::vector<VX_SafePtr<VX_AudioFile>> playlist;
    for (const char* name : {"one.wav", "two.wav"}) {
        auto* entry = new VX_AudioFile;
        entry->file.SetFileName(WriteTrack(folder, name));
        playlist.push_back(VX_SafePtr<VX_AudioFile>(entry));
    }
    playlist[1]->volume.SetValue(50);

    EXPECT_EQ(GetMusicEvent(), -1) << "no graph: no event";
    PlayMusicFile(playlist[0]->GetPath());  // no graph: nothing
    NotifyWindow window;
    ASSERT_TRUE(StartMusicGraph(window.hwnd));
    EXPECT_EQ(GetMusicEvent(), -1) << "nothing pending";

    MusicPlaylist& music = MusicPlaylist::Get();
    // The playlist is one object for the whole process and Adopt refuses a new list while it holds
    // one, so anything left by an earlier test has to go first.
    music.Clear();
    ASSERT_TRUE(music.Adopt(playlist));
    const MusicSettings settings;
    // 1 is EC_COMPLETE, sent by hand to start the first track. The cursor points one past the
    // track being played, so 1 means that track 0 is on.
    music.OnMusicEvent(1, settings);
    EXPECT_EQ(music.Cursor(), 1u);

    // A second monitor's copy of the document does not restart the music.
    std::vector<VX_SafePtr<VX_AudioFile>> secondCopy = {VX_SafePtr<VX_AudioFile>(new VX_AudioFile)};
    EXPECT_FALSE(music.Adopt(secondCopy));
    EXPECT_EQ(music.Cursor(), 1u);
    EXPECT_EQ(music.Size(), 2u);

    music.OnMusicEvent(3, settings);  // not a completion
    EXPECT_EQ(music.Cursor(), 1u);
    // Each completion plays the next track; after the last the list starts over.
    const std::size_t expected[] = {2, 1, 2, 1};
    for (std::size_t cursor : expected) {
        ASSERT_TRUE(window.WaitFor(WM_APP)) << "the track ends with a message to the window";
        long code;
        // Other events may be queued ahead of the completion, so they are read and dropped. -1
        // means the queue is empty; the check below then fails instead of the loop running on.
        do {
            code = GetMusicEvent();
        } while (code != -1 && code != EC_COMPLETE);
        ASSERT_EQ(code, EC_COMPLETE);
        music.OnMusicEvent(code, settings);
        EXPECT_EQ(music.Cursor(), cursor);
        EXPECT_LE(FilterCount(MusicGraph()), 2u) << "one source and its renderer";
    }

    // The playlist's entries outlive the document that offered them.
    playlist.clear();
    ASSERT_TRUE(window.WaitFor(WM_APP));
    while (GetMusicEvent() != -1) {
    }
    music.OnMusicEvent(EC_COMPLETE, settings);
    EXPECT_EQ(music.Cursor(), 2u);

    // One track repeats: its completion rewinds it.
    music.Clear();
    std::vector<VX_SafePtr<VX_AudioFile>> single = {VX_SafePtr<VX_AudioFile>(new VX_AudioFile)};
    single[0]->file.SetFileName(WriteTrack(folder, "only.wav"));
    ASSERT_TRUE(music.Adopt(single));
    // Empties the queue of events from the earlier tracks, so the completions awaited below belong
    // to the new one.
    while (GetMusicEvent() != -1) {
    }
    music.OnMusicEvent(EC_COMPLETE, settings);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(window.WaitFor(WM_APP)) << pass;
        long code;
        do {
            code = GetMusicEvent();
        } while (code != -1 && code != EC_COMPLETE);
        ASSERT_EQ(code, EC_COMPLETE) << "played again: pass " << pass;
        music.OnMusicEvent(code, settings);
        // With a single track the cursor is at the end after each start, so it stays at 1 while
        // the track repeats.
        EXPECT_EQ(music.Cursor(), 1u);
    }
    music.Clear();
    music.OnMusicEvent(EC_COMPLETE, settings);  // empty: nothing
    ReleaseMusicGraph();
    EXPECT_FALSE(MusicGraph().Exists());
    SetMusicVolume(false, 100, 1.0f);  // no graph: nothing
    RewindMusic();
    fs::remove_all(folder);
}
