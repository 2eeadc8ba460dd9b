// libFuzzer target: arbitrary bytes as the settings file. A file that parses is written out
// and read back: the tree survives the round trip, and the text it is written as is stable.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/win32/registry_file.h"

using namespace platform::registry;

namespace {

bool SameTree(const Key& a, const Key& b) {
    if (a.name != b.name || a.values.size() != b.values.size() || a.keys.size() != b.keys.size())
        return false;
    for (auto i = a.values.begin(), j = b.values.begin(); i != a.values.end(); ++i, ++j) {
        if (i->first != j->first || i->second.name != j->second.name ||
            i->second.type != j->second.type || i->second.data != j->second.data)
            return false;
    }
    for (auto i = a.keys.begin(), j = b.keys.begin(); i != a.keys.end(); ++i, ++j) {
        if (i->first != j->first || !SameTree(*i->second, *j->second)) return false;
    }
    return true;
}

}  // namespace

// With VX_FUZZ_SEEDS=<folder>, writes a settings file with every form of key and value.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    std::ofstream(std::string(folder) + "/settings.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n"
           "; a comment\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Maker\\Program\\Screensaver]\r\n"
           "@=\"default\"\r\n"
           "\"\\\"SoundVolume\\\"\"=dword:00000064\r\n"
           "\"Name\"=\"caf\xC3\xA9 \\\\ \\\"quoted\\\"\"\r\n"
           "\"Blob\"=hex:01,02,03,ff,\\\r\n"
           "  04,05\r\n"
           "\"Odd\"=hex(7):41,00,00,00\r\n"
           "\r\n"
           "[HKEY_CLASSES_ROOT\\http\\shell\\open\\command]\r\n"
           "@=\"browser %1\"\r\n"
           "[HKEY_CURRENT_USER\\Software\\Empty]\r\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Key root;
    std::string error;
    if (!ParseRegText(text, root, &error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    std::string written = FormatRegText(root);
    Key again;
    if (!ParseRegText(written, again, &error)) std::abort();
    if (!SameTree(root, again)) std::abort();
    if (FormatRegText(again) != written) std::abort();
    return 0;
}
