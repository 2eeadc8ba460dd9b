/*
 * Checks the dialog template parser in three ways: one handwritten text that must parse to exact
 * fields and style bits, a table of broken texts that must be refused with the right line number,
 * and the four template files themselves. The file checks load each template through ReadTemplate
 * and ParseDialogTemplate, compare it with a table of expected controls, then look closer at
 * single styles and positions. The tests share no state, since each parses into its own
 * DialogTemplate.
 */
#include "platform/win32/dialog/template.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "platform/win32/dialog.h"
#include "tests/platform/win32/dialog/dialog_templates.h"

using namespace platform::dialog;
using dialog_test::ReadTemplate;

namespace {

// EXPECT_TRUE is used because the ASSERT macros need a function that returns void. After a failed
// parse the test is marked failed but still goes on with whatever t holds.
DialogTemplate Load(const char* file) {
    DialogTemplate t;
    std::string error;
    EXPECT_TRUE(ParseDialogTemplate(ReadTemplate(file), &t, &error)) << file << ": " << error;
    return t;
}

// Returns the first control with the id, or null if there is none. The pointer leads into
// t.controls, so it is valid only while that template lives and its list is unchanged.
const ControlTemplate* Find(const DialogTemplate& t, int id) {
    for (const ControlTemplate& c : t.controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

TEST(DialogTemplate, ParsesTheTextForm) {
    // The text mixes CRLF and LF line ends, a comment, a blank line and a last line without a
    // newline, and all of it must parse.
    const char* text =
        "# a comment\r\n"
        "dialog 7 10 20 100 50\n"
        "caption \"Say \\\"hi\\\"\"\n"
        "font 9 \"Some Face\"\n"
        "style modalframe center caption sysmenu\n"
        "\n"
        "defpushbutton 1 5 6 40 14 \"&OK\"\n"
        "ltext - 1 2 30 8 \"Two\\nlines\" noprefix hidden\n"
        "trackbar 30 0 0 20 80 vertical both autoticks disabled\n"
        "radiobutton 31 0 0 20 80 \"R\" group tabstop";  // no newline at the end
    DialogTemplate t;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(text, &t, &error)) << error;
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.x, 10);
    EXPECT_EQ(t.cy, 50);
    EXPECT_EQ(t.caption, u"Say \"hi\"");
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.faceName, u"Some Face");
    // The style line names only the last four flags. Popup, visible and setfont are expected
    // without being written there.
    EXPECT_EQ(t.style, WS_POPUP | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_CAPTION |
                           WS_SYSMENU);
    // ASSERT stops the test here on a wrong count, because the lines below index up to
    // controls[3].
    ASSERT_EQ(t.controls.size(), 4u);
    const ControlTemplate& ok = t.controls[0];
    EXPECT_EQ(ok.className, WC_BUTTONW);
    // The tab stop comes with the defpushbutton kind, as its line has no tabstop word.
    EXPECT_EQ(ok.style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    EXPECT_EQ(ok.text, u"&OK");
    EXPECT_EQ(ok.cx, 40);
    const ControlTemplate& label = t.controls[1];
    // A dash in place of the id is read as -1.
    EXPECT_EQ(label.id, -1);
    EXPECT_EQ(label.text, u"Two\nlines");
    // The word hidden takes WS_VISIBLE away, and ltext brings WS_GROUP by itself. SS_LEFT is zero
    // and stands here only for the reader.
    EXPECT_EQ(label.style, WS_CHILD | WS_GROUP | SS_LEFT | SS_NOPREFIX);
    EXPECT_EQ(t.controls[2].style, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | TBS_VERT |
                                       TBS_BOTH | TBS_AUTOTICKS);
    EXPECT_EQ(t.controls[3].style,
              WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON);
}

TEST(DialogTemplate, RejectsMalformedTextWithItsLine) {
    struct Case {
        const char* text;
        const char* where;
    };
    const Case cases[] = {
        {"", "empty"},
        {"ltext 1 0 0 10 10\n", "line 1"},  // no dialog line first
        {"dialog 1 0 0 10\n", "line 1"},
        {"dialog 1 0 0 10 10\ndialog 2 0 0 10 10\n", "line 2"},
        {"dialog 1 0 0 10 10\nbutton 1 0 0 10 10\n", "line 2"},
        {"dialog 1 0 0 10 10\nltext 1 0 0 10\n", "line 2"},
        {"dialog 1 0 0 10 10\nltext 1 0 0 10 -5\n", "line 2"},
        {"dialog 1 0 0 10 10\nltext 70000 0 0 10 10\n", "line 2"},
        {"dialog 1 0 0 10 10\nltext x 0 0 10 10\n", "line 2"},
        {"dialog 1 0 0 10 10\n\nltext 1 0 0 10 10 \"open\n", "line 3"},
        {"dialog 1 0 0 10 10\nltext 1 0 0 10 10 \"\\t\"\n", "line 2"},
        {"dialog 1 0 0 10 10\nltext 1 0 0 10 10 \"x\" sideways\n", "line 2"},
        {"dialog 1 0 0 10 10\npushbutton 1 0 0 10 10 \"x\" vertical\n",
         "line 2"},  // a trackbar flag
        {"dialog 1 0 0 10 10\nstyle fancy\n", "line 2"},
        {"dialog 1 0 0 10 10\nfont 0 \"x\"\n", "line 2"},
        {"dialog 1 0 0 10 10\nfont 8 \"\"\n", "line 2"},
        {"dialog 1 0 0 10 10\ncaption \"caf\xE9\"\n", "line 2"},
    };
    for (const Case& c : cases) {
        // A fresh error string for each case keeps an earlier message from satisfying the search
        // below.
        DialogTemplate t;
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(c.text, &t, &error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
    }
}

// The player's four templates hold the controls its dialog procedures address, with the
// kinds, texts and places the dialogs are drawn with.
TEST(DialogTemplate, PlayerTemplatesHoldTheirControls) {
    struct Expect {
        const char* file;
        int id;
        int cx, cy;
        bool centred;
        // An empty text demands that the control has no text, while null skips the comparison.
        std::map<int, std::pair<const WCHAR*, const char16_t*>>
            controls;  // id -> class, text (null: any)
    };
    const Expect dialogs[] = {
        {"106-settings.dlg",
         106,
         241,
         224,
         true,
         {{1, {WC_BUTTONW, u"OK"}},
          {2, {WC_BUTTONW, u"Cancel"}},
          {1017, {WC_BUTTONW, u"Website"}},
          {1023, {WC_COMBOBOXW, u""}},
          {1024, {WC_COMBOBOXW, u""}},
          {1006, {WC_BUTTONW, u"&Display Settings..."}},
          {1007, {WC_BUTTONW, u"&Sound Settings..."}},
          {1028, {WC_STATICW, u""}}}},
        {"200-display.dlg",
         200,
         255,
         170,
         false,
         {{1, {WC_BUTTONW, u"OK"}},
          {2, {WC_BUTTONW, u"Cancel"}},
          {2002, {WC_STATICW, nullptr}},
          {2003, {WC_STATICW, nullptr}},
          {2004, {WC_BUTTONW, u"&Help"}},
          {2005, {WC_BUTTONW, u"&Disable hardware 3D rendering"}},
          {2009, {WC_BUTTONW, u"Display Mode"}},
          {2010, {WC_STATICW, u"Display &mode for this video adapter:"}},
          {2011, {WC_COMBOBOXW, nullptr}},
          {2012, {WC_STATICW, u"Automatic"}},
          {2013, {WC_STATICW, nullptr}},
          {2016, {WC_STATICW, u"%d by %d, %d bit color"}}}},
        {"201-display-monitors.dlg",
         201,
         270,
         281,
         false,
         {{1, {WC_BUTTONW, u"OK"}},
          {2, {WC_BUTTONW, u"Cancel"}},
          {2000, {WC_TABCONTROLW, nullptr}},
          {2001, {WC_STATICW, u"Monitor %d"}},
          {2002, {WC_STATICW, nullptr}},
          {2003, {WC_STATICW, nullptr}},
          {2004, {WC_BUTTONW, u"&Help"}},
          {2005, {WC_BUTTONW, u"&Disable hardware 3D rendering on this monitor"}},
          {2006, {WC_BUTTONW, u"Monitor usage"}},
          {2007, {WC_BUTTONW, u"Display &screen saver on this monitor"}},
          {2008, {WC_BUTTONW, u"Display &nothing on this monitor"}},
          {2009, {WC_BUTTONW, u"Display mode"}},
          {2010, {WC_STATICW, nullptr}},
          {2011, {WC_COMBOBOXW, nullptr}},
          {2012, {WC_STATICW, u"Automatic"}},
          {2013, {WC_STATICW, nullptr}},
          {2014, {WC_BUTTONW, u"Dual Monitor Settings"}},
          {2015, {WC_BUTTONW, u"Show &images in reverse order"}},
          {2016, {WC_STATICW, u"%d by %d, %d bit color"}}}},
        {"2214-sound.dlg",
         2214,
         134,
         107,
         true,
         {{1, {WC_BUTTONW, u"OK"}},
          {2, {WC_BUTTONW, u"Cancel"}},
          {1021, {TRACKBAR_CLASSW, nullptr}},
          {1022, {WC_BUTTONW, u"Mute"}}}},
    };
    for (const Expect& e : dialogs) {
        SCOPED_TRACE(e.file);
        DialogTemplate t = Load(e.file);
        EXPECT_EQ(t.id, e.id);
        EXPECT_EQ(t.cx, e.cx);
        EXPECT_EQ(t.cy, e.cy);
        EXPECT_EQ((t.style & DS_CENTER) != 0, e.centred);
        // All three bits must be set, but other style bits are left open.
        EXPECT_EQ(t.style & (DS_MODALFRAME | WS_CAPTION | WS_SYSMENU),
                  DS_MODALFRAME | WS_CAPTION | WS_SYSMENU);
        EXPECT_EQ(t.pointSize, 8);
        EXPECT_EQ(t.faceName, u"MS Shell Dlg");
        std::map<int, int> seen;
        for (const ControlTemplate& c : t.controls) {
            // Controls without an id of their own carry -1 and may repeat, so they are not
            // counted.
            if (c.id >= 0) ++seen[c.id];
            // Every control lies inside the dialog.
            EXPECT_LE(c.x + c.cx, t.cx) << c.id;
            // A combo box's template height includes its dropped list, which may reach below the
            // dialog. Capping the height at 14 allows for that: y 150 with cy 100 counts as 164,
            // which fits a height of 170.
            EXPECT_LE(c.y + std::min(c.cy, 14), t.cy) << c.id;
        }
        for (const auto& [id, what] : e.controls) {
            const ControlTemplate* c = Find(t, id);
            // A missing control ends the whole test here, since c is dereferenced below.
            ASSERT_NE(c, nullptr) << id;
            // Find sees only the first match, so the count is what catches a duplicate id.
            EXPECT_EQ(seen[id], 1) << id;
            EXPECT_EQ(c->className, what.first) << id;
            if (what.second) {
                EXPECT_EQ(c->text, what.second) << id;
            }
        }
        // The button kind is a number in the low bits, not a set of flags, so it is masked out and
        // compared whole.
        EXPECT_EQ(Find(t, 1)->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    }

    // Details the procedures and the layout depend on.
    DialogTemplate settings = Load("106-settings.dlg");
    EXPECT_EQ(Find(settings, 1028)->style & SS_CENTER, SS_CENTER);
    // CBS_DROPDOWNLIST is 3, the bits of CBS_SIMPLE and CBS_DROPDOWN together, so the low bits
    // must be compared as one value.
    EXPECT_EQ(Find(settings, 1023)->style & 0xF, CBS_DROPDOWNLIST);
    const ControlTemplate* ok = Find(settings, 1);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::array{ok->x, ok->y, ok->cx, ok->cy}), (std::array{184, 9, 50, 14}));

    DialogTemplate monitors = Load("201-display-monitors.dlg");
    // The texts of 2001 and 2016 hold %d places, which would show as raw patterns if these
    // controls were visible.
    for (int hidden : {2001, 2012, 2016})
        EXPECT_FALSE(Find(monitors, hidden)->style & WS_VISIBLE) << hidden;
    EXPECT_EQ(monitors.controls.back().id, 2000);  // last, so at the bottom of the z-order
    EXPECT_TRUE(Find(monitors, 2007)->style & WS_GROUP);
    // Without WS_GROUP, 2008 stays in the group that 2007 opens, so choosing one radio button
    // clears the other.
    EXPECT_FALSE(Find(monitors, 2008)->style & WS_GROUP);
    EXPECT_TRUE(Find(monitors, 2009)->style & WS_GROUP);  // ends the radio group
    EXPECT_EQ(Find(monitors, 2007)->style & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(Find(monitors, 2015)->style & BS_TYPEMASK, BS_AUTOCHECKBOX);

    DialogTemplate sound = Load("2214-sound.dlg");
    const ControlTemplate* volume = Find(sound, 1021);
    // Comparing with the full mask requires all three flags, where a plain non-zero test would
    // pass with one.
    EXPECT_EQ(volume->style & (TBS_VERT | TBS_BOTH | TBS_AUTOTICKS),
              TBS_VERT | TBS_BOTH | TBS_AUTOTICKS);
    EXPECT_EQ((std::array{volume->x, volume->y, volume->cx, volume->cy}),
              (std::array{25, 12, 29, 82}));
    EXPECT_EQ(Find(sound, 1002), nullptr);  // addressed by the procedure, absent from the dialog
}

}  // namespace
