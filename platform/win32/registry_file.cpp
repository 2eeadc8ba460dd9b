/*
 * Converts a tree of registry keys to .reg text and back, in memory, without opening any file
 * itself. ParseRegText reads line by line, keeps a current key that value lines are stored into,
 * and hands the part after the equals sign to ParseData. FormatRegText walks the tree with
 * AppendKey and picks for each value the most readable form that reads back to the same type and
 * bytes. Keys and values are indexed by their FoldName form, while the name field keeps the
 * spelling used for output. The two directions must stay in step: a form the writer emits has to
 * be one the parser accepts.
 */
#include "platform/win32/registry_file.h"

#include <cstdio>

namespace platform::registry {

namespace {

// Written as the first line and compared exactly on reading, so a change here makes existing files
// unreadable.
constexpr std::string_view Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view CurrentUserRoot = "HKEY_CURRENT_USER";
constexpr std::string_view ClassesRoot = "HKEY_CLASSES_ROOT";
// Column at which AppendHex breaks a line, tested only after a comma, so a line can run slightly
// past it.
constexpr std::size_t HexLineLimit = 78;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lossless only: invalid UTF-8 in the file is corruption, not something to paper over.
bool DecodeUtf8(std::string_view text, WString* out) {
    *out = Utf8ToUtf16(text);
    // The round trip detects bad input: bytes that did not convert exactly come back different
    // from the original.
    return Utf16ToUtf8(*out) == text;
}

// Reads a quoted, escaped text starting at text[*pos] == '"'; leaves *pos after the quote.
bool ReadQuoted(std::string_view text, std::size_t* pos, std::string* out, std::string* error) {
    // Only a backslash or a quote may be escaped, matching what AppendQuoted produces. On failure
    // *pos is left alone and *out holds the part read so far.
    out->clear();
    std::size_t i = *pos + 1;
    while (i < text.size()) {
        char c = text[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) {
                *error = "unknown escape in a quoted text";
                return false;
            }
            out->push_back(text[i + 1]);
            i += 2;
            continue;
        }
        out->push_back(c);
        ++i;
    }
    *error = "quoted text without its closing quote";
    return false;
}

// Reads pairs of hex digits separated by commas, with blanks allowed around them: "01, ff" gives
// the bytes 1 and 255. A trailing comma is an error, because another byte must follow each comma.
bool ParseHexList(std::string_view text, std::vector<BYTE>* out, std::string* error) {
    out->clear();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    // An empty list is valid and gives a value of zero bytes, which AppendHex writes as nothing
    // after the colon.
    if (i == text.size()) return true;
    for (;;) {
        skipBlanks();
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) {
            *error = "a byte of a hex list is not two hex digits";
            return false;
        }
        out->push_back(BYTE(HexDigit(text[i]) * 16 + HexDigit(text[i + 1])));
        i += 2;
        skipBlanks();
        if (i == text.size()) return true;
        if (text[i] != ',') {
            *error = "bytes of a hex list must be separated by commas";
            return false;
        }
        ++i;
    }
}

// The prefix of the text selects both the type and the decoding. The value's name is left for the
// caller to set.
bool ParseData(std::string_view text, Value* value, std::string* error) {
    if (!text.empty() && text[0] == '"') {
        std::size_t pos = 0;
        std::string utf8;
        if (!ReadQuoted(text, &pos, &utf8, error)) return false;
        // The closing quote must end the line, so even a comment after a string value is rejected.
        if (pos != text.size()) {
            *error = "text after a string value";
            return false;
        }
        WString wide;
        if (!DecodeUtf8(utf8, &wide)) {
            *error = "a string value is not valid UTF-8";
            return false;
        }
        value->type = 1;  // REG_SZ: UTF-16LE with its terminator
        value->data.clear();
        for (char16_t u : wide) {
            value->data.push_back(BYTE(u & 0xFF));
            value->data.push_back(BYTE(u >> 8));
        }
        // The text form does not show the terminator, so its two zero bytes are added here;
        // AsPlainText strips them again when writing.
        value->data.push_back(0);
        value->data.push_back(0);
        return true;
    }
    if (text.starts_with("dword:")) {
        std::string_view digits = text.substr(6);
        // Eight hex digits are 32 bits, so the limit keeps the sum below from overflowing. Shorter
        // forms are accepted: "dword:1f" is 1 * 16 + 15 = 31, stored as 1f 00 00 00.
        if (digits.empty() || digits.size() > 8) {
            *error = "a dword needs one to eight hex digits";
            return false;
        }
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) {
                *error = "a dword needs one to eight hex digits";
                return false;
            }
            v = v * 16 + DWORD(d);
        }
        value->type = 4;  // REG_DWORD, little-endian
        value->data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        return true;
    }
    if (text.starts_with("hex:")) {
        value->type = 3;  // REG_BINARY
        return ParseHexList(text.substr(4), &value->data, error);
    }
    if (text.starts_with("hex(")) {
        std::size_t close = text.find("):");
        // The type digits start at index 4, so a close of 4 means there are none and a close above
        // 12 means more than eight, which would not fit a DWORD.
        if (close == std::string_view::npos || close == 4 || close > 12) {
            *error = "a typed hex value needs hex(type):";
            return false;
        }
        DWORD type = 0;
        for (char c : text.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) {
                *error = "the type of a typed hex value is not hex";
                return false;
            }
            type = type * 16 + DWORD(d);
        }
        value->type = type;
        return ParseHexList(text.substr(close + 2), &value->data, error);
    }
    *error = "a value is not a string, dword, hex or hex(type) form";
    // The deletion form of .reg files, a lone minus sign after the equals sign, ends up here too
    // and is an error.
    return false;
}

void AppendQuoted(std::string& out, WStringView text) {
    out.push_back('"');
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// A REG_SZ value is written as text only when the text reads back to the same bytes: whole
// UTF-16 units, one terminator at the end, no other zero, no line break, no lone surrogate.
bool AsPlainText(const Value& v, WString* text) {
    // At least the two terminator bytes are needed. Data of exactly two zero bytes is the empty
    // string and is written as a pair of quotes.
    if (v.type != 1 || v.data.size() < 2 || v.data.size() % 2) return false;
    text->clear();
    // The bound leaves out the last unit, which is checked as the terminator afterwards. For 41 00
    // 00 00 the loop sees only 0x41, giving "A".
    for (std::size_t i = 0; i + 2 < v.data.size(); i += 2) {
        char16_t u = char16_t(v.data[i] | (v.data[i + 1] << 8));
        // The parser splits its input at line feeds before it looks at quotes, so a line break
        // inside a string could not be read back. Such values go out as hex(1) instead.
        if (u == 0 || u == u'\n' || u == u'\r') return false;
        text->push_back(u);
    }
    if (v.data[v.data.size() - 2] != 0 || v.data.back() != 0) return false;
    // A lone surrogate has no UTF-8 form and would come back changed, so the comparison sends it
    // to the hex form.
    return Utf8ToUtf16(Utf16ToUtf8(*text)) == *text;
}

void AppendHex(std::string& out, const std::vector<BYTE>& data) {
    // The name and prefix already on the line count towards its length. With no line feed in out,
    // rfind gives npos and adding 1 wraps to 0, the start of the text.
    std::size_t lineStart = out.rfind('\n') + 1;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        out += buf;
        if (i + 1 < data.size()) {
            out.push_back(',');
            // A break comes only when another byte follows, so the last line never ends in a
            // backslash. A full continuation line holds 26 bytes: 2 blanks plus 26 * 3 characters
            // is 80, while 25 bytes reach only 77.
            if (out.size() - lineStart >= HexLineLimit) {
                out += "\\\n  ";
                // The two indenting blanks belong to the new line, so its start lies two
                // characters back.
                lineStart = out.size() - 2;
            }
        }
    }
}

void AppendValue(std::string& out, const Value& v) {
    if (v.name.empty()) {
        out.push_back('@');
    } else {
        AppendQuoted(out, v.name);
    }
    out.push_back('=');
    WString text;
    if (AsPlainText(v, &text)) {
        AppendQuoted(out, text);
    } else if (v.type == 4 && v.data.size() == 4) {
        char buf[16];
        DWORD d = DWORD(v.data[0]) | DWORD(v.data[1]) << 8 | DWORD(v.data[2]) << 16 |
                  DWORD(v.data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
    } else {
        char buf[24];
        if (v.type == 3) {
            out += "hex:";
        } else {
            std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
            out += buf;
        }
        AppendHex(out, v.data);
    }
    out.push_back('\n');
}

// `path` is the key's path; it grows and shrinks back as the walk goes down and up, so the
// paths of a deep tree are never all held at once.
void AppendKey(std::string& out, const Key& key, std::string& path, bool writeEmpty) {
    // The root is passed false and gets a section only if it holds values. Subkeys are passed
    // true, since an empty key would otherwise vanish on the next read.
    if (writeEmpty || !key.values.empty()) {
        out += "\n[" + path + "]\n";
        // The default value is stored under the empty name; it is written first and skipped in the
        // loop below.
        auto def = key.values.find(WString());
        if (def != key.values.end()) AppendValue(out, def->second);
        for (const auto& [folded, v] : key.values) {
            if (!folded.empty()) AppendValue(out, v);
        }
    }
    for (const auto& [folded, sub] : key.keys) {
        std::size_t length = path.size();
        path += '\\';
        path += Utf16ToUtf8(sub->name);
        AppendKey(out, *sub, path, true);
        path.resize(length);
    }
}

}  // namespace

// Folds ASCII letters only, so "Path" and "PATH" are the same name, but names differing in the
// case of an accented letter stay distinct.
WString FoldName(WStringView name) {
    WString folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    }
    return folded;
}

// Looks among direct children only, not along a path. The returned pointer is not owned by the
// caller.
Key* Key::Find(WStringView name) const {
    auto it = keys.find(FoldName(name));
    return it == keys.end() ? nullptr : it->second.get();
}

Key* Key::FindOrAdd(WStringView name, bool* created) {
    // One lookup both finds and inserts; a new entry starts as a null pointer and is filled just
    // below. An existing key keeps the spelling it was first created with.
    auto [it, added] = keys.try_emplace(FoldName(name));
    if (added) {
        it->second = std::make_unique<Key>();
        it->second->name = WString(name);
    }
    if (created) *created = added;
    return it->second.get();
}

// An empty path succeeds with no parts, meaning the key itself. "A\B\" gives A and B, while "\A"
// and "A\\B" fail; on failure parts may already hold the leading names.
bool SplitKeyPath(WStringView path, std::vector<WString>* parts) {
    parts->clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find(u'\\', start);
        if (end == WStringView::npos) end = path.size();
        if (end == start) return false;
        parts->emplace_back(path.substr(start, end - start));
        // True both when the last name reached the end of the path and when a single trailing
        // backslash follows it.
        if (end + 1 >= path.size()) return true;
        start = end + 1;
    }
}

// Adds to whatever root already holds. On failure, the keys and values from lines before the bad
// one remain in it, and *error names the last line read.
bool ParseRegText(std::string_view text, Key& root, std::string* error) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t pos = 0;
    int lineNo = 0;
    bool headerSeen = false;
    Key* current = nullptr;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    auto nextLine = [&](std::string_view* line) {
        if (pos >= text.size()) return false;
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        *line = text.substr(pos, end - pos);
        // Trimming here handles CRLF endings and lets later checks rely on the last character,
        // such as the closing bracket or a continuation backslash.
        while (!line->empty() &&
               (line->back() == '\r' || line->back() == ' ' || line->back() == '\t')) {
            line->remove_suffix(1);
        }
        pos = end + 1;
        ++lineNo;
        return true;
    };

    std::string_view line;
    while (nextLine(&line)) {
        std::size_t lead = line.find_first_not_of(" \t");
        if (lead == std::string_view::npos) continue;
        line.remove_prefix(lead);
        if (!headerSeen) {
            // Only blank lines may come before the header; even a comment there is an error.
            if (line != Header) return fail("the file does not start with the registry header");
            headerSeen = true;
            continue;
        }
        if (line[0] == ';') continue;
        if (line[0] == '[') {
            // This also rejects a lone "[", so the size minus 2 below cannot wrap around.
            if (line.back() != ']') return fail("a key line must end with ']'");
            WString path;
            if (!DecodeUtf8(line.substr(1, line.size() - 2), &path))
                return fail("a key path is not valid UTF-8");
            std::vector<WString> parts;
            if (!SplitKeyPath(path, &parts) || parts.empty())
                return fail("a key path has an empty name");
            std::string rootName = Utf16ToUtf8(parts[0]);
            current = &root;
            // The root name is not counted, and the 2 accounts for the ClassesPath keys that are
            // walked first. A single key under HKEY_CLASSES_ROOT thus has depth 2 - 1 + 2 = 3. The
            // check comes before any key is added.
            std::size_t depth = parts.size() - 1 + (rootName == ClassesRoot ? 2 : 0);
            if (depth > MaxKeyDepth) return fail("a key path is deeper than the registry allows");
            if (rootName == ClassesRoot) {
                std::vector<WString> classes;
                // Classes are kept inside the current-user tree, so a section read under
                // HKEY_CLASSES_ROOT is written back under HKEY_CURRENT_USER.
                SplitKeyPath(ClassesPath, &classes);
                for (const WString& p : classes) current = current->FindOrAdd(p);
            } else if (rootName != CurrentUserRoot) {
                return fail("a key path must start with HKEY_CURRENT_USER or HKEY_CLASSES_ROOT");
            }
            // Missing parents are created on the way, and a section that appears twice continues
            // the same key.
            for (std::size_t i = 1; i < parts.size(); ++i) current = current->FindOrAdd(parts[i]);
            continue;
        }
        if (!current) return fail("a value before the first key");

        Value value;
        std::size_t at = 0;
        if (line[0] == '@') {
            // The name stays empty, which is the index of the default value.
            at = 1;
        } else if (line[0] == '"') {
            std::string utf8;
            std::string why;
            if (!ReadQuoted(line, &at, &utf8, &why)) return fail(why);
            if (!DecodeUtf8(utf8, &value.name)) return fail("a value name is not valid UTF-8");
            // Accepting it would silently overwrite the default value, which has the same empty
            // index.
            if (value.name.empty())
                return fail("an empty value name (the default value is written @)");
        } else {
            return fail("a line that is neither a key, a value nor a comment");
        }
        if (at >= line.size() || line[at] != '=')
            return fail("a value name must be followed by '='");
        std::string data(line.substr(at + 1));
        // Hex lists may continue over several lines, each but the last ending in a backslash.
        if (data.starts_with("hex")) {
            // The pieces are joined without their backslashes and indentation, so ParseData sees
            // one long list. Lines taken here are not checked for comments, and a blank one ends
            // the list after a comma, which ParseHexList rejects.
            while (!data.empty() && data.back() == '\\') {
                data.pop_back();
                std::string_view more;
                if (!nextLine(&more)) return fail("a continued hex list ends with the file");
                std::size_t s = more.find_first_not_of(" \t");
                data += s == std::string_view::npos ? std::string_view() : more.substr(s);
            }
        }
        std::string why;
        if (!ParseData(data, &value, &why)) return fail(why);
        WString folded = FoldName(value.name);
        // When a name is repeated within a key, in any ASCII case, the last line wins and its
        // spelling is kept.
        current->values[folded] = std::move(value);
    }
    if (!headerSeen) return fail("the file does not start with the registry header");
    return true;
}

std::string FormatRegText(const Key& root) {
    std::string out(Header);
    out.push_back('\n');
    // The walk extends this string in place, starting from the only root name that is ever
    // written.
    std::string path(CurrentUserRoot);
    AppendKey(out, root, path, false);
    return out;
}

}  // namespace platform::registry
