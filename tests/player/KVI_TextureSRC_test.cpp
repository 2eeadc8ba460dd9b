/*
 * Checks how texture sources are read from an archive, cloned and turned into timed frame sets.
 * The first half writes bytes with an ArchiveWriter, reads them back through ReadTextureSrc or
 * ReadTextureSrcParam and compares the fields. The second half needs a device: its fixture stores
 * images in a document under the keys of a source's links, LoadFrames makes frame sets of them,
 * and then Advance moves the frames or PremultiplyFrames treats their textures. The images are
 * looked up in the current document, so a CurrentDocument has to be alive around LoadFrames.
 */
#include "player/KVI_TextureSRC.h"

#include <gtest/gtest.h>

#include <functional>

#include "player/KVI_AlerterTextureSRC.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"
#include "tests/player/resources_support.h"

using namespace resources_test;

namespace {

// The base section with a link list of the given record version.
void BaseSection(tools::ArchiveWriter& w, const std::vector<std::u16string>& paths,
                 std::uint32_t recordVersion, bool premultiplied = false) {
    w.Header("KVI_TextureSRC", 1).WString(u"particles");
    w.Int(std::int32_t(paths.size()));
    // Link i carries the value 10 + i, so two paths get 10 and 11 and neither can be mistaken for
    // the stored 99 below.
    for (std::size_t i = 0; i < paths.size(); ++i) w.WString(paths[i]).Int64(std::int64_t(10 + i));
    // The version decides how much follows: 0 adds nothing, 1 the two integers, 2 also a path with
    // its value, 3 also the flag. The reader has to branch in the same way or it loses its place
    // in the bytes.
    w.UInt(recordVersion);
    if (recordVersion != 0) w.UInt(4).UInt(2);
    if (recordVersion >= 2) w.WString(u"stored").Int64(99);
    if (recordVersion > 2) w.Bool(premultiplied);
}

// One row per source class. ownFields writes what stands between the class header and the base
// section; check tests those values and runs on the source read and again on its clone.
struct SourceCase {
    const char* className;
    std::function<void(tools::ArchiveWriter&)> ownFields;
    std::function<void(const KVI_TextureSRC&)> check;
    bool generated;
    bool outside;
};

TEST(TextureSources, EachKindReadsItsOwnFieldsThenTheBase) {
    const SourceCase cases[] = {
        {"KVI_ResIDTex", [](auto&) {}, [](const KVI_TextureSRC&) {}, false, false},
        {"KVI_ImgFileTex", [](auto&) {}, [](const KVI_TextureSRC&) {}, false, true},
        {"KVI_SoftCircleTex", [](auto& w) { w.UInt(30).UInt(70).Int(-4); },
         [](const KVI_TextureSRC& s) {
             // The cast to a reference throws std::bad_cast if the reader built another class, so
             // it also tests the type. The casts in the other rows do the same.
             auto& c = dynamic_cast<const KVI_SoftCircleTex&>(s);
             EXPECT_EQ(c.circleValue1.value, 30u);
             EXPECT_EQ(c.circleValue2.value, 70u);
             EXPECT_EQ(c.circleValue3.value, -4);
         },
         true, true},
        {"KVI_PolygonTex", [](auto& w) { w.UInt(5).UInt(6).UInt(150).Int(-7).Int(8); },
         [](const KVI_TextureSRC& s) {
             auto& p = dynamic_cast<const KVI_PolygonTex&>(s);
             EXPECT_EQ(p.polygonValue1.value, 5u);
             EXPECT_EQ(p.polygonValue2.value, 6u);
             EXPECT_EQ(p.polygonScale.value, 150u);
             EXPECT_FLOAT_EQ(p.polygonScale.Derived(), 150.0f) << "raw value with scale 1";
             EXPECT_EQ(p.polygonValue4.value, -7);
             EXPECT_EQ(p.polygonValue5.value, 8);
         },
         true, true},
        {"KVI_TextTexure",
         [](auto& w) {
             w.WString(u"Hello");
             w.Int(1).WString(u"Serif").UInt(40).Long(700).Long(2).Int(0x00112233).UInt(50);
             w.Long(1).Int(0x00445566).UInt(20).UInt(3);
         },
         [](const KVI_TextureSRC& s) {
             auto& t = dynamic_cast<const KVI_TextTexure&>(s);
             EXPECT_EQ(t.text.value, u"Hello");
             EXPECT_EQ(t.font.face.value, u"Serif");
             EXPECT_EQ(t.font.height.value, 40u);
             EXPECT_EQ(t.font.colour.transparency.value, 50u);
             EXPECT_EQ(t.effect.switchValue.value, 1);
             EXPECT_EQ(t.effect.colour.value, 0x00445566u);
             EXPECT_EQ(t.effect.colour.transparency.value, 20u);
             // A transparency of 20 out of 100 leaves 80 percent: 255 * 0.8 = 204.
             EXPECT_EQ(t.effect.colour.Alpha(), 204) << "the alpha follows its raw value";
             EXPECT_EQ(t.effect.amount.value, 3u);
         },
         true, true},
    };
    // Every class at class versions 1 and 2 (no field depends on it) with link records of
    // versions 0 to 3.
    for (const SourceCase& c : cases) {
        for (int classVersion = 1; classVersion <= 2; ++classVersion) {
            for (std::uint32_t record = 0; record <= 3; ++record) {
                SCOPED_TRACE(std::string(c.className) + " v" + std::to_string(classVersion) +
                             ", link record v" + std::to_string(record));
                tools::ArchiveWriter w;
                w.Header(c.className, classVersion);
                c.ownFields(w);
                BaseSection(w, {u"Q:\\a.png", u"Q:\\b.png"}, record, true);
                // A marker behind the source. If the reader took a field too few or too many, the
                // next ReadInt would start elsewhere and not return this number.
                w.Int(0x5EED);  // what follows the source
                MemoryArchive archive(w.Data().data(), w.Size());
                std::unique_ptr<KVI_TextureSRC> source(ReadTextureSrc(*archive));
                ASSERT_TRUE(source) << archive->Error();
                EXPECT_EQ(archive->ReadInt(), 0x5EED) << "reads exactly its bytes";
                c.check(*source);
                EXPECT_EQ(source->name.value, u"particles");
                ASSERT_EQ(source->links.size(), 2u);
                EXPECT_EQ(source->links[1].path, u"Q:\\b.png");
                EXPECT_EQ(source->links[1].value, 11);
                // Record version 0 has no column count in its bytes, so the default of 1 stays.
                EXPECT_EQ(source->columns, record != 0 ? 4u : 1u);
                // Below version 2 no path is stored, and the source takes over its first link
                // instead: path a.png with value 10, not the 11 of the second link.
                EXPECT_EQ(source->path, record >= 2 ? u"stored" : u"Q:\\a.png");
                EXPECT_EQ(source->value, record >= 2 ? 99 : 10);
                EXPECT_EQ(source->flag, record > 2);
                EXPECT_EQ(source->recordVersion, 3u) << "the record version read is not kept";
                EXPECT_EQ(source->IsGenerated(), c.generated);
                EXPECT_EQ(source->IsOutsideResources(), c.outside);

                std::unique_ptr<KVI_TextureSRC> copy(source->Clone());
                // typeid looks at the object behind the pointer, so a Clone that copied just the
                // base class would fail here.
                EXPECT_EQ(typeid(*copy), typeid(*source));
                // Compares the link data shared by the classes; the fields of the class itself are
                // left to check on the next line.
                EXPECT_TRUE(static_cast<VX_NamedFileLinkData&>(*copy) == *source);
                c.check(*copy);
            }
        }
    }
}

TEST(TextureSources, ANewSourceHoldsOneEmptyLink) {
    // The single empty link matters to code that fills the list: it has to clear it first, as
    // AlerterTest does.
    KVI_ResIDTex fresh;
    EXPECT_EQ(fresh.links.size(), 1u);
    EXPECT_TRUE(fresh.links[0].path.empty());
    EXPECT_TRUE(fresh.path.empty());
    EXPECT_EQ(fresh.columns, 1u);
}

TEST(TextureSources, AnUnknownClassYieldsNoSource) {
    tools::ArchiveWriter w;
    w.Header("KVI_StarTex", 1).UInt(1);
    MemoryArchive archive(w.Data().data(), w.Size());
    KVI_AlerterTextureSRC parameter;
    // The parameter holds a source before the read, so a null pointer afterwards proves that the
    // failed read replaced it and did not merely leave it unset.
    parameter.value = VX_SafePtr<KVI_TextureSRC>(new KVI_ResIDTex());
    ReadTextureSrcParam(*archive, parameter);
    EXPECT_FALSE(parameter.value) << "the unknown source replaces the held one";
    EXPECT_TRUE(archive->Failed());
    // Without a source LoadFrames reports false and leaves no frame sets behind.
    EXPECT_TRUE(parameter.LoadFrames() == false && parameter.frameSets.empty());
}

TEST(TextureSources, TheParameterReadsItsSourceSpeedAndDirection) {
    tools::ArchiveWriter w;
    w.Header("KVI_ImgFileTex", 1);
    BaseSection(w, {u"Q:\\a.png"}, 3);
    // Speed and direction stand after the whole source, so they come out right only if the source
    // was read to its exact end.
    w.UInt(50).Int(1);
    MemoryArchive archive(w.Data().data(), w.Size());
    KVI_AlerterTextureSRC parameter;
    EXPECT_FLOAT_EQ(parameter.speed.Derived(), 1.0f);
    int announced = 0;
    // Counts the change notices of the parameter it is registered with.
    struct Counter final : MediaControl {
        int& n;
        explicit Counter(int& n) : n(n) {}
        void OnChange(MediaControl*) override { ++n; }
    } counter(announced);
    parameter.AddControl(&counter);
    ReadTextureSrcParam(*archive, parameter);
    // counter is declared after parameter and so destroyed before it; taking it off here keeps the
    // parameter from holding a pointer to a dead object.
    parameter.RemoveControl(&counter);
    ASSERT_TRUE(parameter.value);
    // Source, speed and direction are read in one go and announced together, not once per value.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(parameter.speed.value, 50u);
    // The raw speed is in hundredths: 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(parameter.speed.Derived(), 0.5f);
    EXPECT_EQ(parameter.reverse.value, 1);
}

}  // namespace

namespace {

class AlerterTest : public DeviceTest {
protected:
    // A document whose three image links hold two, three and one frames with their delays.
    void SetUp() override {
        DeviceTest::SetUp();
        const std::vector<std::vector<float>> delays = {{0.1f, 0.3f}, {0.2f, 0.2f, 0.2f}, {1.0f}};
        for (std::size_t link = 0; link < delays.size(); ++link) {
            // The three links share one path and differ in their number alone, so the key needs
            // both parts to keep their image lists apart.
            std::vector<ImageData>& images =
                document.imageDataByLink[ResourceKey{u"Q:\\frames.png", std::int64_t(link)}];
            for (float delay : delays[link]) {
                std::vector<std::uint8_t> png = SolidPng(2, 2, 200, 100, 50, 128);
                ImageData image;
                image.Assign(png.data(), png.size());
                image.delay = delay;
                images.push_back(image);
            }
        }
        auto* source = new KVI_SoftCircleTex();
        // A new source already holds an empty link; left in place it would become a fourth entry
        // ahead of these three.
        source->links.clear();
        for (int link = 0; link < 3; ++link) source->links.emplace_back(u"Q:\\frames.png", link);
        parameter.SetPointer(source);
    }

    VX_DocResManager document;
    // Declared after document, so it is constructed once the document exists and destroyed while
    // the document is still there.
    CurrentDocument current{&document};
    KVI_AlerterTextureSRC parameter;
};

TEST_F(AlerterTest, EachFrameSetStepsOnItsOwnDelaysWithOneClock) {
    ASSERT_TRUE(parameter.LoadFrames());
    ASSERT_EQ(parameter.frameSets.size(), 3u);
    EXPECT_EQ(parameter.frameSets[1].textures.size(), 3u);
    EXPECT_FLOAT_EQ(parameter.frameSets[0].uExtent, 1.0f) << "a 2x2 image fills its texture";

    parameter.speed.SetValue(50);
    parameter.Advance(0.5f);
    EXPECT_FLOAT_EQ(parameter.speed.running, 0.1f) << "0.2 s at most, times speed 0.5";
    // Clock 0.1, 0.2, ... 0.5 after five such steps.
    std::vector<std::vector<unsigned int>> frames;
    // These four steps bring the clock to 0.2, 0.3, 0.4 and 0.5, so frames[0] belongs to 0.2 and
    // frames[3] to 0.5.
    for (int i = 0; i < 4; ++i) {
        parameter.Advance(0.5f);
        frames.push_back({parameter.frameSets[0].frameIndex, parameter.frameSets[1].frameIndex,
                          parameter.frameSets[2].frameIndex});
    }
    // Set 0 leaves frame 0 after 0.1 s (at 0.2), set 1 after 0.2 s (at 0.3), set 2 never.
    EXPECT_EQ(frames[0], (std::vector<unsigned int>{1, 0, 0}));
    EXPECT_EQ(frames[1], (std::vector<unsigned int>{1, 1, 0}));
    // A frame is left when its time is exceeded, not when it is reached: set 0 turned to frame 1
    // at 0.2 and at 0.5 has shown it for exactly its 0.3 s.
    EXPECT_EQ(frames[3], (std::vector<unsigned int>{1, 1, 0}));

    // At 0.6 set 0 has shown frame 1 for 0.4 s, past its 0.3 s; backwards it goes to frame 0.
    parameter.reverse.value = 1;
    parameter.Advance(0.5f);
    EXPECT_EQ(parameter.frameSets[0].frameIndex, 0u);
    // The set notes the clock value of its latest step, from which the time of the next frame is
    // measured.
    EXPECT_FLOAT_EQ(parameter.frameSets[0].frameClock, 0.6f);
}

TEST_F(AlerterTest, FramesArePremultipliedOnceOrOnlyTagged) {
    ASSERT_TRUE(parameter.LoadFrames());
    ASSERT_TRUE(parameter.PremultiplyFrames());
    IDirect3DTexture9* first = parameter.frameSets[0].textures[0].Get();
    // The texel is 200, 100, 50 with alpha 128. Each colour times 128 / 255 gives 100, 50, 25,
    // which is 0x64, 0x32, 0x19 under the unchanged alpha 0x80.
    EXPECT_EQ(ReadLevel0(first)[0], 0x80643219u);
    EXPECT_TRUE(IsTaggedPremultiplied(first));
    // The document shares its textures: a second owner does not premultiply them again.
    KVI_AlerterTextureSRC other;
    other.value = parameter.value;
    other.LoadFrames();
    other.PremultiplyFrames();
    // A second multiplication would have brought red from 0x64 down to about 0x32.
    EXPECT_EQ(ReadLevel0(other.frameSets[0].textures[0].Get())[0], 0x80643219u);

    // A source stored premultiplied: its textures are tagged, their pixels untouched.
    VX_DocResManager stored;
    stored.imageDataByLink = document.imageDataByLink;
    CurrentDocument storedCurrent(&stored);
    // Has to be set before PremultiplyFrames, which then tags the textures without changing a
    // pixel.
    static_cast<KVI_TextureSRC*>(parameter.value.Get())->flag = true;
    ASSERT_TRUE(parameter.LoadFrames());
    parameter.PremultiplyFrames();
    IDirect3DTexture9* untouched = parameter.frameSets[2].textures[0].Get();
    EXPECT_TRUE(IsTaggedPremultiplied(untouched));
    // Still 200, 100, 50 as written by the fixture: 0xC8, 0x64, 0x32.
    EXPECT_EQ(ReadLevel0(untouched)[0], 0x80C86432u);
}

}  // namespace
