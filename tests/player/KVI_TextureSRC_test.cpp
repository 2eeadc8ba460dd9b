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
    for (std::size_t i = 0; i < paths.size(); ++i) w.WString(paths[i]).Int64(std::int64_t(10 + i));
    w.UInt(recordVersion);
    if (recordVersion != 0) w.UInt(4).UInt(2);
    if (recordVersion >= 2) w.WString(u"stored").Int64(99);
    if (recordVersion > 2) w.Bool(premultiplied);
}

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
             EXPECT_EQ(t.effect.colour.Alpha(), 204) << "the alpha follows its raw value";
             EXPECT_EQ(t.effect.amount.value, 3u);
         },
         true, true},
    };
    for (const SourceCase& c : cases) {
        tools::ArchiveWriter w;
        w.Header(c.className, 1);
        c.ownFields(w);
        BaseSection(w, {u"Q:\\a.png", u"Q:\\b.png"}, 3, true);
        w.Int(0x5EED);  // what follows the source
        MemoryArchive archive(w.Data().data(), w.Size());
        std::unique_ptr<KVI_TextureSRC> source(ReadTextureSrc(*archive));
        ASSERT_TRUE(source) << c.className << ": " << archive->Error();
        EXPECT_EQ(archive->ReadInt(), 0x5EED) << c.className << " reads exactly its bytes";
        c.check(*source);
        EXPECT_EQ(source->name.value, u"particles");
        ASSERT_EQ(source->links.size(), 2u);
        EXPECT_EQ(source->links[1].path, u"Q:\\b.png");
        EXPECT_EQ(source->links[1].value, 11);
        EXPECT_EQ(source->columns, 4u);
        EXPECT_EQ(source->path, u"stored");
        EXPECT_TRUE(source->flag);
        EXPECT_EQ(source->IsGenerated(), c.generated) << c.className;
        EXPECT_EQ(source->IsOutsideResources(), c.outside) << c.className;

        std::unique_ptr<KVI_TextureSRC> copy(source->Clone());
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_TRUE(static_cast<VX_NamedFileLinkData&>(*copy) == *source) << c.className;
        c.check(*copy);
    }
}

TEST(TextureSources, OlderLinkRecordsTakeThePathFromTheFirstLink) {
    tools::ArchiveWriter w;
    w.Header("KVI_ResIDTex", 1);
    BaseSection(w, {u"Q:\\first.png", u"Q:\\second.png"}, 1);
    MemoryArchive archive(w.Data().data(), w.Size());
    std::unique_ptr<KVI_TextureSRC> source(ReadTextureSrc(*archive));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->path, u"Q:\\first.png");
    EXPECT_EQ(source->value, 10);
    EXPECT_FALSE(source->flag);

    KVI_ResIDTex fresh;
    EXPECT_EQ(fresh.links.size(), 1u) << "a new source holds one empty link";
    EXPECT_TRUE(fresh.path.empty());
}

TEST(TextureSources, AnUnknownClassYieldsNoSource) {
    tools::ArchiveWriter w;
    w.Header("KVI_StarTex", 1).UInt(1);
    MemoryArchive archive(w.Data().data(), w.Size());
    KVI_AlerterTextureSRC parameter;
    parameter.value = VX_SafePtr<KVI_TextureSRC>(new KVI_ResIDTex());
    ReadTextureSrcParam(*archive, parameter);
    EXPECT_FALSE(parameter.value) << "the unknown source replaces the held one";
    EXPECT_TRUE(archive->Failed());
    EXPECT_TRUE(parameter.LoadFrames() == false && parameter.frameSets.empty());
}

TEST(TextureSources, TheParameterReadsItsSourceSpeedAndDirection) {
    tools::ArchiveWriter w;
    w.Header("KVI_ImgFileTex", 1);
    BaseSection(w, {u"Q:\\a.png"}, 3);
    w.UInt(50).Int(1);
    MemoryArchive archive(w.Data().data(), w.Size());
    KVI_AlerterTextureSRC parameter;
    EXPECT_FLOAT_EQ(parameter.speed.Derived(), 1.0f);
    int announced = 0;
    struct Counter final : MediaControl {
        int& n;
        explicit Counter(int& n) : n(n) {}
        void OnChange(MediaControl*) override { ++n; }
    } counter(announced);
    parameter.AddControl(&counter);
    ReadTextureSrcParam(*archive, parameter);
    parameter.RemoveControl(&counter);
    ASSERT_TRUE(parameter.value);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(parameter.speed.value, 50u);
    EXPECT_FLOAT_EQ(parameter.speed.Derived(), 0.5f);
    EXPECT_EQ(parameter.reverse.value, 1);
}

}  // namespace
