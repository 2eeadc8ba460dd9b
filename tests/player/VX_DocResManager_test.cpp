/*
 * Writes the manager's archive tables byte by byte, reads them into a manager and checks what it
 * gives out: textures, frame lists, effects, raw resource data and render targets. Stored bytes
 * are filed by link or GUID when they are read, and pictures are decoded only when asked for. The
 * other sources are resource modules written for the test, files on a scene drive and the
 * program's own resources. Several tests hold a manager in the current-document slot, which links
 * and device-dependent objects use to find it, and the fixture's tests rely on a graphics device.
 */
#include "player/VX_DocResManager.h"

#include <gtest/gtest.h>

#include "player/CurrentDevice.h"
#include "player/KVI_LosableObj.h"
#include "scene/DocumentContext.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/player/resources_support.h"

using namespace resources_test;
using tools::ArchiveWriter;

namespace {

const GUID ImageGuid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// All three colours get the same shade, so the texture a test receives can be told from its first
// texel: shade 20 is 0xFF141414.
std::vector<std::uint8_t> Png(std::uint8_t shade, int w = 4, int h = 4) {
    return SolidPng(w, h, shade, shade, shade);
}

// The tables of one document, written up to `version` from the archive layout.
std::vector<std::uint8_t> Tables(int version, std::int32_t sentinel = 0x7E57) {
    ArchiveWriter w;
    w.Header("VX_DocResManager", version);
    // 1: image links: a still picture and a two-frame animation.
    w.Int(2);
    // A record is the link's path and number, a frame count, then that many embedded files. The
    // two frames have different shades so that their order can be checked.
    w.WString(u"Q:\\anim.gif").Int64(7).Int(2);
    w.EmbeddedFile(0, u"", Png(10), u"f0.png").EmbeddedFile(0, u"", Png(20), u"f1.png");
    w.WString(u"Q:\\still.png").Int64(5).Int(1).EmbeddedFile(0, u"", Png(30, 8, 2), u"still.png");
    // 2: delays for both; three for the two-frame one.
    w.Int(2);
    // One delay more than the link has frames, so the reader must drop the third.
    w.WString(u"Q:\\anim.gif").Int64(7).Int(3).Float(0.1f).Float(0.2f).Float(0.3f);
    w.WString(u"Q:\\still.png").Int64(5).Int(1).Float(0.5f);
    // Tables are only ever added: version 1 has two, and each later version appends one. A reader
    // that tries a table its version does not have would run into the sentinel.
    if (version >= 2) {
        // 3: other links; the still picture's key again, which table 1 keeps.
        w.Int(2);
        w.WString(u"common_res.dll")
            .Int64(77)
            .Int(1)
            .EmbeddedFile(77, u"common_res.dll", {1, 2}, u"");
        // Lists no files under a key that table 1 has already filled. If the later table replaced
        // the earlier one, the picture would be lost.
        w.WString(u"Q:\\still.png").Int64(5).Int(0);
    }
    if (version >= 3) {
        // 4: one GUID image.
        w.Int(1).Guid(ImageGuid).WString(u"glow").Bool(true);
        w.Blob(Png(40, 2, 2), u"guid.png");
    }
    if (version >= 4) {
        // 5: pending image data of a link, two records.
        w.Int(1).WString(u"Q:\\pending.png").Int64(3).Int(2);
        // Each record of this table carries its own delay behind the image bytes, so these frames
        // need no entry in table 2.
        std::vector<std::uint8_t> a = Png(50), b = Png(60);
        w.UInt(1).Int(std::int32_t(a.size())).Append(a).Float(0.25f);
        w.UInt(1).Int(std::int32_t(b.size())).Append(b).Float(0.75f);
    }
    // Follows directly on the last table. Reading this value back shows that the reader stopped at
    // the right byte.
    w.Int(sentinel);
    return w.Data();
}

std::unique_ptr<VX_DocResManager> Read(const std::vector<std::uint8_t>& bytes,
                                       std::int32_t* after = nullptr) {
    // The archive ends with this function, and callers often pass a temporary for the bytes, so
    // the manager must own whatever it needs for decoding later.
    MemoryArchive archive(bytes.data(), bytes.size());
    std::unique_ptr<VX_DocResManager> manager(ReadDocResManager(*archive));
    if (after) *after = archive->ReadInt();
    return manager;
}

ResourceKey Key(const char16_t* name, std::int64_t value) { return ResourceKey{name, value}; }

class DocResManagerTest : public DeviceTest {
protected:
    // A missing texture gives 0, which cannot be mistaken for a test picture, because those are
    // opaque and have 0xFF in the top byte.
    D3DCOLOR Texel(IDirect3DTexture9* t) { return t ? ReadLevel0(t)[0] : 0; }
};

TEST_F(DocResManagerTest, EachArchiveVersionReadsItsTables) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::int32_t after = 0;
        std::unique_ptr<VX_DocResManager> m = Read(Tables(version), &after);
        ASSERT_TRUE(m);
        EXPECT_EQ(after, 0x7E57) << "the tables end where the archive says";

        // Image links become link data in every version, and frame lists on request.
        EXPECT_FALSE(m->imageFramesByLink[Key(u"Q:\\anim.gif", 7)].HasTexture())
            << "nothing decoded before it is asked for";
        // This call is what decodes the frames. Reading the tables only filed the bytes under the
        // link's key.
        const DocImageFrames& anim = m->GetAnimatedTexture(VX_FileLink3(u"Q:\\anim.gif", 7));
        ASSERT_EQ(anim.textures.size(), 2u);
        EXPECT_EQ(Texel(anim.textures[1].Get()), 0xFF141414u);
        EXPECT_EQ(anim.delays, (std::vector<float>{0.1f, 0.2f})) << "no more delays than frames";
        const DocImageFrames& still = m->GetAnimatedTexture(VX_FileLink3(u"Q:\\still.png", 5));
        ASSERT_EQ(still.textures.size(), 1u);
        EXPECT_TRUE(still.delays.empty()) << "a single record takes no delays";
        EXPECT_EQ(still.width, 8u);
        EXPECT_FLOAT_EQ(still.aspect, 0.25f);
        // The table as read is emptied once its content has moved to linkData, the store that
        // later requests are served from.
        EXPECT_TRUE(m->imageLinkData.empty());
        ASSERT_EQ(m->linkData[Key(u"Q:\\still.png", 5)].size(), 1u) << "table 1 wins over table 3";

        const bool hasOther = m->linkData.count(Key(u"common_res.dll", 77)) != 0;
        EXPECT_EQ(hasOther, version >= 2);

        GuidKey guid;
        guid.id = ImageGuid;
        // count is asked first because operator[] would insert an empty entry for a GUID that is
        // not there.
        const bool hasGuidTexture = m->texturesByKey.count(guid) && m->texturesByKey[guid];
        EXPECT_EQ(hasGuidTexture, version >= 3);
        // The stored image is also filed under the GUID written out as text, with the number 0.
        // The last eight bytes are split two and six: 0102-030405060708.
        const ResourceKey guidKey = Key(u"{12345678-9ABC-DEF0-0102-030405060708}", 0);
        EXPECT_EQ(m->imageDataByLink.count(guidKey) != 0, version >= 3);
        EXPECT_TRUE(m->guidImages.empty());

        const bool hasPending = m->imageDataByLink.count(Key(u"Q:\\pending.png", 3)) != 0;
        EXPECT_EQ(hasPending, version >= 4);
        EXPECT_TRUE(m->pendingImageData.empty());
        if (version == 4) {
            EXPECT_TRUE(m->frameDelays.empty() && m->otherLinkData.empty());
            // Pending images take another way than the links above: their bytes are decoded into a
            // TextureFrames list, with the delay stored beside each image.
            TextureFrames& frames =
                m->GetImageTextures(VX_FileLink3(u"Q:\\pending.png", 3), D3DX_FILTER_NONE);
            ASSERT_EQ(frames.textures.size(), 2u);
            EXPECT_EQ(Texel(frames.textures[1].Get()), 0xFF3C3C3Cu);
            EXPECT_EQ(frames.delays, (std::vector<float>{0.25f, 0.75f}));
        }
    }
}

TEST_F(DocResManagerTest, StoredPicturesAreSizedUndecodedAndLetGoWhenNothingShowsThem) {
    std::unique_ptr<VX_DocResManager> m = Read(Tables(4));
    ASSERT_TRUE(m);
    const VX_FileLink3 still(u"Q:\\still.png", 5);
    // Takes the size from the image's header, so a layout can be worked out without a texture. The
    // aspect is height by width, here 2 / 8 = 0.25.
    const TextureInfo size = m->GetPictureSize(still);
    EXPECT_EQ(size.width, 8u);
    EXPECT_FLOAT_EQ(size.aspect, 0.25f);
    EXPECT_FALSE(size.texture);
    EXPECT_FALSE(m->imageFramesByLink[LinkKey(still)].HasTexture()) << "the header was enough";

    // Holds a reference to the texture, which stands for something still showing the picture.
    // While it exists the manager must refuse to forget the picture.
    TextureInfo shown = m->GetAnimatedTexture(still).GetFirstFrame();
    ASSERT_TRUE(shown.texture);
    const D3DCOLOR texel = Texel(shown.texture.Get());
    EXPECT_FALSE(m->ForgetPicture(still)) << "still shown";
    EXPECT_TRUE(m->GetAnimatedTexture(still).HasTexture());
    // Must come before the next ForgetPicture, which succeeds only when no one outside the manager
    // holds the texture.
    shown.texture.Release();
    EXPECT_TRUE(m->ForgetPicture(still));
    EXPECT_FALSE(m->imageFramesByLink[LinkKey(still)].HasTexture());
    EXPECT_EQ(m->GetPictureSize(still).width, 8u);
    // The texture is gone but the stored bytes are not, so asking again decodes the same picture.
    EXPECT_EQ(Texel(m->GetAnimatedTexture(still).textures[0].Get()), texel) << "decoded again";
    EXPECT_FALSE(m->ForgetPicture(VX_FileLink3(77, u"common_res.dll")))
        << "a module's picture is not the document's to let go";
}

TEST_F(DocResManagerTest, DamagedTablesGiveNoManager) {
    const std::vector<std::uint8_t> whole = Tables(4);
    // Every cut short of the sentinel fails cleanly.
    for (std::size_t n = 0; n + 4 < whole.size(); ++n) {
        // The sentinel takes the last four bytes, so n stops one byte short of the complete
        // tables. With 100 bytes in all the tables fill 96, and the longest cut is 95.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        EXPECT_FALSE(Read(cut)) << "cut at " << n;
    }
    // Returns the writer by value, so each case goes on from a header of its own and not from a
    // reference to the temporary.
    auto head = [](int version) { return ArchiveWriter().Header("VX_DocResManager", version); };
    ArchiveWriter delays = head(1).Int(0).Int(1);
    // As four-byte floats these delays would need 0xFFFFFFFC bytes, so the count must be held
    // against what is left in the archive before room is made for it.
    delays.WString(u"a").Int64(0).Int(0x3FFFFFFF);
    // Four empty tables lead up to the fifth, so the read fails at the image length and not
    // earlier.
    ArchiveWriter pending = head(4).Int(0).Int(0).Int(0).Int(0).Int(1);
    pending.WString(u"a").Int64(0).Int(1).UInt(1).Int(0x7FFFFFF0).Float(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"an unknown version", head(5).Int(0).Int(0).Data()},
        {"version 0", head(0).Int(0).Int(0).Data()},
        {"a table count beyond the bytes", head(1).Int(0x10000000).Data()},
        {"a delay count beyond the bytes", delays.Data()},
        {"a pending image longer than the bytes", pending.Data()},
    };
    for (const Case& c : cases) EXPECT_FALSE(Read(c.bytes)) << c.what;
}

TEST_F(DocResManagerTest, StoredLinksListTheirDataForTheArchive) {
    std::unique_ptr<VX_DocResManager> m = Read(Tables(4));
    ASSERT_TRUE(m);
    const VX_FileLink3 anim(u"Q:\\anim.gif", 7), pending(u"Q:\\pending.png", 3),
        other(77, u"common_res.dll");
    // Done before registering so that this link has frames of its own. Registering then lists its
    // images with their delays, while the link with stored files gets a list of files.
    m->GetImageTextures(pending, D3DX_FILTER_NONE);
    EXPECT_TRUE(m->RegisterImageFileLink(anim));
    EXPECT_TRUE(m->RegisterImageFileLink(pending));
    EXPECT_TRUE(m->RegisterFileLink(other));
    // Registering a link without a path counts as success but must add nothing, which the size
    // check on otherLinkData confirms.
    EXPECT_TRUE(m->RegisterFileLink(VX_FileLink3()));
    EXPECT_EQ(m->frameDelays[LinkKey(anim)], (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(m->imageLinkData[LinkKey(anim)].size(), 2u) << "the link's data list";
    EXPECT_EQ(m->pendingImageData[LinkKey(pending)].size(), 2u) << "a link with its own frames";
    EXPECT_EQ(m->frameDelays[LinkKey(pending)], (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(m->otherLinkData[LinkKey(other)].size(), 1u);
    EXPECT_EQ(m->otherLinkData.size(), 1u) << "a link without a path is not listed";

    MemoryArchive sink(nullptr, 0);  // the player's stream discards writes
    // The lists made by registering serve one save only and are emptied by it. If they stayed,
    // links no longer in use would be written again the next time.
    m->Save(*sink);
    EXPECT_TRUE(m->frameDelays.empty() && m->imageLinkData.empty() && m->pendingImageData.empty() &&
                m->otherLinkData.empty());
    EXPECT_FALSE(m->linkData.empty()) << "the document keeps its own data";

    WriteModule("datamod.dll", {Dds(9, {1, 2, 3})});
    // Nothing is stored in the document for this link, so the data has to come from the module, by
    // resource number.
    const VX_EmbeddedFile* data = m->GetResourceData(VX_FileLink3(9, u"datamod.dll"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Size(), 3u);
    EXPECT_EQ(m->GetResourceData(VX_FileLink3(u"Q:\\nothing.wav")), nullptr);
    EXPECT_EQ(m->GetResourceData(other)->Size(), 2u) << "the stored copy";
}

TEST_F(DocResManagerTest, ImageDataComesFromModulesFilesAndImageLists) {
    ArchiveWriter list;
    // An image list opens with a tag and a name, then a count and records built like those of the
    // pending table. The same bytes serve as a module resource and as a file.
    list.Bytes({':', 'K', 'V', 'I', ':'}).WString("IMG").Int(2);
    std::vector<std::uint8_t> a = Png(70), b = Png(80);
    list.UInt(1).Int(std::int32_t(a.size())).Append(a).Float(0.5f);
    list.UInt(1).Int(std::int32_t(b.size())).Append(b).Float(1.5f);
    WriteModule("imagemod.dll", {Dds(11, Png(90)), Dds(12, list.Data())});
    SceneDrive drive;
    drive.Write("one.png", Png(100));
    drive.Write("list.bin", list.Data());
    // Just as long as the tag of an image list, but neither that tag nor a picture. It must be
    // turned down without reading past its end.
    drive.Write("tiny.png", {1, 2, 3, 4, 5});

    VX_DocResManager m;
    struct Case {
        const char* what;
        VX_FileLink3 link;
        std::vector<float> delays;
        D3DCOLOR first;
    };
    // A single image comes with one delay of 0, while a source that gives no image has no delays
    // at all. One row spells the module's name in another case and must still find it.
    const Case cases[] = {
        {"a module image", VX_FileLink3(11, u"imagemod.dll"), {0.0f}, 0xFF5A5A5A},
        {"a module image list", VX_FileLink3(12, u"ImageMod.DLL"), {0.5f, 1.5f}, 0xFF464646},
        {"a file", VX_FileLink3(u"Q:\\one.png"), {0.0f}, 0xFF646464},
        {"an image-list file", VX_FileLink3(u"Q:\\list.bin"), {0.5f, 1.5f}, 0xFF464646},
        {"a file of five bytes", VX_FileLink3(u"Q:\\tiny.png"), {}, 0},
        {"a GIF without stored frames", VX_FileLink3(u"Q:\\one.gif"), {}, 0},
        {"a missing module resource", VX_FileLink3(13, u"imagemod.dll"), {}, 0},
    };
    for (const Case& c : cases) {
        TextureFrames& frames = m.GetImageTextures(c.link, D3DX_FILTER_NONE);
        EXPECT_EQ(frames.delays, c.delays) << c.what;
        EXPECT_EQ(Texel(frames.CurrentTexture()), c.first) << c.what;
        if (c.first) {
            // Asking again must return the same object, not an equal one: the frames are loaded
            // once and kept under the link.
            EXPECT_EQ(&m.GetImageTextures(c.link, D3DX_FILTER_NONE), &frames) << c.what;
        }
    }
    std::vector<ImageData> out;
    EXPECT_TRUE(m.LoadImageData(VX_FileLink3(11, u"imagemod.dll"), out));
    EXPECT_EQ(out.at(0).name, u"imagemod.dll");
    out.clear();
    EXPECT_FALSE(m.LoadImageData(VX_FileLink3(u"Q:\\tiny.png"), out)) << "no images is a failure";
}

TEST_F(DocResManagerTest, ModuleLinksMakeFrameListsAndSequences) {
    ArchiveWriter sequence;
    // A sequence resource is a delay count with its delays, then a file count with its files.
    // Three delays for two files leave two in the result.
    sequence.UInt(3).Float(0.1f).Float(0.2f).Float(0.3f).UInt(2);
    sequence.EmbeddedFile(0, u"", Png(110), u"a.png").EmbeddedFile(0, u"", Png(120), u"b.png");
    ArchiveWriter hostile;
    // Claims 4294967295 delays but holds one. Four times that count does not fit in 32 bits, so a
    // size computed that way would come out wrong. The expected result is an empty frame list.
    hostile.UInt(0xFFFFFFFF).Float(0.1f);
    WriteModule("seqmod.dll",
                {Dds(20, Png(130, 8, 4)), Dds(21, sequence.Data()), Dds(22, hostile.Data())});

    VX_DocResManager m;
    DocImageFrames& still = m.GetAnimatedTexture(VX_FileLink3(20, u"seqmod.dll"));
    ASSERT_EQ(still.textures.size(), 1u);
    EXPECT_EQ(still.width, 8u);
    EXPECT_EQ(Texel(still.textures[0].Get()), 0xFF828282u);
    // Module data is filed in linkData too once it has been used, so the document has its own
    // copy.
    EXPECT_EQ(m.linkData[Key(u"seqmod.dll", 20)].size(), 1u);
    EXPECT_TRUE(m.GetAnimatedTexture(VX_FileLink3(u"Q:\\plain.png", 0)).textures.empty())
        << "a plain file link gets its frames from the archive only";

    DocImageFrames& seq = m.GetModuleImageSequence(VX_FileLink3(21, u"seqmod.dll"));
    ASSERT_EQ(seq.textures.size(), 2u);
    EXPECT_EQ(seq.delays, (std::vector<float>{0.1f, 0.2f}));
    EXPECT_EQ(Texel(seq.textures[1].Get()), 0xFF787878u);
    EXPECT_EQ(m.linkData[Key(u"seqmod.dll", 21)].size(), 2u);
    EXPECT_TRUE(m.GetModuleImageSequence(VX_FileLink3(22, u"seqmod.dll")).textures.empty());

    std::vector<VX_ImageFileLink> links = {VX_ImageFileLink(20, u"seqmod.dll"),
                                           VX_ImageFileLink(21, u"seqmod.dll")};
    std::vector<DocImageFrames> copies = m.GetModuleImageSequences(links);
    ASSERT_EQ(copies.size(), 2u);
    // The list is a copy but its textures are shared: both point to the same one, and nothing is
    // decoded twice.
    EXPECT_EQ(copies[1].textures[0].Get(), seq.textures[0].Get());
}

TEST_F(DocResManagerTest, ImageLinksAreMadeWithTheirFrames) {
    VX_DocResManager m;
    // Makes m the current document for the rest of the test. SetPath below is not given a manager
    // and has to find this one.
    CurrentDocument current(&m);
    // The number given to an embedded link comes from a counter that earlier tests may have moved.
    // Starting it over makes the 0 expected for the first link dependable.
    ResetEmbeddedLinkCounterForTesting();
    VX_EmbeddedFile a(u"a.png"), b(u"b.png");
    std::vector<std::uint8_t> pa = Png(140), pb = Png(150);
    a.SetData(pa.data(), std::uint32_t(pa.size()));
    b.SetData(pb.data(), std::uint32_t(pb.size()));

    VX_ImageFileLink single;
    m.MakeImageLink(single, a);
    EXPECT_EQ(single.path, u"a.png");
    EXPECT_EQ(single.value, 0);
    EXPECT_EQ(Texel(m.imageFramesByLink[LinkKey(single)].textures.at(0).Get()), 0xFF8C8C8Cu);

    VX_ImageFileLink sequence;
    // Two files and three delays: the surplus 0.8 is dropped, as it is when an archive is read.
    m.MakeImageSequenceLink(sequence, {a, b}, {0.4f, 0.6f, 0.8f});
    const DocImageFrames& frames = m.imageFramesByLink[LinkKey(sequence)];
    EXPECT_EQ(frames.textures.size(), 2u);
    EXPECT_EQ(frames.delays, (std::vector<float>{0.4f, 0.6f}));
    EXPECT_EQ(m.linkData[LinkKey(sequence)].size(), 2u);

    // A link given a new path takes the link this document makes for it.
    WriteModule("linkmod.dll", {Dds(0, Png(1))});
    VX_ImageFileLink moduleLink;
    moduleLink.SetPath(u"linkmod.dll", nullptr);
    EXPECT_EQ(moduleLink.path, u"linkmod.dll");
    EXPECT_TRUE(m.imageFramesByLink.count(LinkKey(moduleLink)));
}

// An effect in our format whose one technique is named `name`.
std::vector<std::uint8_t> Effect(const char* name) {
    // The technique's name marks where an effect came from. SetTechnique succeeds only for a
    // technique the effect has, so a test can tell which source was compiled.
    std::string text = std::string(
                           "vxfx 1 \"test\";\nfloat4 Color = 1, 1, 1, 1;\nfragment F \"\"\"\n"
                           "void main() { vx_FragColor = Color; }\n\"\"\";\ntechnique ") +
                       name + " { pass { fragment = F; } }\n";
    return {text.begin(), text.end()};
}

TEST_F(DocResManagerTest, EffectsComeFromTheModuleThenOwnResourcesThenTheDocument) {
    WriteModule("effmod.dll", {RcData(5, Effect("FromModule"))});
    ProgramResources program({RcData(6, Effect("FromProgram"))});
    VX_DocResManager m;
    // The module "absent.dll" does not exist, so this stored copy is the only place that has
    // resource 7.
    m.linkData[Key(u"absent.dll", 7)].push_back(VX_EmbeddedFile(7, u"absent.dll"));
    std::vector<std::uint8_t> copy = Effect("FromDocument");
    m.linkData[Key(u"absent.dll", 7)].back().SetData(copy.data(), std::uint32_t(copy.size()));

    struct Case {
        VX_FileLink3 link;
        const char* technique;
    };
    // Each number is found in just one source. Number 6 is therefore reached only after the module
    // has failed, and 7 only after the program's own resources have failed as well.
    const Case cases[] = {{VX_FileLink3(5, u"effmod.dll"), "FromModule"},
                          {VX_FileLink3(6, u"absent.dll"), "FromProgram"},
                          {VX_FileLink3(7, u"absent.dll"), "FromDocument"}};
    for (const Case& c : cases) {
        ComHolder<ID3DXEffect> effect;
        m.GetEffect(effect, c.link);
        ASSERT_TRUE(effect) << c.technique;
        EXPECT_EQ(effect->SetTechnique(c.technique), D3D_OK) << c.technique;
    }

    ComHolder<ID3DXEffect> first, second;
    m.GetEffect(first, VX_FileLink3(5, u"effmod.dll"));
    m.GetEffect(second, VX_FileLink3(5, u"effmod.dll"));
    EXPECT_EQ(first.Get(), second.Get()) << "compiled once";
    first->AddRef();
    // The extra AddRef makes four, and Release returns what is left: one for the cache and one
    // each for first and second. The effects made in the loop above have already given theirs
    // back.
    EXPECT_EQ(first->Release(), 3u) << "the cache and each caller hold a reference";
}

TEST_F(DocResManagerTest, EffectsThatCannotBeMadeFallBackOrStayNull) {
    const std::string hlsl = "float4 main(float2 uv : TEXCOORD0) : COLOR { return 1; }";
    // Written in the right format but naming a fragment that is not there, so it gets past the
    // language check and fails in compiling.
    const std::string broken = "vxfx 1;\ntechnique T { pass { fragment = Missing; } }\n";
    WriteModule("badfx.dll",
                {RcData(1, {hlsl.begin(), hlsl.end()}), RcData(2, {broken.begin(), broken.end()})});
    VX_DocResManager m;
    ComHolder<ID3DXEffect> effect;
    m.GetEffect(effect, VX_FileLink3(1, u"badfx.dll"));
    EXPECT_FALSE(effect) << "another effect language is not compiled";
    EXPECT_TRUE(m.failedEffects.count(Key(u"badfx.dll", 1)));
    m.GetEffect(effect, VX_FileLink3(2, u"badfx.dll"));
    EXPECT_FALSE(effect);
    EXPECT_TRUE(m.failedEffects.count(Key(u"badfx.dll", 2))) << "a failed compile is remembered";

    // With a fallback the class's own effect from our module stands in.
    const VX_FileLink3 blur(202, u"common_res.dll");
    // The module has no resource 3, so the effect named by the last argument is used instead.
    m.GetEffect(effect, VX_FileLink3(3, u"badfx.dll"), &blur);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->SetTechnique("GaussianBlurH"), D3D_OK);
    ComHolder<ID3DXEffect> direct;
    m.GetEffect(direct, blur);
    EXPECT_EQ(direct.Get(), effect.Get());

    MakeDeviceCurrent(nullptr);
    VX_DocResManager noDevice;
    // The holder still has the blur effect from above, so finding it empty afterwards shows that a
    // request that fails also clears what the caller passed in.
    noDevice.GetEffect(effect, blur);
    EXPECT_FALSE(effect);
    // Remembering a failure here would keep the effect from being made once there is a device.
    EXPECT_TRUE(noDevice.failedEffects.empty()) << "without a device nothing is decided";
}

// Counts its hooks.
class Losable final : public KVI_LosableObj {
public:
    void OnLostDevice() override { ++lost; }
    void OnResetDevice() override { ++reset; }
    int lost = 0, reset = 0;
};

TEST_F(DocResManagerTest, GuidTexturesRenderTargetsAndTheDevicePasses) {
    std::unique_ptr<VX_DocResManager> m = Read(Tables(4));
    ASSERT_TRUE(m);
    GuidKey guid;
    guid.id = ImageGuid;
    // Drops the texture made while reading, so the next call has to build it again from the stored
    // bytes. The width of 2 identifies the picture from table 4.
    m->texturesByKey.erase(guid);
    ComHolder<IDirect3DTexture9>& texture = m->GetTextureByGuid(guid);
    ASSERT_TRUE(texture) << "made again from the image stored under the GUID's text";
    EXPECT_EQ(Desc(texture.Get()).Width, 2u);

    RenderTargetSet& set = m->GetRenderTargetSet(guid);
    EXPECT_EQ(set.width, 512u);
    ASSERT_TRUE(set.current);
    // Its other slots are made when first used (most users draw into one).
    EXPECT_TRUE(set.onDemand);
    EXPECT_FALSE(set.textures[1]);
    EXPECT_FALSE(set.textures[2]);
    // Callers may keep a reference to a set: the same GUID gives the same object, and set is used
    // below across the loss and return of the device.
    EXPECT_EQ(&m->GetRenderTargetSet(guid), &set);
    GuidKey other;
    RenderTargetSet& empty = m->GetRenderTargetSet(other);
    EXPECT_EQ(empty.height, 512u);
    EXPECT_FALSE(m->texturesByKey.count(other)) << "asking for a set files no texture";

    Losable* object;
    {
        CurrentDocument current(m.get());
        // Created while the document is current, which is how it comes to be on the document's
        // list. The passes below reach it although the document has left the slot by then.
        object = new Losable();
    }
    m->ReleaseDeviceResources();
    EXPECT_EQ(object->lost, 1);
    EXPECT_FALSE(set.current);
    EXPECT_FALSE(set.textures[0]);
    m->ResetDeviceResources();
    EXPECT_EQ(object->reset, 1);
    // The reset fills the existing set again at its old size. A slot that was never used stays
    // empty.
    EXPECT_TRUE(set.current);
    EXPECT_EQ(set.width, 512u);
    EXPECT_FALSE(set.textures[2]);
    // The manager calls the object but does not own it. It is deleted while the manager is still
    // alive.
    delete object;
}

TEST(DocResManagerSlot, OnlyAManagerIsTakenFromTheSlot) {
    EXPECT_EQ(GetCurrentResManager(), nullptr);
    KVI_DocResManager bare;
    {
        CurrentDocument current(&bare);
        // The slot does hold a document here, but of the base class, and a caller that needs a
        // VX_DocResManager must get null instead of a wrong cast.
        EXPECT_EQ(GetCurrentResManager(), nullptr);
    }
    VX_DocResManager manager;
    // Declared after the manager, so it is destroyed first and the slot does not point to a dead
    // manager.
    CurrentDocument current(&manager);
    EXPECT_EQ(GetCurrentResManager(), &manager);
    EXPECT_EQ(&GetCurrentDocView(), &manager.docView);
}

}  // namespace
