// The saver's settings: the picture position and the antialiasing level under values of their
// own (an older file's lone "PicPos" serving both), read once per process, and the sound
// values, with stored values out of range read as the defaults.
#include <cstdlib>
#include <filesystem>

#include "tests/player/saver_fixture.h"

using namespace saver_test;

namespace {

class Settings : public SaverTest {
protected:
    // A fresh store holding only the given values (-1: missing), read again from the start.
    void StoreOnly(long long picPos, long long antialiasing) {
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        if (picPos >= 0) StoreDword(u"", PicPosValue, DWORD(picPos));
        if (antialiasing >= 0) StoreDword(u"", AntialiasingValue, DWORD(antialiasing));
    }
};

// A test binary keeps its settings in a temporary folder of its own, whoever runs it: never in
// the user's configuration folder.
TEST(SettingsStore, ATestBinaryKeepsItsSettingsInAFolderOfItsOwn) {
    const std::filesystem::path store = platform::registry::StorePath();
    const std::string temp = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(store.string().rfind(temp, 0), 0u) << store;
    EXPECT_NE(store.string().find("settings-player_shell_tests-"), std::string::npos) << store;
    if (const char* home = std::getenv("HOME")) {
        EXPECT_NE(store.string().rfind(std::string(home) + "/.config", 0), 0u) << store;
    }
}

TEST_F(Settings, PicturePositionAndAntialiasingFromTheirOwnValues) {
    struct Case {
        long long picPos, antialiasing;  // stored; -1: missing
        int picturePosition, antialiasingRead;
    } cases[] = {
        {-1, -1, 2, 2},  // nothing stored: both 2, as the saver has always started
        {0, 2, 0, 2},
        {2, 0, 2, 0},
        {1, -1, 1, 1},  // an older file: its one value serves both
        {0, -1, 0, 0},
        {-1, 1, 2, 1},
        {3, -1, 2, 2},  // out of range reads as missing
        {1, 0xFFFFFFFFll, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picPos << " " << c.antialiasing);
        StoreOnly(c.picPos, c.antialiasing);
        EXPECT_EQ(ReadPicturePosition(), c.picturePosition);
        EXPECT_EQ(ReadAntialiasing(), c.antialiasingRead);
    }
}

TEST_F(Settings, ReadOncePerProcessAndWrittenThroughTheCache) {
    StoreDword(u"", PicPosValue, 1);
    EXPECT_EQ(ReadPicturePosition(), 1);
    StoreDword(u"", PicPosValue, 0);
    EXPECT_EQ(ReadPicturePosition(), 1);  // the first read is kept
    // Each writer stores its own value: the antialiasing level, written after the picture
    // position, leaves the position as it was.
    WritePicturePosition(2);
    WriteAntialiasing(0);
    EXPECT_EQ(ReadPicturePosition(), 2);
    EXPECT_EQ(ReadAntialiasing(), 0);
    EXPECT_EQ(StoredDword(u"", PicPosValue), 2);
    EXPECT_EQ(StoredDword(u"", AntialiasingValue), 0);
    WriteAntialiasing(-1);  // a list with nothing chosen changes nothing
    EXPECT_EQ(StoredDword(u"", AntialiasingValue), 0);
    EXPECT_EQ(ReadAntialiasing(), 0);
}

TEST_F(Settings, SoundValues) {
    SoundValues values;
    ReadSoundValues(values);  // nothing stored: the defaults
    EXPECT_EQ(values.volume, 100u);
    EXPECT_EQ(values.balance, 50u);
    EXPECT_EQ(values.mute, 0u);

    WriteSoundVolume(40);
    WriteSoundBalance(70);
    WriteMuteSound(5);
    EXPECT_EQ(StoredDword(u"", u"\"SoundVolume\""), 40);
    ReadSoundValues(values);
    EXPECT_EQ(values.volume, 40u);
    EXPECT_EQ(values.balance, 70u);
    EXPECT_EQ(values.mute, 1u);

    // Out of range reads as the default; the dialog's values are kept apart.
    WriteSoundVolume(5000);
    WriteSoundBalance(101);
    ReadSoundValues(PlaybackSoundValues());
    EXPECT_EQ(PlaybackSoundValues().volume, 100u);
    EXPECT_EQ(PlaybackSoundValues().balance, 50u);
    EXPECT_EQ(PlaybackSoundValues().mute, 1u);
    EXPECT_EQ(DialogSoundValues().mute, 0u);
}

TEST_F(Settings, TheShellMultisamplesByTheStoredAntialiasing) {
    UseMonitors(1);
    struct Case {
        long long picPos, antialiasing;  // -1: missing
        bool multisampled;
    } cases[] = {
        {2, 0, false},  // Fill stays the picture position, not a level
        {0, 2, true},
        {0, -1, false},  // an older file's one value
        {-1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picPos << " " << c.antialiasing);
        StoreOnly(c.picPos, c.antialiasing);
        SetCommandLine({"saver.scr", "/t"});
        RecordingSaver saver;
        saver.Create(nullptr);
        saver.CreateDevices();
        ASSERT_EQ(saver.devices.size(), 1u);
        EXPECT_EQ(saver.devices[0].presentParameters.MultiSampleType != D3DMULTISAMPLE_NONE,
                  c.multisampled);
        saver.ReleaseDevices();
    }
}

}  // namespace
