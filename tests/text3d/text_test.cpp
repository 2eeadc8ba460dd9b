// The 2D text's archive record, its clock, its text window and its fade tables, without a
// device.
#include <gtest/gtest.h>

#include "scene/KVI_Timing.h"
#include "tests/text3d/text_support.h"
#include "text3d/KVI_2DTex.h"

using namespace text_test;
using tools::ArchiveWriter;
namespace tx = tools::text3d;

namespace {

// Each call starts a fresh ArchiveWriter, so the result is a complete archive of one record that
// ReadAs can load by itself.
std::vector<std::uint8_t> Write(const tx::Text2D& t) {
    ArchiveWriter w;
    tx::Write2DText(w, t);
    return w.Data();
}

// The base record of the tests that write an archive; several change single fields of it first.
// Neighbouring numbers mostly differ, such as fade modes 3 and 6, so a reader that swaps two
// fields or loses its place gives a mismatch. Fields not set here keep the defaults of Text2D.
tx::Text2D Sample() {
    tx::Text2D t;
    t.left = 10, t.top = 20, t.right = 110, t.bottom = 70;
    t.shadow = {1, 0x00112233, 80, 3};
    t.shadowDirection = 90;
    t.pictures = {{u"{A}", 1}, {u"{B}", 2}, {u"{C}", 3}};
    t.fillMode = 1;
    // The record holds hundredths: 250 is read back as a scale of 2.5, and the speed of 50 below
    // as 0.5.
    t.fillScaleRaw = 250;
    t.speedRaw = 50;
    t.fadeInMode = 3;
    t.fadeOutMode = 6;
    t.ownTimeLine.random = true;
    t.text.colour = 0x000080FF;
    t.text.transparency = 100;
    t.text.verticalAlignment = 2;
    t.text.horizontalAlignment = 0;
    t.text.thirdValue = 7;
    t.object.name = u"title";
    t.object.timingMode = 1;
    return t;
}

TEST(Text2DRecord, ReadsEveryFieldInOrder) {
    // ReadAs gives null for a failed load and also for an object of another class, so one
    // assertion covers both. It has to stop the test, because text is dereferenced from here on.
    auto text = ReadAs<KVI_2DTex>(Write(Sample()));
    ASSERT_TRUE(text);
    // Sample() sets no effect link, so this path and value are what the writer supplies when the
    // caller gives nothing. The same holds for the single fill picture link further down.
    EXPECT_EQ(text->effectLink.GetPath(), u"common_res.dll");
    EXPECT_EQ(text->effectLink.GetValue(), 232);
    // With the rectangle 10, 20, 110, 70, corner 0 lies on the left edge, corner 1 on the bottom
    // edge and corner 3 on the right edge.
    EXPECT_FLOAT_EQ(text->quad.Corner(0).x, 10);
    EXPECT_FLOAT_EQ(text->quad.Corner(1).y, 70);
    EXPECT_FLOAT_EQ(text->quad.Corner(3).x, 110);
    EXPECT_EQ(text->shadow.switchValue.value, 1);
    EXPECT_EQ(text->shadow.colour.value, 0x00112233u);
    EXPECT_EQ(text->shadow.colour.Alpha(), 51);  // 255 - 2.55 x 80
    EXPECT_EQ(text->shadow.amount.value, 3u);
    // The angle is in degrees, and 90 points along positive y.
    EXPECT_NEAR(text->shadowDirection.Direction().y, 1.0f, 1e-6f);
    ASSERT_EQ(text->pictures.value.links.size(), 3u);
    EXPECT_EQ(text->pictures.value.links[2].GetPath(), u"{C}");
    EXPECT_EQ(text->fillMode.value, 1);
    ASSERT_EQ(text->fillPictures.value.links.size(), 1u);
    EXPECT_EQ(text->fillPictures.value.links[0].GetValue(), 297);
    EXPECT_FLOAT_EQ(text->fillScale.Derived(), 2.5f);
    EXPECT_FLOAT_EQ(text->speed.Derived(), 0.5f);
    EXPECT_EQ(text->fadeInMode.value, 3);
    EXPECT_EQ(text->fadeOutMode.value, 6);
    EXPECT_TRUE(dynamic_cast<KVI_RandomTimeLine*>(text->timeLine.Get()));
    EXPECT_EQ(text->params.font.colour.value, 0x000080FFu);
    EXPECT_EQ(text->params.font.colour.Alpha(), 0);  // transparency 100
    EXPECT_EQ(text->params.verticalAlignment.value, 2);
    EXPECT_EQ(text->params.horizontalAlignment.value, 0);
    EXPECT_EQ(text->params.thirdValue.value, 7);
    EXPECT_EQ(text->name, u"title");
    EXPECT_EQ(text->timing.Mode(), 1);
}

TEST(Text2DRecord, TextBlockVersionOneHasNoThirdValue) {
    // Versions 0 and 1 lie below the limit, 2 is the first that carries the third value, and 5
    // shows that a higher number is read in the same way as 2.
    for (int version : {0, 1, 2, 5}) {
        tx::Text2D t = Sample();
        t.text.recordVersion = version;
        auto text = ReadAs<KVI_2DTex>(Write(t));
        ASSERT_TRUE(text) << "record version " << version;
        // The next section is read right after the alignments: the name arrives whole.
        EXPECT_EQ(text->name, u"title") << version;
        // The sample asks for 7 in each round, so a 0 here is the field's default, kept because
        // the record did not carry the value.
        EXPECT_EQ(text->params.thirdValue.value, version > 1 ? 7 : 0) << version;
    }
}

TEST(Text2DRecord, FontKindIsDroppedAndTransparencyFollowsTheAlpha) {
    for (std::uint32_t transparency : {0u, 50u, 100u}) {
        tx::Text2D t = Sample();
        t.text.transparency = transparency;
        ArchiveWriter w;
        tx::Write2DText(w, t);
        std::vector<std::uint8_t> bytes = w.Data();
        auto text = ReadAs<KVI_2DTex>(bytes);
        ASSERT_TRUE(text);
        // The cast drops the fraction: transparency 50 leaves 127.5 and so an alpha of 127, while
        // 0 and 100 give 255 and 0.
        EXPECT_EQ(text->params.font.colour.Alpha(), int(255 - 2.55 * transparency))
            << transparency;
    }
    // A record kind of 77 in place of 1 reads the same.
    tx::Text2D t = Sample();
    std::vector<std::uint8_t> a = Write(t), b = a;
    ArchiveWriter probe;
    tx::Write2DText(probe, t);
    // The kind is the int right after the text string; find it by writing the text alone.
    ArchiveWriter head;
    // These three parts must match the start of the text block exactly, version and string
    // included, or the search finds nothing.
    head.Header("KVI_Text", 1).Int(t.text.recordVersion).WString(t.text.text);
    auto at = std::search(a.begin(), a.end(), head.Data().begin(), head.Data().end());
    ASSERT_NE(at, a.end());
    const std::size_t kind = std::size_t(at - a.begin()) + head.Data().size();
    // The int is stored low byte first, so a kind of 1 shows in its first byte. Checking it proves
    // that the offset is right before the patch; the higher bytes are zero, so writing 77 here
    // makes the whole int 77.
    ASSERT_EQ(b[kind], 1);
    b[kind] = 77;
    auto one = ReadAs<KVI_2DTex>(a), other = ReadAs<KVI_2DTex>(b);
    ASSERT_TRUE(one && other);
    EXPECT_EQ(other->params.font.face.value, one->params.font.face.value);
    EXPECT_EQ(other->params.font.height.value, one->params.font.height.value);
}

TEST(Text2DRecord, DamagedRecordsGiveNoObject) {
    const std::vector<std::uint8_t> whole = Write(Sample());
    // Every cut short of the end fails cleanly.
    for (std::size_t n = 0; n < whole.size(); n += 3) {
        // The cut gets a vector of its own, so the rest of the record does not follow it in the
        // buffer. The first round, with n = 0, is an empty archive.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        // A null result could also mean an object of another class. The archive's own flag shows
        // that reading itself ran into the end.
        bool failed = false;
        EXPECT_FALSE(ReadAs<KVI_2DTex>(cut, &failed)) << n;
        EXPECT_TRUE(failed) << n;
    }
    // A time line of a class without a reader gives no object.
    tx::Text2D t = Sample();
    ArchiveWriter w;
    std::vector<std::uint8_t> bytes = Write(t);
    ArchiveWriter name;
    name.WString(u"KVI_RandomTimeLine");
    // Writing the name through WString gives it the same encoding as in the record. The match
    // starts at the string's prefix, which is why the patch below goes a few bytes further on.
    auto at = std::search(bytes.begin(), bytes.end(), name.Data().begin(), name.Data().end());
    ASSERT_NE(at, bytes.end());
    *(at + 3 + 1) = 'X';  // the class name's first letter
    EXPECT_FALSE(ReadAs<KVI_2DTex>(bytes));
}

TEST(Text2DClock, StepsAreClampedAndNeverNegative) {
    KVI_2DTex text;
    text.speed.SetValue(200u);  // 2.0
    struct Step {
        float t;
        float total;
    };
    // At speed 2 the first 0.1 s adds 0.2. The jump to 10.0 adds 0.4, as much as 0.2 s would, and
    // going back to 5.0 adds nothing. The last step adds 2 x 0.05 = 0.1, which shows that the
    // backward time still became the new starting point.
    const Step steps[] = {{0.1f, 0.2f}, {10.0f, 0.6f}, {5.0f, 0.6f}, {5.05f, 0.7f}};
    for (const Step& s : steps) {
        text.Update(s.t);
        EXPECT_NEAR(text.clockTotal, s.total, 1e-5f) << "at " << s.t;
    }
}

TEST(Text2DClock, FillFramesStepByTheirDelays) {
    KVI_2DTex text;
    text.speed.SetValue(100u);
    // Empty texture entries are enough, since stepping needs their number for the wrap from frame
    // 2 to 0 and the matching delays, not a picture.
    text.fillFrames.textures.resize(3);
    text.fillFrames.delays = {0.1f, 0.1f, 0.1f};
    std::vector<unsigned> seen;
    for (int i = 1; i <= 8; ++i) {
        // Steps of 0.06 stay below the clock's clamp. Frame 1 comes at 0.12, and its delay then
        // counts from 0.12, not from 0.10: with the extra 0.02 carried over, the frame at 0.42
        // would already be 1 instead of 0.
        text.Update(0.06f * float(i));
        seen.push_back(text.fillFrames.frameIndex);
    }
    // A frame shows until more than its delay has passed on the object's clock.
    EXPECT_EQ(seen, (std::vector<unsigned>{0, 1, 1, 2, 2, 0, 0, 1}));
}

// The mask picture's frames as the document would give them.
TextureFrames Mask(unsigned texW, unsigned texH, float u, float v) {
    TextureFrames f;
    f.textureWidth = texW;
    f.textureHeight = texH;
    // The extents are the part of the texture that the image fills, such as 200 / 256 = 0.78125.
    // No texture is created, so the layout can run without a device.
    f.uExtent = u;
    f.vExtent = v;
    return f;
}

void SetQuad(KVI_2DTex& text, float w, float h) {
    text.quad.SetRect(w, h, D3DXVECTOR3(w / 2, h / 2, 0));
}

TEST(Text2DWindow, AlignmentPlacesTheWindowInTheMask) {
    struct Case {
        float w, h;
        int horizontal, vertical;
        // The window's size is the quad's size over the texture's: 128 / 256 = 0.5. Its offset
        // shares out what is left of the extent: 0.78125 - 0.5 = 0.28125 when right or bottom
        // aligned, half of that, 0.140625, when centred, and 0 when left or top aligned.
        float ou, ov, du, dv;
    };
    // A 200 x 50 image in a 256 x 64 texture: extents 0.78125 and 0.78125.
    const Case cases[] = {
        {200, 50, 1, 1, 0, 0, 0.78125f, 0.78125f},          // the quad as big as the image
        {128, 50, 2, 0, 0.28125f, 0, 0.5f, 0.78125f},       // narrower, right-aligned
        {128, 32, 1, 2, 0.140625f, 0.28125f, 0.5f, 0.5f},   // centred and bottom
        {128, 32, 0, 0, 0, 0, 0.5f, 0.5f},                  // top-left
    };
    for (const Case& c : cases) {
        KVI_2DTex text;
        SetQuad(text, c.w, c.h);
        text.params.horizontalAlignment.value = c.horizontal;
        text.params.verticalAlignment.value = c.vertical;
        text.pictureFrames = {Mask(256, 64, 0.78125f, 0.78125f)};
        ASSERT_TRUE(text.LayOutWindow());
        EXPECT_FLOAT_EQ(text.ou, c.ou);
        EXPECT_FLOAT_EQ(text.ov, c.ov);
        EXPECT_FLOAT_EQ(text.du, c.du);
        EXPECT_FLOAT_EQ(text.dv, c.dv);
    }
    // Without a mask frame, or with one of zero size, there is nothing to divide the quad's size
    // by, and the layout reports false.
    KVI_2DTex empty;
    EXPECT_FALSE(empty.LayOutWindow());
    empty.pictureFrames = {Mask(0, 0, 1, 1)};
    EXPECT_FALSE(empty.LayOutWindow());
}

TEST(Text2DFade, EveryModeStartsAtItsValueAndEndsNeutral) {
    // The window (0.1, 0.2, 0.5, 0.25) in a mask of extents 0.75 x 0.5.
    struct Case {
        int mode;
        bool in;
        float alpha, shiftX, shiftY, posX, posY;  // at fade 0
    };
    // A shift moves the image just out of the window. Moved by 0.1 - 0.75 = -0.65, its right edge
    // meets the window's left edge; moved by 0.1 + 0.5 = 0.6, its left edge meets the window's
    // right edge. Vertically these are 0.2 - 0.5 = -0.3 and 0.2 + 0.25 = 0.45. Modes 2 and 3, and
    // likewise 4 and 5, trade values between fading in and fading out.
    const Case cases[] = {
        {0, true, 1, 0, 0, 0, 0},       {1, true, 0, 0, 0, 0, 0},
        {2, true, 1, -0.65f, 0, 0, 0},  {3, true, 1, 0.6f, 0, 0, 0},
        {4, true, 1, 0, 0.45f, 0, 0},   {5, true, 1, 0, -0.3f, 0, 0},
        {6, true, 1, 0, 0, 0, 1},       {7, true, 1, 0, 0, 1, 0},
        {8, true, 1, 0, 0, 1, 1},       {9, true, 1, 0, 0, 0, 0},
        {1, false, 0, 0, 0, 0, 0},      {2, false, 1, 0.6f, 0, 0, 0},
        {3, false, 1, -0.65f, 0, 0, 0}, {4, false, 1, 0, -0.3f, 0, 0},
        {5, false, 1, 0, 0.45f, 0, 0},  {6, false, 1, 0, 0, 0, 1},
        {7, false, 1, 0, 0, 1, 0},      {8, false, 1, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        KVI_2DTex text;
        text.pictureFrames = {Mask(64, 64, 0.75f, 0.5f)};
        // The window is set by hand in place of LayOutWindow, and before ComputeFadeTables, which
        // derives the shifts from it and from the mask's extents.
        text.ou = 0.1f, text.ov = 0.2f, text.du = 0.5f, text.dv = 0.25f;
        (c.in ? text.fadeInMode : text.fadeOutMode).value = c.mode;
        (c.in ? text.fadeOutMode : text.fadeInMode).value = 1;  // the other phase differs
        text.ComputeFadeTables();
        const int state = c.in ? TimeLineFadingIn : TimeLineFadingOut;
        // The value 0.25 tells a fade from its reverse, which 0.5 could not: a shift of 0.6 must
        // have come down to 0.45, not to 0.15.
        for (float f : {0.0f, 0.25f, 1.0f}) {
            const TextFadeValues v = text.FadeValues(state, f);
            const auto at = [f](float start, float neutral) {
                return start + (neutral - start) * f;
            };
            SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.in ? " in" : " out")
                                              << " fade " << f);
            EXPECT_NEAR(v.alpha, at(c.alpha, 1), 1e-6f);
            EXPECT_NEAR(v.shift[0], at(c.shiftX, 0), 1e-6f);
            EXPECT_NEAR(v.shift[1], at(c.shiftY, 0), 1e-6f);
            EXPECT_NEAR(v.pos[0], at(c.posX, 0), 1e-6f);
            EXPECT_NEAR(v.pos[1], at(c.posY, 0), 1e-6f);
        }
        // Shown and hidden states take the neutral values whatever the fade.
        const TextFadeValues shown = text.FadeValues(TimeLineShown, 0.0f);
        EXPECT_EQ(shown.alpha, 1.0f);
        EXPECT_EQ(shown.shift[0], 0.0f);
        EXPECT_EQ(shown.pos[1], 0.0f);
    }
}

TEST(Text2DObject, TheRandomModeTakesTheObjectsOwnTimeLine) {
    for (bool empty : {false, true}) {
        auto text = ReadAs<KVI_2DTex>(Write(Sample()));
        ASSERT_TRUE(text);
        // Releasing the holder before the render object is made gives the case of a text without a
        // time line of its own; own is then null and must not replace the loaded one.
        if (empty) text->timeLine.Release();
        KVI_Timing* loaded = text->timing.Current();
        KVI_Timing* own = text->timeLine.Get();
        std::unique_ptr<KVI_RenderObj> object(text->CreateRenderObject());
        auto* clone = static_cast<KVI_TextObj*>(object.get())->Text();
        ASSERT_NE(clone, text.get());
        EXPECT_FALSE(object->NeedsScreenCopy());
        // The clone shares the holder; an empty one leaves the loaded time line current.
        EXPECT_EQ(clone->timing.Current(), empty ? loaded : own);
        EXPECT_EQ(clone->timing.Cached(TimingRandom), empty ? loaded : own);
        // Changing the loaded object does not reach the render object's copy.
        text->fillMode.value = 5;
        // The sample's fill mode was 1, so a clone that shared its fields with the loaded text
        // would show 5.
        EXPECT_EQ(static_cast<KVI_2DTex*>(clone)->fillMode.value, 1);
    }
}

}  // namespace
