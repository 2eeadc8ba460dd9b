/*
 * Builds inputs and process-wide state for tests that load document resources. The image helpers
 * return PNG bytes in memory, which a test can write below the drive folder or wrap as pack items;
 * WritePack turns those items into a module file or the program's own resources. The scoped
 * classes and the device fixture change shared state (an environment variable, the program pack,
 * the current document, the current device) and clear it or put it back when they end, so they
 * must outlive the code under test.
 */
#include "tests/player/resources_support.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/win32/resources.h"
#include "player/CurrentDevice.h"
#include "scene/DocumentContext.h"

namespace fs = std::filesystem;

namespace resources_test {

namespace {

// The static initialiser creates and registers the folder on the first call; later calls only
// return the path. The process id in the name keeps test processes running side by side apart.
std::string ModuleFolder() {
    static const std::string folder = [] {
        fs::path p = fs::path(testing::TempDir()) / ("modules_" + std::to_string(::getpid()));
        fs::create_directories(p);
        platform::resources::SetModuleFolderForTesting(p.string());
        return p.string();
    }();
    return folder;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int w, int h, const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
            auto* p = static_cast<std::uint8_t*>(data);
            bytes->insert(bytes->end(), p, p + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

std::vector<std::uint8_t> SolidPng(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a) {
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    return EncodePng(w, h, rgba);
}

std::vector<std::uint8_t> QuadrantsPng() {
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // At x = 12, y = 12 both flags hold and the pixel is 255, 255, 0; at x = 12, y = 0
            // only right holds, giving 255, 0, 255.
            const bool right = x >= 8, low = y >= 8;
            rgba.insert(rgba.end(), {std::uint8_t(right ? 255 : 0), std::uint8_t(low ? 255 : 0),
                                     std::uint8_t(right && low ? 0 : 255), 255});
        }
    return EncodePng(16, 16, rgba);
}

SceneDrive::SceneDrive() {
    // Numbers the drives of one process, so a second drive gets a folder ending in _1 after _0.
    static int counter = 0;
    folder = (fs::path(testing::TempDir()) /
              ("drive_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                 .string();
    fs::create_directories(folder);
    ::setenv("VX_DRIVE_Q", folder.c_str(), 1);
}

SceneDrive::~SceneDrive() {
    ::unsetenv("VX_DRIVE_Q");
    // With an error_code, a failed removal is not thrown as a filesystem_error out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void SceneDrive::Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
    // Keep relative free of a leading slash: joining an absolute path would discard folder.
    fs::path p = fs::path(folder) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

platform::resources::PackItem Dds(std::uint32_t id, std::vector<std::uint8_t> bytes) {
    using platform::resources::ResourceKey;
    return {ResourceKey::Name(u"DDS"), ResourceKey::Number(id), std::move(bytes)};
}

platform::resources::PackItem RcData(std::uint32_t id, std::vector<std::uint8_t> bytes) {
    using platform::resources::ResourceKey;
    return {ResourceKey::Number(10), ResourceKey::Number(id), std::move(bytes)};
}

void WriteModule(const std::string& name, const std::vector<platform::resources::PackItem>& items) {
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    std::ofstream(fs::path(ModuleFolder()) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
}

ProgramResources::ProgramResources(const std::vector<platform::resources::PackItem>& items) {
    std::vector<BYTE> pack = platform::resources::WritePack(items);
    platform::resources::SetProgramPackForTesting(pack.data(), pack.size());
}

ProgramResources::~ProgramResources() { platform::resources::SetProgramPackForTesting(nullptr, 0); }

// The old document is read in the initialiser, before the body replaces it, so nested scopes
// unwind correctly.
CurrentDocument::CurrentDocument(KVI_DocResManager* document) : previous(GetCurrentDocument()) {
    SetCurrentDocument(document);
}
CurrentDocument::~CurrentDocument() { SetCurrentDocument(previous); }

void DeviceTest::SetUp() {
    d3d = platform::com::Ref<IDirect3D9>(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_TRUE(d3d);
    dev = d3d9_test::MakeDevice(d3d.get(), Width, Height, false);
    ASSERT_TRUE(dev);
    MakeDeviceCurrent(dev.get());
}

// Clears only the current device; the members dev and then d3d are destroyed later, with the
// fixture.
void DeviceTest::TearDown() { MakeDeviceCurrent(nullptr); }

D3DSURFACE_DESC DeviceTest::Desc(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    return desc;
}

std::vector<D3DCOLOR> DeviceTest::ReadLevel0(IDirect3DTexture9* texture) {
    return d3d9_test::ReadLevel(texture, 0);
}

}  // namespace resources_test
