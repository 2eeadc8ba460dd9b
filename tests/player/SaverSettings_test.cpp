// The saver's settings: one stored "PicPos" read as picture position and as antialiasing,
// read once per process, and the sound values, with stored values out of range read as the
// defaults.
#include <cstdlib>
#include <filesystem>

#include "tests/player/saver_fixture.h"

using namespace saver_test;

namespace {

class Settings : public SaverTest {};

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

TEST_F(Settings, PicPosServesBothReaders) {
    struct Case {
        long long stored;  // -1: missing
        int picturePosition, antialiasing;
    } cases[] = {
        {-1, 2, 0},  // the two readers' own defaults
        {0, 0, 0},
        {1, 1, 1},
        {2, 2, 2},
        {3, 2, 0},  // out of range: the defaults
        {0xFFFFFFFFll, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::filesystem::remove(platform::registry::StorePath());
        ResetSettingsCachesForTesting();
        if (c.stored >= 0) StoreDword(u"", PicPosValue, DWORD(c.stored));
        EXPECT_EQ(ReadPicturePosition(), c.picturePosition);
        EXPECT_EQ(ReadAntialiasing(), c.antialiasing);
    }
}

TEST_F(Settings, ReadOncePerProcessAndWrittenThroughTheCache) {
    StoreDword(u"", PicPosValue, 1);
    EXPECT_EQ(ReadPicturePosition(), 1);
    StoreDword(u"", PicPosValue, 0);
    EXPECT_EQ(ReadPicturePosition(), 1);  // the first read is kept
    // The dialog writes the picture position and then the antialiasing level: the stored
    // value is the last one written.
    WritePicturePosition(2);
    WriteAntialiasing(1);
    EXPECT_EQ(ReadPicturePosition(), 2);
    EXPECT_EQ(ReadAntialiasing(), 1);
    EXPECT_EQ(StoredDword(u"", PicPosValue), 1);
    WriteAntialiasing(-1);  // a list with nothing chosen changes nothing
    EXPECT_EQ(StoredDword(u"", PicPosValue), 1);
    EXPECT_EQ(ReadAntialiasing(), 1);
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

TEST_F(Settings, TheShellTakesTheStoredValueAsAntialiasing) {
    UseMonitors(1);
    StoreDword(u"", PicPosValue, 0);
    SetCommandLine({"saver.scr", "/t"});
    RecordingSaver saver;
    saver.Create(nullptr);
    EXPECT_EQ(saver.antialiasing, 0);
    saver.CreateDevices();
    ASSERT_EQ(saver.devices.size(), 1u);
    EXPECT_EQ(saver.devices[0].presentParameters.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(saver.devices[0].presentParameters.SwapEffect, D3DSWAPEFFECT_COPY);
    saver.ReleaseDevices();
}

}  // namespace
