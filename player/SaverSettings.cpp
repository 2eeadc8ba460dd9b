/*
 * Reads and writes the saver's settings as registry DWORDs, opening and closing the key around
 * each operation. The two display levels pass through process-wide caches: the first read fills
 * the cache, later reads skip the registry, and an accepted write updates both. Sound values work
 * differently: ReadSoundValues fills the caller's struct, and the sound writers change only the
 * registry, so the shared structs must be updated separately.
 */
#include "player/SaverSettings.h"

#include <optional>

namespace {

constexpr int DefaultPicturePosition = 2;
constexpr int DefaultAntialiasing = 2;
constexpr int MaxPicPos = 2;

// The stored value `name` when it is present and in range.
std::optional<int> ReadStoredLevel(LPCWSTR name) {
    HKEY key = OpenSettingsKey();
    if (!key) return std::nullopt;
    DWORD v = 0;
    bool found = ReadDword(key, name, &v);
    RegCloseKey(key);
    // Compared while still unsigned, so 0xFFFFFFFF is rejected here instead of becoming -1.
    if (!found || v > DWORD(MaxPicPos)) return std::nullopt;
    return int(v);
}

// The flag is needed because 0 is itself a valid level and cannot mean "not read yet".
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

// A value outside 0 to 2 (a list with nothing chosen) changes nothing.
void WriteCached(CachedValue& cache, LPCWSTR name, int value) {
    if (value < 0 || value > MaxPicPos) return;
    // The cache is set first, so the choice holds for this process even when the key cannot be
    // opened.
    cache.value = value;
    cache.read = true;
    if (HKEY key = OpenSettingsKey()) {
        WriteDword(key, name, DWORD(value));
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
    // This opens an existing key or creates it, so even a plain read can leave a new empty key
    // behind.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return nullptr;
    return key;
}

bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD type = 0, data = 0, size = sizeof data;
    // The query copies data of any type, so type and size are both tested: a four-byte binary
    // value would pass on size alone. *value is written only after every test, which lets callers
    // keep their defaults.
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

int ReadPicturePosition() {
    CachedValue& cache = PicturePositionCache();
    if (!cache.read) {
        cache.value = ReadStoredLevel(PicPosValue).value_or(DefaultPicturePosition);
        cache.read = true;
    }
    return cache.value;
}

int ReadAntialiasing() {
    CachedValue& cache = AntialiasingCache();
    if (!cache.read) {
        std::optional<int> stored = ReadStoredLevel(AntialiasingValue);
        // An out-of-range level counts as missing too: a stored antialiasing of 7 with a picture
        // position of 1 gives 1. The borrowed level is only cached, not written back.
        if (!stored) stored = ReadStoredLevel(PicPosValue);
        cache.value = stored.value_or(DefaultAntialiasing);
        cache.read = true;
    }
    return cache.value;
}

void WritePicturePosition(int value) { WriteCached(PicturePositionCache(), PicPosValue, value); }
void WriteAntialiasing(int value) { WriteCached(AntialiasingCache(), AntialiasingValue, value); }

void ReadSoundValues(SoundValues& values) {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    const SoundValues defaults;
    DWORD v = 0;
    // If the struct holds volume 30, a stored 150 sets it to the default 100, while a missing
    // value leaves 30.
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

// Only memory is reset; the registry keeps its values. References handed out earlier stay valid,
// since the statics are assigned in place.
void ResetSettingsCachesForTesting() {
    PicturePositionCache() = {};
    AntialiasingCache() = {};
    PlaybackSoundValues() = {};
    DialogSoundValues() = {};
}
