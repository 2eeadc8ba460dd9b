// Linked into every test binary: before anything runs, the settings store is pointed at a
// temporary folder of this process's own (XDG_CONFIG_HOME, which the programs a test starts
// inherit), removed again at exit. A test binary run by hand never touches the user's settings,
// and binaries run side by side never share a store.
#include <errno.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct OwnSettingsFolder {
    std::string folder;
    OwnSettingsFolder() {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        std::string pattern = (error ? std::filesystem::path("/tmp") : temp) /
                              (std::string("settings-") + program_invocation_short_name + "-XXXXXX");
        if (mkdtemp(pattern.data())) {
            folder = pattern;
            setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        } else {
            // No folder could be made: nothing is stored rather than the user's store touched.
            setenv("XDG_CONFIG_HOME", "/nonexistent/settings", 1);
        }
    }
    ~OwnSettingsFolder() {
        std::error_code error;
        if (!folder.empty()) std::filesystem::remove_all(folder, error);
    }
};

OwnSettingsFolder ownSettingsFolder;

}  // namespace
