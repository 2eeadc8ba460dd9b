// The saver's settings under HKEY_CURRENT_USER: the settings key, the picture-position and
// antialiasing values (each stored under a value of its own, each read once) and the sound
// values. Stored values outside their range read as missing.
#pragma once

#include "platform/win32/registry.h"
#include "platform/win32/types.h"

// The settings key under HKEY_CURRENT_USER.
inline constexpr WCHAR SettingsKeyPath[] =
    u"Software\\QuillmereSoft\\Lumen Reel Studio\\Screensaver\\";

// The value names hold a quote character before and after the word.
inline constexpr WCHAR SoundVolumeValue[] = u"\"SoundVolume\"";
inline constexpr WCHAR SoundBalanceValue[] = u"\"SoundBalance\"";
inline constexpr WCHAR MuteSoundValue[] = u"\"MuteSound\"";
inline constexpr WCHAR PicPosValue[] = u"\"PicPos\"";
inline constexpr WCHAR AntialiasingValue[] = u"\"Antialiasing\"";
inline constexpr WCHAR AllScreensSameValue[] = u"AllScreensSame";

// Opens the settings key (created when missing) with KEY_ALL_ACCESS; null when it cannot be.
// The caller closes it.
HKEY OpenSettingsKey();

// A DWORD value of `key`: false (leaving *value alone) when it is missing or not a DWORD.
bool ReadDword(HKEY key, LPCWSTR name, DWORD* value);
bool WriteDword(HKEY key, LPCWSTR name, DWORD value);

// Picture position 0 Stretch, 1 Fit, 2 Fill, stored as "PicPos"; antialiasing 0 Off,
// 1 "2xAA", 2 "4xAA", stored as "Antialiasing". Each is read once per process and kept.
// Settings written before the antialiasing level had a value of its own hold only "PicPos",
// which then serves both. With neither stored, both are 2.
int ReadPicturePosition();
int ReadAntialiasing();
// Update the cache and store the value.
void WritePicturePosition(int value);
void WriteAntialiasing(int value);

struct SoundValues {
    DWORD volume = 100;  // 0 to 100
    DWORD balance = 50;  // 0 to 100; stored, not used by playback
    DWORD mute = 0;      // 0 or 1
};
// Reads the three values from the settings key into `values`; a missing or out-of-range
// value keeps what `values` held.
void ReadSoundValues(SoundValues& values);
// The values playback uses and the values the sound dialog edits, kept apart.
SoundValues& PlaybackSoundValues();
SoundValues& DialogSoundValues();

void WriteSoundVolume(DWORD value);
void WriteSoundBalance(DWORD value);
void WriteMuteSound(DWORD value);

// Forgets the cached values, so that the next reads go to the registry again (tests).
void ResetSettingsCachesForTesting();
