// libFuzzer target: arbitrary bytes as a dialog template. A refusal says why; a template that
// parses names a window class for every control and keeps its texts whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win32/dialog/template.h"

// With VX_FUZZ_SEEDS=<folder>, the player's own dialog templates are the seeds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(VX_DIALOG_SOURCES, ec))
        std::filesystem::copy_file(e.path(), std::filesystem::path(folder) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::dialog::DialogTemplate dialog;
    std::string error;
    if (!platform::dialog::ParseDialogTemplate(text, &dialog, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& control : dialog.controls) {
        if (control.className.empty()) std::abort();
        if (control.text.size() > size || control.className.size() > 64) std::abort();
    }
    if (dialog.caption.size() > size || dialog.faceName.empty()) std::abort();
    return 0;
}
