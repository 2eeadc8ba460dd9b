// The text sprites: their records read back by class name (every version, cut short anywhere),
// the legacy time line, the text key and the one placement, the sprite they update, the scroll
// offsets with their shift and texture ranges (also for a version-1 record and a duration of
// 0), the link's hit test, and copies.
#include "tools/scene_objects/text_sprites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/win32/window.h"
#include "player/KVI_DocResManager.h"
#include "sprites/VX_FXObj.h"
#include "tests/sprites/sprite_support.h"
#include "tests/support/record_cuts.h"
#include "text3d/VX_StaticTextConstructor.h"

namespace {

using platform::com::Ref;
using sprite_test::ArchiveWriter;
using sprite_test::FixedLine;
using sprite_test::ReadAs;
using sprite_test::SpriteTest;
namespace ts = tools::text_sprites;

// The text must be in the braced form CLSIDFromString parses. The check is a non-fatal EXPECT
// because a gtest ASSERT cannot be used in a function that returns a value; after a failed parse
// the test goes on with whatever the GUID then holds.
GUID ParseGuid(const char16_t* text) {
    GUID g{};
    EXPECT_EQ(CLSIDFromString(text, &g), S_OK);
    return g;
}

// Writes one section with the given writer and reads it back as a T. T is named by the caller,
// while the field and writer types are deduced. The result can be null, so callers assert it
// before use.
template <class T, class Fields, class Write>
std::unique_ptr<T> Read(const Fields& f, Write write) {
    ArchiveWriter w;
    write(w, f);
    return ReadAs<T>(w);
}

std::unique_ptr<VX_StaticTextConstructor> ReadStatic(const ts::StaticTextFields& f) {
    return Read<VX_StaticTextConstructor>(f, ts::WriteStaticTextSection);
}
std::unique_ptr<VX_ScrollingTextConstructor> ReadScrolling(const ts::ScrollingTextFields& f) {
    return Read<VX_ScrollingTextConstructor>(f, ts::WriteScrollingTextSection);
}

class TextSpritesTest : public SpriteTest {};

// The scrolling class is built here because it adds the offsets to the static text's defaults.
TEST_F(TextSpritesTest, ANewTextIsARedSpriteFadedInAlpha) {
    VX_ScrollingTextConstructor t;
    EXPECT_EQ(t.colour.value, COLORREF(255));
    EXPECT_EQ(t.timing.flags & 1, 1);
    EXPECT_EQ(t.timing.clockMode.value, 1);
    EXPECT_EQ(t.reserved, 2);
    EXPECT_EQ(t.font.value, FontData{});
    EXPECT_EQ(t.font.value.faceName, kvi_string(u"Arial"));
    EXPECT_EQ(t.centre.value, D3DXVECTOR3(400, 300, 0));
    // With the shift rule 3f - 1, a fraction of 1/3 gives a shift of 0, so a new vertical text
    // starts exactly over its sprite. The horizontal offset of 0 gives a shift of 1, so a
    // horizontal text starts beside it.
    EXPECT_FLOAT_EQ(t.verticalOffset, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(t.horizontalOffset, 0.0f);
    // Every new object has a key of its own.
    VX_StaticTextConstructor a, b;
    EXPECT_FALSE(a.textKey == b.textKey);
}

// Nearly every field gets a value of its own, so two fields read in the wrong order show up as a
// mismatch instead of passing by chance.
TEST_F(TextSpritesTest, TheRecordsReadBackInOrder) {
    ts::StaticTextFields f;
    f.valueA = -7;
    f.valueB = 9;
    f.text = u"Hello";
    f.fontHeight = 41;
    f.fontWeight = 300;
    f.fontThird = 5;
    f.face = u"Serif";
    f.key = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";
    f.keyText = u"caption";
    f.keyFlag = false;
    f.stat.centre[0] = 120, f.stat.centre[1] = 80, f.stat.centre[2] = 3;
    f.stat.height = 24;
    f.stat.width = 96;
    f.stat.fx.sprite.colour = 0x00336699;
    f.stat.fx.sprite.transparencyRaw = 40;
    f.stat.fx.sprite.viewSpeedRaw = 75;

    // Takes the static text by reference, so the same checks serve the scrolling text and the
    // link, which both derive from it. The key is compared for version 3 only; the older versions
    // are held just to the fields before it.
    const auto check = [&](const VX_StaticTextConstructor& t, int version) {
        EXPECT_EQ(t.valueA.value, -7);
        EXPECT_EQ(t.valueB.value, 9);
        EXPECT_EQ(t.text.value, kvi_string(u"Hello"));
        EXPECT_EQ(t.font.value.height, 41);
        EXPECT_EQ(t.font.value.weight, 300);
        EXPECT_EQ(t.font.value.third, 5);
        EXPECT_EQ(t.font.value.faceName, kvi_string(u"Serif"));
        EXPECT_EQ(t.centre.value, D3DXVECTOR3(120, 80, 3));
        EXPECT_EQ(t.height.value, 24u);
        EXPECT_EQ(t.width.value, 96u);
        EXPECT_EQ(t.colour.value, COLORREF(0x00336699));
        EXPECT_EQ(t.colour.transparency.value, 40u);
        EXPECT_EQ(t.viewSpeed.value, 75u);
        EXPECT_EQ(t.effectLink.GetValue(), ts::TextSpriteEffect);
        EXPECT_EQ(t.timing.clockMode.value, 1);
        if (version > 2) {
            EXPECT_TRUE(t.textKey.id == ParseGuid(u"{01234567-89AB-CDEF-0123-456789ABCDEF}"));
            EXPECT_EQ(t.textKey.text, kvi_string(u"caption"));
            EXPECT_FALSE(t.textKey.flag);
        }
    };
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        f.version = version;
        auto t = ReadStatic(f);
        ASSERT_TRUE(t);
        check(*t, version);

        ts::ScrollingTextFields s;
        s.text = f;
        s.duration = 12;
        s.direction = 3;
        s.textureHeight = 64;
        s.textureWidth = 256;
        // The scrolling section has a version apart from that of the text section inside it, so
        // all six pairs are read.
        for (int sv : {1, 2}) {
            s.version = sv;
            auto st = ReadScrolling(s);
            ASSERT_TRUE(st) << sv;
            check(*st, version);
            EXPECT_EQ(st->scrollDuration.value, 12u);
            EXPECT_EQ(st->direction.value, 3);
            // A version-1 scrolling record leaves both texture sizes at 0. UpdateSprite takes 0 as
            // "not stored" and falls back to the size of the loaded texture.
            EXPECT_FLOAT_EQ(st->textureHeight, sv > 1 ? 64.0f : 0.0f);
            EXPECT_FLOAT_EQ(st->textureWidth, sv > 1 ? 256.0f : 0.0f);
        }

        ArchiveWriter w;
        ts::WriteTextLinkSection(w, 31, f);
        auto link = ReadAs<VX_TextLinkConstructor>(w);
        ASSERT_TRUE(link);
        check(*link, version);
        EXPECT_EQ(link->linkValue.value, 31u);
    }
}

// The scrolling and link records hold a version-1 text with an on time, and the still record a
// version-3 text with its key, so the cuts fall in both the oldest and the newest layout.
TEST_F(TextSpritesTest, ARecordCutShortGivesNoObject) {
    ts::ScrollingTextFields s;
    s.text.version = 1;
    s.text.legacyMs[2] = 3000;
    ArchiveWriter scrolling, link, still;
    ts::WriteScrollingTextSection(scrolling, s);
    ts::WriteTextLinkSection(link, 4, s.text);
    // Changed only after the first two records are written: the writers have already put version 1
    // into them, and only the still record gets version 3.
    s.text.version = 3;
    ts::WriteStaticTextSection(still, s.text);
    for (const ArchiveWriter* whole : {&scrolling, &link, &still})
        test_support::ExpectCutsGiveNoObject(*whole, test_support::CutsEvery(whole->Size(), 3));
}

// The on time alone decides: above 0, the four legacy times replace the section's line with a
// random one; at 0 they are dropped, even though the fades and the off time are set.
TEST_F(TextSpritesTest, AVersion1RecordWithAnOnTimeGetsARandomTimeLine) {
    const struct {
        unsigned int ms[4];  // fade-in, fade-out, on, off
        bool random;
    } cases[] = {
        {{500, 700, 3000, 1200}, true},
        {{500, 700, 0, 1200}, false},  // keeps the continuous line of its section
    };
    for (const auto& c : cases) {
        ts::StaticTextFields f;
        f.version = 1;
        std::copy(c.ms, c.ms + 4, f.legacyMs);
        auto t = ReadStatic(f);
        ASSERT_TRUE(t);
        // The casts tell the two kinds of line apart, as the timing hands out only a base pointer.
        auto* line = dynamic_cast<KVI_RandomTimeLine*>(t->timing.Current());
        ASSERT_EQ(line != nullptr, c.random);
        if (!line) {
            EXPECT_TRUE(dynamic_cast<KVI_ContinuesTimeLine*>(t->timing.Current()));
            continue;
        }
        // The legacy times are in milliseconds and the time line counts in hundredths of a second,
        // so 3000 becomes 300 and 500 becomes 50. Low and high are equal, so the random line keeps
        // the fixed rhythm of the old record.
        EXPECT_EQ(line->shownRange.low.value, 300u);
        EXPECT_EQ(line->shownRange.high.value, 300u);
        EXPECT_EQ(line->hiddenRange.low.value, 120u);
        EXPECT_EQ(line->hiddenRange.high.value, 120u);
        EXPECT_EQ(line->fadeInTime.value, 50u);
        EXPECT_EQ(line->fadeOutTime.value, 70u);
    }
    // A version-2 record carries no legacy times, whatever follows.
    ts::StaticTextFields f;
    f.version = 2;
    auto t = ReadStatic(f);
    ASSERT_TRUE(t);
    EXPECT_TRUE(dynamic_cast<KVI_ContinuesTimeLine*>(t->timing.Current()));
}

// keepGuid decides what ReloadResources does. When set, the key and the centre stay as they were
// read; when clear, the object gets a new key and the scene's centre, and the flag is then set so
// that this happens once.
TEST_F(TextSpritesTest, TheKeyAndThePlacementOnTheFirstLoad) {
    MakeDevice();
    ts::StaticTextFields f;
    f.stat.centre[0] = 100, f.stat.centre[1] = 50;
    auto loaded = ReadStatic(f);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->keepGuid);
    // The document keeps a picture under the stored key.
    const GUID stored = ParseGuid(f.key.c_str());
    Ref<IDirect3DTexture9> picture =
        d3d9_test::MakeTexture(device.get(), 8, 4, std::vector<D3DCOLOR>(32, 0xFFFFFFFFu));
    // Attach takes over a reference without adding one, and `picture` releases its own at the end
    // of the test. Without this AddRef the same reference would be released twice.
    picture->AddRef();
    document.texturesByKey[loaded->textKey].Attach(picture.get());

    loaded->ReloadResources();
    EXPECT_TRUE(loaded->textKey.id == stored);
    EXPECT_EQ(loaded->centre.value, D3DXVECTOR3(100, 50, 0));
    EXPECT_EQ(loaded->textTexture.Get(), picture.get());
    EXPECT_TRUE(loaded->effect) << "effect 294 did not load";

    // A new object (flag clear) gets a fresh key, which the document does not know, and is
    // centred in the scene once.
    loaded->keepGuid = false;
    loaded->ReloadResources();
    EXPECT_FALSE(loaded->textKey.id == stored);
    EXPECT_TRUE(loaded->textKey.flag);
    EXPECT_TRUE(loaded->textKey.text.empty());
    EXPECT_EQ(loaded->centre.value, D3DXVECTOR3(400, 300, 0));
    EXPECT_TRUE(loaded->keepGuid);
    EXPECT_FALSE(loaded->textTexture);
    const GUID fresh = loaded->textKey.id;
    // Moved off the scene's centre so that a second centring would be noticed. With keepGuid now
    // set, the reload must leave both the key and this place alone.
    loaded->centre.value = {10, 20, 0};
    loaded->ReloadResources();
    EXPECT_TRUE(loaded->textKey.id == fresh);
    EXPECT_EQ(loaded->centre.value, D3DXVECTOR3(10, 20, 0));
}

// An empty link, a link to a file and the built-in link must all end with the same effect.
// SetTechnique accepts a technique's name as its handle, so the names it takes or refuses tell
// which effect was loaded.
TEST_F(TextSpritesTest, AnEffectNotOfOurFormatGivesWayToTheBuiltInOne) {
    MakeDevice();
    const struct {
        std::u16string path;
        std::int64_t value;
    } links[] = {{u"", 0}, {u"C:\\Scenes\\text.fx", 0}, {u"common_res.dll", ts::TextSpriteEffect}};
    for (const auto& l : links) {
        VX_StaticTextConstructor t;
        t.effectLink.Assign(l.path, l.value);
        t.ReloadResources();
        ASSERT_TRUE(t.effect) << std::string(l.path.begin(), l.path.end());
        EXPECT_EQ(t.effect->SetTechnique("ScrollText"), D3D_OK);
        EXPECT_EQ(t.effect->SetTechnique("CommonVretexColor"), D3D_OK);
        EXPECT_NE(t.effect->SetTechnique("Main"), D3D_OK);
    }
}

// COLORREF keeps red in its lowest byte and D3DCOLOR keeps blue there, so 0x112233 comes out as
// 0x332211. The alpha byte is 255 times the opaque share times the record's alpha, with the
// fraction dropped: transparency 50 gives 127.5, so 127, and with alpha 0.5 it gives 63.
TEST_F(TextSpritesTest, TheSpriteStandsAtTheCentreInTheSpriteColour) {
    VX_StaticTextConstructor t;
    t.centre.value = {150, 90, 2};
    t.width.value = 101;
    t.height.value = 30;
    t.colour.SetValue(COLORREF(0x00112233));
    const struct {
        unsigned int transparency;
        float alpha;
        unsigned int expected;
    } cases[] = {{0, 1.0f, 255}, {0, 0.5f, 127}, {50, 1.0f, 127}, {50, 0.5f, 63}, {100, 1.0f, 0}};
    for (const auto& c : cases) {
        t.colour.transparency.SetValue(c.transparency);
        SpriteRecord s;
        s.alpha = c.alpha;
        t.UpdateSprite(s);
        EXPECT_EQ(s.position, D3DXVECTOR3(150, 90, 2));
        // The half size keeps its fraction here, unlike in the link's hit test, where a width of
        // 101 reaches only 50 to each side.
        EXPECT_FLOAT_EQ(s.halfWidth, 50.5f);
        EXPECT_FLOAT_EQ(s.halfHeight, 15.0f);
        EXPECT_EQ(s.colour, D3DCOLOR((c.expected << 24) | 0x332211u)) << c.transparency;
        // The static text keeps the whole picture on its sprite.
        EXPECT_FLOAT_EQ(s.uRange[1], 1.0f);
        EXPECT_FLOAT_EQ(s.vRange[1], 1.0f);
    }
}

// Each frame adds the view clock's step divided by the duration, so 0.1 s of a 10 s pass is 0.01.
// Directions 0 and 1 move the horizontal offset up and down, 2 and 3 the vertical one; any other
// direction moves neither.
TEST_F(TextSpritesTest, TheOffsetsRunWithTheViewClockAndTheShiftFollows) {
    const struct {
        int direction;
        unsigned int duration;
        float horizontal, vertical;  // after one frame of 0.1 s of view clock
    } cases[] = {
        {0, 10, 0.01f, 1.0f / 3.0f},        {1, 10, -0.01f, 1.0f / 3.0f},
        {2, 10, 0.0f, 1.0f / 3.0f + 0.01f}, {3, 10, 0.0f, 1.0f / 3.0f - 0.01f},
        {4, 10, 0.0f, 1.0f / 3.0f},         {-1, 10, 0.0f, 1.0f / 3.0f},
        {1, 0, -0.1f, 1.0f / 3.0f},  // a duration of 0 runs as the shortest, 1 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        VX_ScrollingTextConstructor t;
        t.direction.value = c.direction;
        t.scrollDuration.value = c.duration;
        t.viewSpeed.value = 50;  // view clock factor 1
        // StepClock takes the time itself, not a step: the later call with 0.2 again advances the
        // clock by 0.1 s.
        t.StepClock(0.1f);
        SpriteRecord s;
        t.UpdateSprite(s);
        EXPECT_NEAR(t.horizontalOffset, c.horizontal, 1e-6);
        EXPECT_NEAR(t.verticalOffset, c.vertical, 1e-6);
        // Guards the case with a duration of 0, where a plain division would give an infinite
        // offset.
        EXPECT_TRUE(std::isfinite(t.shift[0]) && std::isfinite(t.shift[1]));
        // The next frame moves it as far again.
        t.StepClock(0.2f);
        t.UpdateSprite(s);
        EXPECT_NEAR(t.horizontalOffset, 2 * c.horizontal, 1e-6);
    }
    // The shift: 3f - 1 for a fraction above 0, else 3f + 1, on the scrolling axis only.
    const struct {
        int direction;
        float offset;
        float shift[2];
    } shifts[] = {
        {0, 0.0f, {1.0f, 0.0f}},   {0, 0.25f, {-0.25f, 0.0f}}, {1, -0.25f, {0.25f, 0.0f}},
        {0, 0.5f, {0.5f, 0.0f}},   {1, -0.9f, {-1.7f, 0.0f}},  {2, 0.0f, {0.0f, 1.0f}},
        {3, 0.75f, {0.0f, 1.25f}}, {2, -0.5f, {0.0f, -0.5f}},
    };
    for (const auto& c : shifts) {
        VX_ScrollingTextConstructor t;
        t.direction.value = c.direction;
        t.scrollDuration.value = 10;
        // Both offsets get the same value, so a shift of 0 on the other axis proves that the
        // direction picks the axis. For example, 0.25 gives 3 x 0.25 - 1 = -0.25, and -0.9 gives 3
        // x -0.9 + 1 = -1.7.
        t.horizontalOffset = t.verticalOffset = c.offset;
        SpriteRecord s;
        t.UpdateSprite(s);  // no clock step: the offsets stay
        EXPECT_NEAR(t.shift[0], c.shift[0], 1e-6) << c.direction << " " << c.offset;
        EXPECT_NEAR(t.shift[1], c.shift[1], 1e-6) << c.direction << " " << c.offset;
    }
}

TEST_F(TextSpritesTest, TheOffsetsReturnToZeroWhileHidden) {
    VX_ScrollingTextConstructor t;
    t.direction.value = 0;
    t.scrollDuration.value = 10;
    auto* line = new FixedLine(TimeLineShown, 1.0f);
    t.timing.SetTimeLine(line);
    SpriteRecord s;
    for (float time = 0.1f; time < 1.0f; time += 0.1f) {
        t.StepClock(time);
        t.UpdateSprite(s);
    }
    EXPECT_GT(t.horizontalOffset, 0.0f);
    // The offsets are cleared by the update that follows, not by this change of state, so the
    // clock step and UpdateSprite below are needed. The vertical offset also goes to 0 and not
    // back to the 1/3 of a new object.
    line->Set(TimeLineHidden, 0.0f);
    t.StepClock(1.0f);
    t.UpdateSprite(s);
    EXPECT_EQ(t.horizontalOffset, 0.0f);
    EXPECT_EQ(t.verticalOffset, 0.0f);
    EXPECT_FLOAT_EQ(t.shift[0], 1.0f);  // the text waits beside its sprite
}

TEST_F(TextSpritesTest, AScrollingTextStillMovesAfterManyPasses) {
    VX_ScrollingTextConstructor t;
    t.direction.value = 2;
    t.scrollDuration.value = 1;
    t.viewSpeed.value = 50;
    SpriteRecord s;
    // A day of frames at 60 per second would leave the offset at 86400, where a float no
    // longer holds a frame's step; dropping whole passes keeps every step.
    t.verticalOffset = 86400.5f;
    float time = 0.0f;
    for (int i = 0; i < 10; ++i) {
        time += 1.0f / 60.0f;
        t.StepClock(time);
        t.UpdateSprite(s);
        // The first update already brings 86400.5 down to about 0.52. The eleven steps of this
        // test end near 0.68, so no pass is dropped between the two shifts compared below.
        ASSERT_LT(std::fabs(t.verticalOffset), 1.0f);
    }
    const float before = t.shift[1];
    t.StepClock(time + 1.0f / 60.0f);
    t.UpdateSprite(s);
    // The shift moves three times as fast as the offset, so a frame of 1/60 gives 0.05. Near 86400
    // floats lie 1/128 apart and the step would round to 2/128, giving about 0.047, which is
    // outside this tolerance.
    EXPECT_NEAR(t.shift[1] - before, 3.0f / 60.0f, 1e-3);
}

// The range's end is the sprite's size divided by the text image's size, so the text keeps its
// scale whatever the sprite's size: 200 / 128 is 1.5625. Each axis picks its size by itself, first
// the stored one, then the texture's, and with neither the range ends at 1.
TEST_F(TextSpritesTest, TheTextureRangesShowTheTextImage) {
    MakeDevice();
    Ref<IDirect3DTexture9> picture =
        d3d9_test::MakeTexture(device.get(), 256, 64, std::vector<D3DCOLOR>(256 * 64, 0));
    const float nan = std::nanf("");
    const struct {
        float storedWidth, storedHeight;
        bool texture;
        float u, v;
    } cases[] = {
        {128, 32, true, 200.0f / 128, 40.0f / 32},  // the stored sizes
        {0, 0, true, 200.0f / 256, 40.0f / 64},     // a version-1 record: the texture's size
        {nan, -4, true, 200.0f / 256, 40.0f / 64},  // unusable stored sizes likewise
        {0, 0, false, 1.0f, 1.0f},                  // no texture either: the whole texture
        {128, 0, false, 200.0f / 128, 1.0f},
    };
    for (const auto& c : cases) {
        VX_ScrollingTextConstructor t;
        t.width.value = 200;
        t.height.value = 40;
        t.scrollDuration.value = 5;
        t.textureWidth = c.storedWidth;
        t.textureHeight = c.storedHeight;
        if (c.texture) {
            // One reference for each case that attaches the texture, since each text gives its own
            // back when it goes out of scope.
            picture->AddRef();
            t.textTexture.Attach(picture.get());
        }
        SpriteRecord s;
        t.UpdateSprite(s);
        EXPECT_FLOAT_EQ(s.uRange[0], 0.0f);
        EXPECT_FLOAT_EQ(s.vRange[0], 0.0f);
        EXPECT_FLOAT_EQ(s.uRange[1], c.u) << c.storedWidth;
        EXPECT_FLOAT_EQ(s.vRange[1], c.v) << c.storedHeight;
    }
}

// Window points are scaled to the back buffer first, so (200, 150) is the centre (400, 300). The
// edges count as hits: 225 lands at 450, 50 away, and hits, while 225.25 lands at 450.5 and
// misses. Vertically the reach is 20, so 160 hits and 160.5 misses.
TEST_F(TextSpritesTest, TheLinkHitsWithinHalfItsSize) {
    DocView& view = GetCurrentDocView();
    view.scaleX = view.scaleY = 2.0f;  // window pixels are two back-buffer pixels
    view.quad.SetRect(0, 0, 800, 600);
    VX_TextLinkConstructor link;
    link.centre.value = {400, 300, 0};
    link.width.value = 101;  // half 50
    link.height.value = 40;
    const struct {
        float x, y;
        bool hit;
    } cases[] = {
        {200, 150, true},     {225, 150, true},  {225.25f, 150, false}, {175, 150, true},
        {174.5f, 150, false}, {200, 160, true},  {200, 160.5f, false},  {200, 140, true},
        {225, 160, true},     {100, 150, false},
    };
    for (const auto& c : cases) EXPECT_EQ(link.HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;

    auto* line = new FixedLine(TimeLineShown, 1.0f);
    link.timing.SetTimeLine(line);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(link.OnMouseMove(100, 150), 0);
    // SetCursor returns the cursor it replaces. Each such call therefore reads what OnMouseMove
    // left behind and also puts the arrow back for the next check.
    EXPECT_EQ(SetCursor(LoadCursorW(nullptr, IDC_ARROW)), LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(link.OnMouseMove(210, 155), 1);
    EXPECT_EQ(SetCursor(LoadCursorW(nullptr, IDC_ARROW)), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(link.ClickResult(210, 155));
    EXPECT_FALSE(link.ClickResult(100, 150));
    link.OnMouseClick(210, 155);
    EXPECT_TRUE(link.lastClick);
    // Hidden: no cursor, and every click is answered.
    line->Set(TimeLineHidden, 0.0f);
    EXPECT_EQ(link.OnMouseMove(210, 155), 0);
    EXPECT_TRUE(link.ClickResult(100, 150));
    // The static and scrolling texts are never hit.
    VX_StaticTextConstructor still;
    still.centre.value = {400, 300, 0};
    still.width.value = still.height.value = 100;
    // The point is the text's exact centre, where a link of this size would be hit.
    EXPECT_FALSE(still.HitTest(200, 150));
}

TEST_F(TextSpritesTest, ACopyCarriesEverything) {
    MakeDevice();
    Ref<IDirect3DTexture9> picture =
        d3d9_test::MakeTexture(device.get(), 4, 4, std::vector<D3DCOLOR>(16, 0));
    VX_ScrollingTextConstructor t;
    t.text.value = u"copied";
    t.font.value.height = 12;
    t.textKey.text = u"key";
    t.scrollDuration.value = 7;
    t.direction.value = 2;
    t.textureWidth = 64, t.textureHeight = 16;
    // Set by hand, and UpdateSprite is never called here, because it would work out the shift
    // afresh from the offsets and hide whether Clone copied it.
    t.shift[0] = 0.5f, t.shift[1] = -0.25f;
    t.horizontalOffset = 0.2f, t.verticalOffset = 0.7f;
    picture->AddRef();
    t.textTexture.Attach(picture.get());
    std::unique_ptr<VX_ParticleSystemCtrl> made(t.Clone());
    // Only a view of the object `made` owns, so it must not be used after the reset below.
    auto* c = dynamic_cast<VX_ScrollingTextConstructor*>(made.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text.value, kvi_string(u"copied"));
    EXPECT_EQ(c->font.value.height, 12);
    EXPECT_TRUE(c->textKey == t.textKey);
    EXPECT_EQ(c->textKey.text, kvi_string(u"key"));
    EXPECT_EQ(c->scrollDuration.value, 7u);
    EXPECT_EQ(c->direction.value, 2);
    EXPECT_FLOAT_EQ(c->textureWidth, 64.0f);
    EXPECT_FLOAT_EQ(c->textureHeight, 16.0f);
    EXPECT_FLOAT_EQ(c->shift[0], 0.5f);
    EXPECT_FLOAT_EQ(c->shift[1], -0.25f);
    EXPECT_FLOAT_EQ(c->horizontalOffset, 0.2f);
    EXPECT_FLOAT_EQ(c->verticalOffset, 0.7f);
    EXPECT_EQ(c->textTexture.Get(), picture.get());
    made.reset();
    // The copy's reference is its own: the original still holds the texture.
    EXPECT_EQ(t.textTexture.Get(), picture.get());
    // AddRef returns the new count: one for `picture`, one for the original and this one. A copy
    // that kept its reference would make it 4, and one that released a reference it never took
    // would make it 2. The Release below undoes this call.
    EXPECT_EQ(picture->AddRef(), 3u);
    picture->Release();
}

}  // namespace
