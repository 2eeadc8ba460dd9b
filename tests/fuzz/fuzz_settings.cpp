// libFuzzer target: arbitrary bytes as the settings file, read through the registry calls the
// saver makes: its settings readers (picture position, antialiasing, the sound values), the
// display settings of each monitor under the "Screen N" keys, and every value they read asked
// for with buffers of every size. What the readers give is in their ranges; a buffer too
// small is refused with the size needed and never written past, one large enough gets the
// value whole. (The store's writing of whatever tree a file holds is the settings file
// fuzzer's.)
// With VX_FUZZ_SEEDS=<folder> it first writes settings files holding the saver's key: values
// in range, out of range and of the wrong types and sizes, monitors of this adapter, of
// another and of none, an older file with the picture position alone, and an empty one.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "player/CD3DScreensaver.h"
#include "player/SaverSettings.h"

namespace {

constexpr GUID ThisAdapter = {0x1234abcd, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID OtherAdapter = {0x9999abcd, 0x33, 0x44, {8, 7, 6, 5, 4, 3, 2, 1}};

// The saver's display settings of three monitors: the first and third on one adapter, the
// second on another, and a fourth with no adapter (which the readers skip).
class Saver : public CD3DScreensaver {
public:
    Saver() {
        for (const GUID& id : {ThisAdapter, OtherAdapter}) {
            adapters.push_back(std::make_unique<AdapterInfo>());
            adapters.back()->identifier.DeviceIdentifier = id;
        }
        for (int adapter : {0, 1, 0, -1}) {
            monitors.emplace_back();
            monitors.back().adapterIndex = adapter;
        }
    }
    void Read(HKEY key) { ReadScreenSettings(key); }
    const AdapterInfo& Adapter(std::size_t i) const { return *adapters[i]; }
    std::size_t Adapters() const { return adapters.size(); }
};

bool Storable(D3DFORMAT f) {
    for (D3DFORMAT s :
         {D3DFMT_UNKNOWN, D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,
          D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4})
        if (f == s) return true;
    return false;
}

// The value asked for with no buffer (its type and size), then with buffers of each size
// from none to one past it (of the sizes above 64 bytes, only those about the value's own),
// each allocated to exactly that size so that a write past it is caught.
void QueryEverySize(HKEY key, LPCWSTR name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        std::abort();
    std::vector<BYTE> whole(size);
    DWORD got = size, gotType = 0;
    if (RegQueryValueExW(key, name, nullptr, &gotType, whole.data(), &got) != ERROR_SUCCESS ||
        got != size || gotType != type)
        std::abort();
    std::vector<DWORD> sizes;
    for (DWORD n = 0; n <= size + 1 && n <= 65; ++n) sizes.push_back(n);
    for (DWORD n : {size - 1, size, size + 1})
        if (size > 64 && n > 65) sizes.push_back(n);
    for (DWORD n : sizes) {
        std::unique_ptr<BYTE[]> buffer(new BYTE[n]);
        std::memset(buffer.get(), 0xA5, n);
        DWORD asked = n;
        const LONG r = RegQueryValueExW(key, name, nullptr, nullptr, buffer.get(), &asked);
        if (asked != size) std::abort();
        if (n < size) {
            if (r != ERROR_MORE_DATA) std::abort();
            for (DWORD i = 0; i < n; ++i)
                if (buffer[i] != 0xA5) std::abort();
        } else if (r != ERROR_SUCCESS ||
                   (size && std::memcmp(buffer.get(), whole.data(), size) != 0)) {
            std::abort();
        }
    }
}

const WCHAR* const ScreenValues[] = {u"Adapter ID", u"Leave Black", u"Disable Hardware",
                                     u"Width",      u"Height",      u"Format"};

// The settings folder of this process, made at the first call and removed at exit (kept
// for the process's whole life, past the destruction of statics).
const std::string& Folder() {
    static const std::string* folder = [] {
        // Every run writes the file and syncs it; a folder in memory keeps that fast.
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        auto* made = new std::string(base + "/fuzz-settings-XXXXXX");
        if (!mkdtemp(made->data())) std::abort();
        setenv("XDG_CONFIG_HOME", made->c_str(), 1);
        return made;
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ec;
                                          std::filesystem::remove_all(*folder, ec);
                                      }) == 0;
    (void)removedAtExit;
    return *folder;
}

// Replaces the settings file with the bytes (a file of its own, so the store sees a new one)
// after removing whatever the last run left: the file, its copies set aside as corrupt.
void PutSettingsFile(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = platform::registry::StorePath();
    std::error_code ec;
    std::filesystem::remove_all(path.parent_path(), ec);
    std::filesystem::create_directories(path.parent_path(), ec);
    const std::filesystem::path temp = path.string() + ".new";
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::filesystem::rename(temp, path, ec);
    if (ec) std::abort();
}

const char* const Header = "Windows Registry Editor Version 5.00\r\n\r\n";
const char* const Key =
    "[HKEY_CURRENT_USER\\Software\\QuillmereSoft\\Lumen Reel Studio\\Screensaver]\r\n";
const char* const ThisId = "hex:cd,ab,34,12,11,00,22,00,01,02,03,04,05,06,07,08";
const char* const OtherId = "hex:cd,ab,99,99,33,00,44,00,08,07,06,05,04,03,02,01";

std::string Screen(int n, const std::string& values) {
    return "\r\n[HKEY_CURRENT_USER\\Software\\QuillmereSoft\\Lumen Reel Studio\\Screensaver\\"
           "Screen " +
           std::to_string(n) + "]\r\n" + values;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Folder();
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    const std::string h = Header, k = Key;
    const std::string seeds[] = {
        // Every value in range; the monitors of this adapter, of another and of none.
        h + k +
            "\"\\\"PicPos\\\"\"=dword:00000001\r\n\"\\\"Antialiasing\\\"\"=dword:00000000\r\n"
            "\"\\\"SoundVolume\\\"\"=dword:00000050\r\n\"\\\"SoundBalance\\\"\"=dword:0000001e\r\n"
            "\"\\\"MuteSound\\\"\"=dword:00000001\r\n\"AllScreensSame\"=dword:00000001\r\n" +
            Screen(1, "\"Adapter ID\"=" + std::string(ThisId) +
                          "\r\n\"Width\"=dword:00000400\r\n\"Height\"=dword:00000300\r\n"
                          "\"Format\"=dword:00000016\r\n\"Leave Black\"=dword:00000000\r\n"
                          "\"Disable Hardware\"=dword:00000001\r\n") +
            Screen(2, "\"Adapter ID\"=" + std::string(OtherId) +
                          "\r\n\"Width\"=dword:00000320\r\n\"Height\"=dword:00000258\r\n"
                          "\"Format\"=dword:00000017\r\n\"Leave Black\"=dword:00000001\r\n") +
            Screen(3,
                   "\"Adapter ID\"=hex:00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\r\n"
                   "\"Width\"=dword:00000000\r\n\"Height\"=dword:00000000\r\n") +
            Screen(4, "\"Width\"=dword:00000280\r\n"),
        // Out of range.
        h + k +
            "\"\\\"PicPos\\\"\"=dword:00000007\r\n\"\\\"Antialiasing\\\"\"=dword:ffffffff\r\n"
            "\"\\\"SoundVolume\\\"\"=dword:000001f4\r\n\"\\\"SoundBalance\\\"\"=dword:80000000\r\n"
            "\"\\\"MuteSound\\\"\"=dword:00000002\r\n" +
            Screen(1, "\"Adapter ID\"=" + std::string(ThisId) +
                          "\r\n\"Width\"=dword:00004e20\r\n\"Height\"=dword:00000300\r\n"
                          "\"Format\"=dword:000004d2\r\n"),
        // The wrong types and sizes, an empty one among them.
        h + k +
            "\"\\\"PicPos\\\"\"=\"1\"\r\n\"\\\"SoundVolume\\\"\"=hex:50,00,00\r\n"
            "\"\\\"SoundBalance\\\"\"=hex:1e,00,00,00,00\r\n\"AllScreensSame\"=hex(4):01,00,00,"
            "00\r\n" +
            Screen(
                1,
                "\"Adapter ID\"=hex:cd,ab,34,12,11,00,22,00,01,02,03,04,05,06,07\r\n"
                "\"Width\"=\"1024\"\r\n\"Height\"=hex:00,03,00,00\r\n\"Format\"=dword:00000016\r\n"
                "\"Disable Hardware\"=hex:\r\n"
                "\"Leave Black\"=hex:" +
                    [] {
                        std::string s;
                        for (int i = 0; i < 100; ++i) s += (i ? ",7f" : "7f");
                        return s;
                    }() +
                    "\r\n"),
        // An older file: the picture position serves the antialiasing too.
        h + k + "\"\\\"PicPos\\\"\"=dword:00000000\r\n",
        h + k,
        h,
        "",
    };
    int n = 0;
    for (const std::string& s : seeds)
        std::ofstream(std::string(folder) + "/settings" + std::to_string(n++) + ".reg",
                      std::ios::binary)
            << s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Folder();
    PutSettingsFile(data, size);
    ResetSettingsCachesForTesting();
    const int position = ReadPicturePosition(), antialiasing = ReadAntialiasing();
    if (position < 0 || position > 2 || antialiasing < 0 || antialiasing > 2) std::abort();
    SoundValues sound;
    ReadSoundValues(sound);
    if (sound.volume > 100 || sound.balance > 100 || sound.mute > 1) std::abort();

    HKEY key = OpenSettingsKey();
    if (!key) return 0;
    for (const WCHAR* name : {SoundVolumeValue, SoundBalanceValue, MuteSoundValue, PicPosValue,
                              AntialiasingValue, AllScreensSameValue})
        QueryEverySize(key, name);
    for (int n = 1; n <= 4; ++n) {
        HKEY screen = nullptr;
        const std::u16string name = u"Screen " + std::u16string(1, char16_t(u'0' + n));
        if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &screen) != ERROR_SUCCESS) continue;
        for (const WCHAR* value : ScreenValues) QueryEverySize(screen, value);
        RegCloseKey(screen);
    }

    Saver saver;
    saver.Read(key);
    for (std::size_t i = 0; i < saver.Adapters(); ++i) {
        const AdapterInfo& a = saver.Adapter(i);
        if (a.preferredWidth > 16384 || a.preferredHeight > 16384 || !Storable(a.preferredFormat))
            std::abort();
    }
    RegCloseKey(key);
    return 0;
}
