#include "player/SaverSettings.h"

#include <optional>

namespace {

constexpr int DefaultPicturePosition = 2;
constexpr int DefaultAntialiasing = 0;
constexpr int MaxPicPos = 2;

// The stored "PicPos" when it is present and in range.
std::optional<int> ReadStoredPicPos() {
    HKEY key = OpenSettingsKey();
    if (!key) return std::nullopt;
    DWORD v = 0;
    bool found = ReadDword(key, PicPosValue, &v);
    RegCloseKey(key);
    if (!found || v > DWORD(MaxPicPos)) return std::nullopt;
    return int(v);
}

struct CachedValue {
    bool read = false;
    int value = 0;
};
CachedValue& PicturePositionCache() {
    static CachedValue cache;
    return cache;
}
CachedValue& AntialiasingCache() {
    static CachedValue cache;
    return cache;
}

int ReadCached(CachedValue& cache, int fallback) {
    if (!cache.read) {
        cache.value = ReadStoredPicPos().value_or(fallback);
        cache.read = true;
    }
    return cache.value;
}

// A value outside 0 to 2 (a list with nothing chosen) changes nothing.
void WriteCached(CachedValue& cache, int value) {
    if (value < 0 || value > MaxPicPos) return;
    cache.value = value;
    cache.read = true;
    if (HKEY key = OpenSettingsKey()) {
        WriteDword(key, PicPosValue, DWORD(value));
        RegCloseKey(key);
    }
}

void WriteSettingsDword(LPCWSTR name, DWORD value) {
    if (HKEY key = OpenSettingsKey()) {
        WriteDword(key, name, value);
        RegCloseKey(key);
    }
}

}  // namespace

HKEY OpenSettingsKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return nullptr;
    return key;
}

bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD type = 0, data = 0, size = sizeof data;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != 0 ||
        type != REG_DWORD || size != sizeof data)
        return false;
    *value = data;
    return true;
}

bool WriteDword(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == 0;
}

int ReadPicturePosition() { return ReadCached(PicturePositionCache(), DefaultPicturePosition); }
int ReadAntialiasing() { return ReadCached(AntialiasingCache(), DefaultAntialiasing); }
void WritePicturePosition(int value) { WriteCached(PicturePositionCache(), value); }
void WriteAntialiasing(int value) { WriteCached(AntialiasingCache(), value); }

void ReadSoundValues(SoundValues& values) {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    const SoundValues defaults;
    DWORD v = 0;
    if (ReadDword(key, SoundVolumeValue, &v)) values.volume = v <= 100 ? v : defaults.volume;
    if (ReadDword(key, SoundBalanceValue, &v)) values.balance = v <= 100 ? v : defaults.balance;
    if (ReadDword(key, MuteSoundValue, &v)) values.mute = v != 0 ? 1 : 0;
    RegCloseKey(key);
}

SoundValues& PlaybackSoundValues() {
    static SoundValues values;
    return values;
}

SoundValues& DialogSoundValues() {
    static SoundValues values;
    return values;
}

void WriteSoundVolume(DWORD value) { WriteSettingsDword(SoundVolumeValue, value); }
void WriteSoundBalance(DWORD value) { WriteSettingsDword(SoundBalanceValue, value); }
void WriteMuteSound(DWORD value) { WriteSettingsDword(MuteSoundValue, value); }

void ResetSettingsCachesForTesting() {
    PicturePositionCache() = {};
    AntialiasingCache() = {};
    PlaybackSoundValues() = {};
    DialogSoundValues() = {};
}
