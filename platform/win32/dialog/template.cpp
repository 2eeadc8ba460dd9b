/*
 * Turns the text form of a dialog into a DialogTemplate, line by line, stopping at the first line
 * it cannot accept. ParseDialogTemplate cuts a line into words with Words, and the first word
 * decides how the others are read: as the header, a dialog setting or a control. The header must
 * come before any other line that is not blank or a comment. Kinds gives a control its window
 * class and starting style, which ApplyFlag then adjusts from a Flag table. The output is filled
 * along the way, so a failed parse leaves a partial template.
 */
#include "platform/win32/dialog/template.h"

#include <charconv>

#include "platform/win32/dialog.h"

namespace platform::dialog {

namespace {

struct Kind {
    std::string_view name;
    const WCHAR* className;
    DWORD style;  // besides WS_CHILD | WS_VISIBLE, as a resource compiler gives each kind
};

// Names must stay distinct: the search in ParseDialogTemplate runs through the whole table, so the
// last match would win. Radio buttons get no WS_TABSTOP here; a template line has to add it with
// the tabstop flag.
constexpr Kind Kinds[] = {
    {"defpushbutton", WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"pushbutton", WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP},
    {"checkbox", WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"radiobutton", WC_BUTTONW, BS_AUTORADIOBUTTON},
    {"groupbox", WC_BUTTONW, BS_GROUPBOX},
    {"ltext", WC_STATICW, SS_LEFT | WS_GROUP},
    {"ctext", WC_STATICW, SS_CENTER | WS_GROUP},
    {"rtext", WC_STATICW, SS_RIGHT | WS_GROUP},
    {"droplist", WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {"trackbar", TRACKBAR_CLASSW, WS_TABSTOP},
    {"tabcontrol", WC_TABCONTROLW, WS_TABSTOP},
};

// A named change to a style: the bits of `set` are switched on first, then those of `clear` are
// switched off.
struct Flag {
    std::string_view name;
    DWORD set;
    DWORD clear;
    const WCHAR* onlyClass = nullptr;  // the low style bits mean something else in other classes
};

constexpr Flag ControlFlags[] = {
    {"hidden", 0, WS_VISIBLE},
    {"disabled", WS_DISABLED, 0},
    {"group", WS_GROUP, 0},
    {"tabstop", WS_TABSTOP, 0},
    {"notabstop", 0, WS_TABSTOP},
    {"noprefix", SS_NOPREFIX, 0, WC_STATICW},
    {"vertical", TBS_VERT, 0, TRACKBAR_CLASSW},
    {"both", TBS_BOTH, 0, TRACKBAR_CLASSW},
    {"autoticks", TBS_AUTOTICKS, 0, TRACKBAR_CLASSW},
};

// These entries leave onlyClass null and must keep doing so, since dialog styles are applied with
// a null class name.
constexpr Flag DialogStyles[] = {
    {"modalframe", DS_MODALFRAME, 0}, {"center", DS_CENTER, 0},   {"caption", WS_CAPTION, 0},
    {"sysmenu", WS_SYSMENU, 0},       {"setfont", DS_SETFONT, 0},
};

// Splits a line into words; a quoted text is one word, kept with its quotes.
bool Words(std::string_view line, std::vector<std::string_view>* words, std::string* error) {
    words->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t start = i;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Steps over the escaped character, so \" does not end the text. A backslash at
                // the end of the line moves i past the end and is reported as a missing quote.
                if (line[i] == '\\') ++i;
            }
            if (i >= line.size()) {
                *error = "a text without its closing quote";
                return false;
            }
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        }
        // A view into the parsed text, not a copy, so it is valid only as long as that text.
        words->push_back(line.substr(start, i - start));
    }
    return true;
}

// Checking the first quote is enough, because Words refuses a quoted word that is not closed.
bool IsText(std::string_view word) { return word.size() >= 2 && word.front() == '"'; }

// Drops the outer quotes and resolves the escapes. Needs a word that passed IsText.
bool Unquote(std::string_view word, WString* out, std::string* error) {
    std::string utf8;
    for (std::size_t i = 1; i + 1 < word.size(); ++i) {
        char c = word[i];
        if (c == '\\') {
            // There is a character to read here: Words skipped escaped quotes, so a backslash
            // cannot stand right before the closing quote.
            char e = word[++i];
            if (e == 'n') {
                c = '\n';
            } else if (e == '"' || e == '\\') {
                c = e;
            } else {
                *error = "unknown escape in a text";
                return false;
            }
        }
        utf8.push_back(c);
    }
    *out = Utf8ToUtf16(utf8);
    // Converting back and comparing finds bytes that did not survive the way to UTF-16.
    if (Utf16ToUtf8(*out) != utf8) {
        *error = "a text is not valid UTF-8";
        return false;
    }
    return true;
}

// The whole word must be a decimal number that fits an int: "-5" passes, "+5" and "12a" do not.
// *out may be changed even on failure, as "12a" stores 12.
bool Number(std::string_view word, int* out) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
    return ec == std::errc() && end == word.data() + word.size();
}

// Four numbers from words[first..first+3]: x, y, width, height; sizes are not negative.
bool Rect(const std::vector<std::string_view>& words, std::size_t first, int* v,
          std::string* error) {
    if (words.size() < first + 4) {
        *error = "a position and a size are needed (x y width height)";
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        // Values are held to the signed 16-bit range; k of 2 and 3 are the width and height.
        if (!Number(words[first + k], &v[k]) || v[k] < -32768 || v[k] > 32767 ||
            (k >= 2 && v[k] < 0)) {
            // Built apart and moved in: assigning text into *error trips GCC 12's
            // -Wrestrict at -O3.
            std::string message(1, '\'');
            message += words[first + k];
            message += "' is not a position or size in dialog units";
            *error = std::move(message);
            return false;
        }
    }
    return true;
}

bool ApplyFlag(std::string_view word, const Flag* flags, std::size_t count, const WCHAR* className,
               DWORD* style) {
    for (std::size_t i = 0; i < count; ++i) {
        // Classes are compared by their text, not by pointer. A flag meant for another class does
        // not match, so "vertical" on a pushbutton ends up as an unknown flag.
        if (flags[i].name == word &&
            (!flags[i].onlyClass || WStringView(flags[i].onlyClass) == className)) {
            *style = (*style | flags[i].set) & ~flags[i].clear;
            return true;
        }
    }
    return false;
}

}  // namespace

bool ParseDialogTemplate(std::string_view text, DialogTemplate* out, std::string* error) {
    *out = DialogTemplate();
    out->style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    int lineNo = 0;
    bool headerSeen = false;
    std::string why;
    // Returns false so that callers can write `return fail(...)`; lineNo is captured by reference
    // and gives the line being read.
    auto fail = [&](const std::string& reason) {
        *error = "line " + std::to_string(lineNo) + ": " + reason;
        return false;
    };
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    // With <=, an empty text or one ending in a newline gets a last pass over an empty line, which
    // is skipped. After the last line pos is size + 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!Words(line, &words, &why)) return fail(why);
        if (words.empty() || words[0].starts_with("#")) continue;
        std::string_view head = words[0];

        if (!headerSeen) {
            if (head != "dialog")
                return fail("a template starts with 'dialog id x y width height'");
            int r[4];
            // Only Rect sets `why` here, so an empty `why` means that the word count or the id was
            // wrong.
            if (words.size() != 6 || !Number(words[1], &out->id) || !Rect(words, 2, r, &why)) {
                return fail(why.empty() ? "a template starts with 'dialog id x y width height'"
                                        : why);
            }
            out->x = r[0];
            out->y = r[1];
            out->cx = r[2];
            out->cy = r[3];
            headerSeen = true;
            continue;
        }
        if (head == "dialog") return fail("one template holds one dialog");
        if (head == "caption") {
            if (words.size() != 2 || !IsText(words[1]))
                return fail("caption takes one quoted text");
            if (!Unquote(words[1], &out->caption, &why)) return fail(why);
            continue;
        }
        if (head == "font") {
            if (words.size() != 3 || !Number(words[1], &out->pointSize) || out->pointSize < 1 ||
                out->pointSize > 72 || !IsText(words[2])) {
                return fail("font takes a point size from 1 to 72 and a quoted face name");
            }
            if (!Unquote(words[2], &out->faceName, &why)) return fail(why);
            if (out->faceName.empty()) return fail("the font's face name is empty");
            continue;
        }
        if (head == "style") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                if (!ApplyFlag(words[i], DialogStyles, std::size(DialogStyles), nullptr,
                               &out->style)) {
                    return fail("unknown dialog style '" + std::string(words[i]) + "'");
                }
            }
            continue;
        }

        const Kind* kind = nullptr;
        for (const Kind& k : Kinds) {
            if (k.name == head) kind = &k;
        }
        if (!kind) return fail("unknown line '" + std::string(head) + "'");
        ControlTemplate c;
        c.className = kind->className;
        c.style = WS_CHILD | WS_VISIBLE | kind->style;
        if (words.size() < 6)
            return fail("a control is 'kind id x y width height [\"text\"] [flags]'");
        // "-" leaves c.id at its default of -1, which cannot be written as a number because
        // negative ids are refused.
        if (words[1] != "-" && (!Number(words[1], &c.id) || c.id < 0 || c.id > 0xFFFF)) {
            return fail("a control id is a number from 0 to 65535, or '-'");
        }
        int r[4];
        if (!Rect(words, 2, r, &why)) return fail(why);
        c.x = r[0];
        c.y = r[1];
        c.cx = r[2];
        c.cy = r[3];
        // Words 0 to 5 were the kind, the id and the rectangle. In "trackbar 1021 25 12 29 82
        // vertical both", word 6 is not quoted, so the text stays empty and flags start there.
        std::size_t next = 6;
        if (next < words.size() && IsText(words[next])) {
            if (!Unquote(words[next], &c.text, &why)) return fail(why);
            ++next;
        }
        // Flags apply from left to right on top of the kind's style, so a later one wins: "tabstop
        // notabstop" ends without WS_TABSTOP.
        for (; next < words.size(); ++next) {
            if (!ApplyFlag(words[next], ControlFlags, std::size(ControlFlags), kind->className,
                           &c.style)) {
                return fail("'" + std::string(words[next]) + "' is not a flag of " +
                            std::string(head));
            }
        }
        out->controls.push_back(std::move(c));
    }
    if (!headerSeen) {
        *error = "the template is empty";
        return false;
    }
    return true;
}

}  // namespace platform::dialog
