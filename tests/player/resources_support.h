// Shared pieces of the document-resource tests: images encoded here, a scene drive folder,
// resource modules and the program's own resources written at test time, an offscreen
// device made current, and the document slot set for a scope.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/resource_pack.h"
#include "scene/ComHolder.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tools/ArchiveWriter.h"

class KVI_DocResManager;

namespace resources_test {

// A w x h PNG of RGBA pixels (rows top to bottom, bytes R, G, B, A).
std::vector<std::uint8_t> EncodePng(int w, int h, const std::vector<std::uint8_t>& rgba);
// A w x h PNG of one colour.
std::vector<std::uint8_t> SolidPng(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255);
// A 16 x 16 PNG of four coloured quadrants: blue at the top left, magenta at the top right,
// cyan at the bottom left and yellow at the bottom right.
std::vector<std::uint8_t> QuadrantsPng();

// A folder that the scene drive letter Q: names, emptied at destruction.
class SceneDrive {
public:
    SceneDrive();
    ~SceneDrive();
    // Writes a file at a path below the drive ("images/a.png").
    void Write(const std::string& relative, const std::vector<std::uint8_t>& bytes) const;
    std::string folder;
};

// Pack entries of type "DDS" or RCDATA.
platform::resources::PackItem Dds(std::uint32_t id, std::vector<std::uint8_t> bytes);
platform::resources::PackItem RcData(std::uint32_t id, std::vector<std::uint8_t> bytes);

// Writes a resource module into the test's module folder (searched before the program's
// folder). Modules stay open for the process, so every test names its own.
void WriteModule(const std::string& name, const std::vector<platform::resources::PackItem>& items);
// Replaces the program's own resources for the life of the object.
class ProgramResources {
public:
    explicit ProgramResources(const std::vector<platform::resources::PackItem>& items);
    ~ProgramResources();
};

class CurrentDocument {
public:
    explicit CurrentDocument(KVI_DocResManager* document);
    ~CurrentDocument();

private:
    KVI_DocResManager* previous;
};

// An offscreen device made the current device for the test.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT Width = 64, Height = 64;
    void SetUp() override;
    void TearDown() override;

    // Level 0 of a managed 32-bit texture, as D3DCOLOR values.
    std::vector<D3DCOLOR> ReadLevel0(IDirect3DTexture9* texture);
    D3DSURFACE_DESC Desc(IDirect3DTexture9* texture);

    platform::com::Ref<IDirect3D9> d3d;
    platform::com::Ref<IDirect3DDevice9> dev;
};

}  // namespace resources_test
