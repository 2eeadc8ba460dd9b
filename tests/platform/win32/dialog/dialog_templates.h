// The player's dialog templates, read from resources/dialogs and installed as the program's
// RT_DIALOG resources, as the player's pack carries them.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/resource_pack.h"
#include "platform/win32/resources.h"

namespace dialog_test {

// Binary mode hands the parser the file's own bytes, line ends included. A file that cannot be
// opened gives an empty string, not an error.
inline std::string ReadTemplate(const std::string& fileName) {
    std::ifstream in(std::filesystem::path(VX_DIALOG_DIR) / fileName, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TemplateFile {
    std::uint32_t id;
    const char* file;
};
// Each id becomes the resource key the template is installed under, so it has to agree with the
// number in that file's dialog line.
inline constexpr TemplateFile TemplateFiles[] = {
    {106, "106-settings.dlg"},
    {200, "200-display.dlg"},
    {201, "201-display-monitors.dlg"},
    {2214, "2214-sound.dlg"},
};

inline void InstallTemplates() {
    using platform::resources::PackItem;
    using platform::resources::ResourceKey;
    std::vector<PackItem> items;
    for (const TemplateFile& t : TemplateFiles) {
        std::string text = ReadTemplate(t.file);
        // Type 5 is RT_DIALOG, so 106-settings.dlg is stored under the key pair 5 and 106, as its
        // raw text.
        items.push_back({ResourceKey::Number(5), ResourceKey::Number(t.id),
                         std::vector<BYTE>(text.begin(), text.end())});
    }
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
}

}  // namespace dialog_test
