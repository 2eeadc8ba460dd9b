/*
 * Checks where a document record's picture is found and when two lookups share one texture. A
 * record may carry bytes, name a file on the scene drive, or give a resource id in a module; the
 * cache tries the sources that apply in a fixed order and reports the texture with its size. The
 * fixture gives each source a solid colour of its own, so one texel tells which source answered.
 */
#include "player/TextureCache.h"

#include <gtest/gtest.h>

#include "tests/player/resources_support.h"

using namespace resources_test;

namespace {

constexpr D3DCOLOR Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, Yellow = 0xFFFFFF00,
                   Purple = 0xFF800080;

// With no bytes the record holds no copy from the document, so only a module or the program can
// supply the picture.
VX_EmbeddedFile Record(int id, const kvi_string& module, std::vector<std::uint8_t> bytes = {}) {
    VX_EmbeddedFile record(id, module);
    if (!bytes.empty()) record.SetData(bytes.data(), std::uint32_t(bytes.size()));
    return record;
}

class TextureCacheTest : public DeviceTest {
protected:
    // Id 30 exists both here (blue, 16 x 16) and in the program (green, 8 x 4), so a lookup in the
    // wrong place shows. Id 31 is three bytes that do not decode, which forces the next source to
    // be tried.
    void SetUp() override {
        DeviceTest::SetUp();
        WriteModule("cachemod.dll", {Dds(30, SolidPng(16, 16, 0, 0, 255)), Dds(31, {1, 2, 3})});
        drive.Write("pictures/pic.png", SolidPng(4, 4, 255, 255, 0));
    }

    D3DCOLOR FirstTexel(const TextureInfo& info) { return ReadLevel0(info.texture.Get())[0]; }

    // Id 2 is the red 8 x 8 picture that GetDefaultTexture returns. The cache is declared after
    // the resources and the drive, so it is destroyed before them.
    ProgramResources program{
        {Dds(2, SolidPng(8, 8, 255, 0, 0)), Dds(30, SolidPng(8, 4, 0, 255, 0))}};
    SceneDrive drive;
    TextureCache cache;
};

TEST_F(TextureCacheTest, EachRecordFindsItsTextureInOrder) {
    struct Case {
        const char* what;
        VX_EmbeddedFile record;
        D3DCOLOR colour;
        unsigned int width, height;
    };
    VX_EmbeddedFile embedded(u"embedded.png");
    std::vector<std::uint8_t> purple = SolidPng(2, 2, 128, 0, 128);
    embedded.SetData(purple.data(), std::uint32_t(purple.size()));
    // The scene path differs in case from the file written by SetUp and must still be found. Id 40
    // is in neither the module nor the program, which leaves the document's bytes as the last
    // resort.
    const Case cases[] = {
        {"an embedded image", embedded, Purple, 2, 2},
        {"a file through the scene drive", VX_EmbeddedFile(u"Q:\\Pictures\\pic.png"), Yellow, 4, 4},
        {"a module resource", Record(30, u"cachemod.dll"), Blue, 16, 16},
        {"the document's copy of an undecodable module resource",
         Record(31, u"cachemod.dll", SolidPng(2, 2, 255, 0, 0)), Red, 2, 2},
        {"the program's own resources for an absent module", Record(30, u"absent.dll"), Green, 8,
         4},
        {"the program's own resources for no module", Record(30, u""), Green, 8, 4},
        {"the document's copy when neither holds the id",
         Record(40, u"absent.dll", SolidPng(2, 2, 128, 0, 128)), Purple, 2, 2},
    };
    for (const Case& c : cases) {
        TextureInfo info = cache.GetTexture(c.record);
        ASSERT_TRUE(info.texture) << c.what;
        EXPECT_EQ(FirstTexel(info), c.colour) << c.what;
        EXPECT_EQ(info.width, c.width) << c.what;
        EXPECT_EQ(info.height, c.height) << c.what;
        // Aspect is height over width: the 8 x 4 picture gives 0.5.
        EXPECT_FLOAT_EQ(info.aspect, float(c.height) / float(c.width)) << c.what;
    }
}

TEST_F(TextureCacheTest, WhenEverySourceFailsTheFallbackTextureStandsIn) {
    // The four bytes are no image, so the document's copy fails too. The size is set even so: a
    // caller has to test the texture, not the width.
    TextureInfo none = cache.GetTexture(Record(41, u"absent.dll", {9, 9, 9, 9}));
    EXPECT_FALSE(none.texture);
    EXPECT_EQ(none.width, 800u) << "an absent module's failed load records 800 by 600";
    EXPECT_EQ(none.height, 600u);
    TextureInfo missingFile = cache.GetTexture(VX_EmbeddedFile(u"Q:\\Pictures\\none.png"));
    EXPECT_FALSE(missingFile.texture);
    EXPECT_FALSE(cache.GetTexture(VX_EmbeddedFile(u"Pictures\\pic.png")).texture)
        << "relative scene paths name nothing";

    // Returns a raw pointer with a reference that the caller must release.
    IDirect3DTexture9* fallback = cache.GetDefaultTexture();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(ReadLevel0(fallback)[0], Red);
    EXPECT_EQ(fallback->GetLevelCount(), 4u) << "8x8 with a full mip chain";
    IDirect3DTexture9* again = cache.GetDefaultTexture();
    EXPECT_EQ(again, fallback);
    // Two calls and the cache make three references, so the first Release leaves 2.
    EXPECT_EQ(fallback->Release(), 2u) << "each caller holds a reference, the cache one";
    again->Release();
}

TEST_F(TextureCacheTest, TexturesAreSharedByKey) {
    TextureInfo a = cache.GetTexture(Record(30, u"cachemod.dll"));
    // Neither the folder nor the case of the name matters once the module is found.
    TextureInfo b = cache.GetTexture(Record(30, u"C:\\elsewhere\\CacheMod.dll"));
    EXPECT_EQ(a.texture.Get(), b.texture.Get()) << "one loaded module, one texture";
    TextureInfo absent = cache.GetTexture(Record(30, u"absent.dll"));
    TextureInfo absentAgain = cache.GetTexture(Record(30, u"absent.dll"));
    EXPECT_NE(absent.texture.Get(), a.texture.Get()) << "cached apart under the module name";
    EXPECT_EQ(absent.texture.Get(), absentAgain.texture.Get());
    TextureInfo file = cache.GetTexture(VX_EmbeddedFile(u"Q:\\pictures\\pic.png"));
    EXPECT_EQ(file.texture.Get(),
              cache.GetTexture(VX_EmbeddedFile(u"Q:\\pictures\\pic.png")).texture.Get());

    VX_EmbeddedFile embedded(u"embedded.png");
    std::vector<std::uint8_t> png = SolidPng(2, 2, 1, 2, 3);
    embedded.SetData(png.data(), std::uint32_t(png.size()));
    // Both results live until the end of the whole expression, so the two textures exist together
    // and cannot share an address by reuse.
    EXPECT_NE(cache.GetTexture(embedded).texture.Get(), cache.GetTexture(embedded).texture.Get())
        << "records with a name and bytes make a new texture each time";

    HMODULE handle = nullptr;
    // The return value, not the handle, tells whether the module was found: null is a valid handle
    // here.
    EXPECT_TRUE(cache.FindModule(u"", handle));
    EXPECT_EQ(handle, nullptr) << "the program's own resources";
    EXPECT_FALSE(cache.FindModule(u"absent.dll", handle));
}

}  // namespace
