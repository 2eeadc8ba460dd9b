/*
 * Loads the font and effect parameter groups from records that an ArchiveWriter builds in memory
 * and a Reading opens as a stream. Counters linked to single parameters before the read show which
 * of them announce a change: the transparency does, while the other watched fields are stored
 * silently. The colour's alpha byte is derived from that transparency, so a group read from a
 * record must come out with both in agreement. Copies must keep their values apart from the
 * original.
 */
#include "scene/TextFontParams.h"

#include <gtest/gtest.h>

#include "RecordingStream.h"
#include "scene/TextEffectParams.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

using scene_test::Reading;

namespace {

using scene_test::Counter;

// The stored form: kind, face, height, weight, style, colour, raw transparency.
tools::ArchiveWriter FontRecord(std::int32_t kind, const char* face, std::uint32_t height,
                                std::int32_t weight, std::int32_t style, std::int32_t colour,
                                std::uint32_t transparency) {
    tools::ArchiveWriter w;
    w.Int(kind).WString(face).UInt(height).Int(weight).Int(style).Int(colour).UInt(transparency);
    return w;
}

}  // namespace

TEST(TextFontParams, ReadsTheStoredRecordAndKeepsItsOwnKind) {
    TextFontParams font;
    EXPECT_EQ(font.kind, 1);
    EXPECT_TRUE(font.face.value.empty());
    EXPECT_EQ(font.colour.value, 0x00FFFFFFu);
    EXPECT_EQ(font.colour.Alpha(), 255);

    Counter onFace(font.face), onHeight(font.height), onColour(font.colour),
        onAlpha(font.colour.transparency);
    // Kind 2 differs from the default 1, so the check below can tell a kept kind from one taken
    // out of the record.
    tools::ArchiveWriter w = FontRecord(2, "Georgia", 48, 400, 1, 0x00336699, 100);
    // This marker reads back intact only if the font reader took exactly its seven fields.
    w.Int(0x5A5A);
    Reading r(w);
    ReadTextFontParams(*r, font);
    EXPECT_EQ(font.kind, 1);
    EXPECT_EQ(font.face.value, u"Georgia");
    EXPECT_EQ(font.height.value, 48u);
    EXPECT_EQ(font.weight.value, 400);
    EXPECT_EQ(font.style.value, 1);
    EXPECT_EQ(font.colour.value, 0x00336699u);
    EXPECT_EQ(font.colour.Alpha(), 0) << "the alpha byte follows the changed transparency";
    EXPECT_EQ(onFace.changes + onHeight.changes + onColour.changes, 0);
    EXPECT_EQ(onAlpha.changes, 1);
    EXPECT_EQ(r->ReadInt(), 0x5A5A) << "exactly the record is consumed";

    // The same transparency again announces nothing.
    Reading again(FontRecord(1, "Georgia", 48, 400, 1, 0x00336699, 100));
    ReadTextFontParams(*again, font);
    EXPECT_EQ(onAlpha.changes, 1);
    EXPECT_FALSE(again->Failed());
}

TEST(TextFontParams, ATruncatedRecordFailsTheStream) {
    TextFontParams font;
    tools::ArchiveWriter w;
    // The record ends after the height, so the face is filled and the weight is the first field to
    // run past the end.
    w.Int(1).WString("Arial").UInt(12);
    Reading r(w);
    ReadTextFontParams(*r, font);
    EXPECT_TRUE(r->Failed());
    EXPECT_EQ(font.face.value, u"Arial");
    EXPECT_EQ(font.weight.value, 0);
}

TEST(TextFontParams, ACopyChangesIndependently) {
    TextFontParams font;
    font.face.SetValue(u"Verdana");
    font.colour.transparency.SetValue(50);
    Counter onOriginal(font.face);
    TextFontParams copy(font);
    EXPECT_EQ(copy.face.value, u"Verdana");
    EXPECT_EQ(copy.colour.Alpha(), font.colour.Alpha());
    copy.face.SetValue(u"Tahoma");
    copy.colour.transparency.SetValue(0);
    EXPECT_EQ(font.face.value, u"Verdana");
    // 50 percent gives 255 - 127.5 = 127.5, cut to 127.
    EXPECT_EQ(font.colour.Alpha(), 127);
    EXPECT_EQ(copy.colour.Alpha(), 255);
    EXPECT_EQ(onOriginal.changes, 0);
}

TEST(TextEffectParams, ReadsTheFourFieldsOfItsOwner) {
    TextEffectParams effect;
    Counter onSwitch(effect.switchValue), onAlpha(effect.colour.transparency),
        onAmount(effect.amount);
    tools::ArchiveWriter w;
    w.Int(1).Int(0x000000FF).UInt(20).UInt(3);
    Reading r(w);
    ReadTextEffectParams(*r, effect);
    EXPECT_EQ(effect.switchValue.value, 1);
    EXPECT_EQ(effect.colour.value, 0x000000FFu);
    // Transparency 20 takes 51 from 255, which leaves 204.
    EXPECT_EQ(effect.colour.Alpha(), 204);
    EXPECT_EQ(effect.amount.value, 3u);
    EXPECT_EQ(onSwitch.changes + onAmount.changes, 0);
    EXPECT_EQ(onAlpha.changes, 1);
    EXPECT_EQ(r->Remaining(), 0u);
}
