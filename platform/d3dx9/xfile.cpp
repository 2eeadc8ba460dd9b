// The .X reader: a lexer per form (text and binary) turns the bytes into one token stream,
// and one parser reads the data objects a mesh needs from it and skips the rest by their
// braces. Every count is checked against the bytes left before anything is allocated,
// nesting is bounded, and each token consumes input, so hostile files end in an error.
#include "platform/d3dx9/xfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>

#include <zlib.h>

namespace platform::d3dx9 {
namespace {

// The vocabulary both lexers share. Other stands for tokens the parser has no use for, such as
// brackets; they pass only inside a body that SkipBody steps over, and ReadChildren rejects them
// as unexpected data.
enum class Tok {
    End,
    Error,
    Name,
    String,
    Int,
    Float,
    Guid,
    OBrace,
    CBrace,
    Separator,
    Other,
    Template
};

// A default token is End, so a lexer that has run out of bytes simply returns a fresh one.
struct Token {
    Tok kind = Tok::End;
    std::string text;   // names and strings
    // A double holds each 32-bit unsigned value exactly, so indices and counts survive the trip
    // through this field.
    double number = 0;  // Int and Float
    // Kept apart from the value because "-0" compares equal to zero; ReadDword refuses it by this
    // flag.
    bool negative = false;
};

// Binary token ids of the file format.
namespace bin {
// OParen to DotToken and FirstType to LastType serve as inclusive ranges in BinaryLexer::Next; the
// ids between the ends need no names of their own.
constexpr std::uint16_t Name = 1, String = 2, Integer = 3, Guid = 5, IntegerList = 6, FloatList = 7,
                        OBrace = 10, CBrace = 11, OParen = 12, DotToken = 18, Comma = 19,
                        Semicolon = 20, Template = 31, FirstType = 40, LastType = 53;
}

// Borrows the bytes, so the buffer must outlive the lexer. The rule for both forms is that pos
// stays at or below size; Remaining would wrap to a huge number otherwise and defeat the count
// checks built on it.
class Lexer {
public:
    Lexer(const BYTE* data, std::size_t size) : data(data), size(size) {}
    virtual ~Lexer() = default;
    virtual Token Next() = 0;
    // Where the last token began, for messages.
    virtual std::string Where() const = 0;
    std::size_t Remaining() const { return size - pos; }
    const std::string& Message() const { return message; }

protected:
    // Only stores the reason. The parser adds the position from Where when it first sees the Error
    // token.
    Token Fail(std::string text) {
        message = std::move(text);
        Token t;
        t.kind = Tok::Error;
        return t;
    }

    const BYTE* data;
    std::size_t size;
    std::size_t pos = 0;
    std::string message;
};

class TextLexer final : public Lexer {
public:
    using Lexer::Lexer;

    Token Next() override {
        SkipBlanks();
        // Set after the blanks and before the token, so a string that runs over several lines is
        // reported at the line where it opens.
        tokenLine = line;
        Token t;
        if (pos >= size) return t;
        char c = char(data[pos]);
        switch (c) {
            case '{':
                ++pos;
                t.kind = Tok::OBrace;
                return t;
            case '}':
                ++pos;
                t.kind = Tok::CBrace;
                return t;
            case ',':
            case ';':
                ++pos;
                t.kind = Tok::Separator;
                return t;
            case '[':
            case ']':
            case '(':
            case ')':
                // Brackets come up in template declarations, where SkipBody drops them.
                ++pos;
                t.kind = Tok::Other;
                return t;
            case '"':
                return ReadString();
            case '<':
                return ReadGuid();
            default:
                break;
        }
        // Past this test the scan below takes at least one character, so word[0] exists and the
        // lexer moves forward.
        if (!IsWordChar(c)) return Fail("unexpected character");
        std::size_t start = pos;
        while (pos < size && IsWordChar(char(data[pos]))) ++pos;
        std::string_view word(reinterpret_cast<const char*>(data) + start, pos - start);
        // A word that starts like a number but does not parse to its end falls through and becomes
        // a name: "12" is an Int, "3dface" a Name.
        if (IsNumberStart(word[0]) && ParseNumber(word, &t)) return t;
        // This keyword is matched in lower case only, unlike type names, which go through
        // SameName.
        t.kind = word == "template" ? Tok::Template : Tok::Name;
        t.text.assign(word);
        return t;
    }

    std::string Where() const override { return "line " + std::to_string(tokenLine); }

private:
    // Bytes above ASCII belong to names too: exporters write names in local code pages.
    static bool IsWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '+' || c == '.' || (BYTE(c) & 0x80);
    }
    static bool IsNumberStart(char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    void SkipBlanks() {
        while (pos < size) {
            // Held as an unsigned BYTE so that bytes from 0x80 up do not compare below the space
            // and vanish as blanks. Zero bytes and control characters do count as blanks.
            BYTE c = data[pos];
            if (c == '\n') {
                ++line;
                ++pos;
            } else if (c <= ' ') {
                ++pos;
            } else if (c == '#' || (c == '/' && pos + 1 < size && data[pos + 1] == '/')) {
                while (pos < size && data[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
    }

    static bool ParseNumber(std::string_view word, Token* t) {
        std::string_view digits = word;
        // std::from_chars takes a leading minus but not a plus, so the plus is cut off first. A
        // lone "+" leaves nothing and is not a number.
        if (digits[0] == '+') digits.remove_prefix(1);
        if (digits.empty()) return false;
        double value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole word must be used up and the value must fit a double; "1e999" fails here and
        // comes out as a Name, which the parser then refuses where it wants a number.
        if (ec != std::errc() || end != digits.data() + digits.size()) return false;
        // Spelling decides the kind, not the value: "12" is Int while "12.0" and "2e3" are Float,
        // so neither of the latter can serve as a count or an index.
        bool integral = digits.find_first_of(".eE") == std::string_view::npos;
        t->kind = integral ? Tok::Int : Tok::Float;
        t->number = value;
        t->negative = digits[0] == '-';
        return true;
    }

    Token ReadString() {
        // There are no escapes: a backslash is kept as it stands, and the next quote ends the
        // string. The quotes are not part of the text.
        std::size_t start = ++pos;
        while (pos < size && data[pos] != '"') {
            if (data[pos] == '\n') ++line;
            ++pos;
        }
        if (pos >= size) return Fail("unterminated string");
        Token t;
        t.kind = Tok::String;
        t.text.assign(reinterpret_cast<const char*>(data) + start, pos - start);
        ++pos;
        return t;
    }

    Token ReadGuid() {
        // The length limit keeps a stray '<' from scanning the rest of the file. The characters
        // between the brackets are neither checked nor kept, as the parser only steps over GUIDs.
        std::size_t start = ++pos;
        while (pos < size && data[pos] != '>' && pos - start <= 40) ++pos;
        if (pos >= size || data[pos] != '>') return Fail("malformed GUID");
        ++pos;
        Token t;
        t.kind = Tok::Guid;
        return t;
    }

    int line = 1;
    int tokenLine = 1;
};

// Number lists are unrolled: Next hands out one Int or Float token per element, so the parser sees
// the same stream as from text. The base is added to offsets in messages only.
class BinaryLexer final : public Lexer {
public:
    BinaryLexer(const BYTE* data, std::size_t size, std::size_t base, int floatBytes)
        : Lexer(data, size), base(base), floatBytes(floatBytes) {}

    Token Next() override {
        tokenStart = pos;
        Token t;
        // Inside a list the elements carry no id of their own. Their bytes were checked as a whole
        // when the list was opened, so the reads here need no test.
        if (listLeft > 0) {
            --listLeft;
            if (listIsFloat) {
                t.kind = Tok::Float;
                t.number = floatBytes == 4 ? double(ReadFloat32()) : ReadFloat64();
                t.negative = t.number < 0;
            } else {
                t.kind = Tok::Int;
                // Binary integers are unsigned, so negative stays false and 0xFFFFFFFF arrives as
                // 4294967295.
                t.number = double(ReadU32());
            }
            return t;
        }
        if (pos >= size) return t;
        if (Remaining() < 2) return Fail("truncated token");
        std::uint16_t id = ReadU16();
        switch (id) {
            case bin::Name:
            case bin::String: {
                if (Remaining() < 4) return Fail("truncated name");
                std::uint32_t n = ReadU32();
                // Tested before the text is copied, so a made-up length cannot cause a large
                // allocation or a read past the end.
                if (n > Remaining()) return Fail("name longer than the file");
                t.kind = id == bin::Name ? Tok::Name : Tok::String;
                t.text.assign(reinterpret_cast<const char*>(data) + pos, n);
                pos += n;
                if (id == bin::String) SkipStringTerminator();
                return t;
            }
            case bin::Integer:
                if (Remaining() < 4) return Fail("truncated integer");
                t.kind = Tok::Int;
                t.number = double(ReadU32());
                return t;
            case bin::Guid:
                if (Remaining() < 16) return Fail("truncated GUID");
                pos += 16;
                t.kind = Tok::Guid;
                return t;
            case bin::IntegerList:
            case bin::FloatList: {
                if (Remaining() < 4) return Fail("truncated list");
                std::uint32_t n = ReadU32();
                std::size_t element = id == bin::IntegerList ? 4 : std::size_t(floatBytes);
                // Dividing avoids the overflow that n times element could give. With 100 bytes
                // left and 8-byte floats, at most 12 elements are accepted.
                if (n > Remaining() / element) return Fail("list longer than the file");
                listLeft = n;
                listIsFloat = id == bin::FloatList;
                return Next();
            }
            case bin::OBrace:
                t.kind = Tok::OBrace;
                return t;
            case bin::CBrace:
                t.kind = Tok::CBrace;
                return t;
            case bin::Comma:
            case bin::Semicolon:
                t.kind = Tok::Separator;
                return t;
            case bin::Template:
                t.kind = Tok::Template;
                return t;
            default:
                // Known ids that carry no payload here; they are passed on as Other so that
                // template bodies can be skipped. An id outside the known set ends the parse,
                // since the length of its data cannot be told.
                if ((id >= bin::OParen && id <= bin::DotToken) ||
                    (id >= bin::FirstType && id <= bin::LastType)) {
                    t.kind = Tok::Other;
                    return t;
                }
                return Fail("unknown token " + std::to_string(id));
        }
    }

    std::string Where() const override { return "offset " + std::to_string(base + tokenStart); }

private:
    // The Read functions do not check bounds; the caller must have made sure the bytes are there.
    // Values are put together byte by byte in little-endian order, which needs no alignment.
    std::uint16_t ReadU16() {
        std::uint16_t v = std::uint16_t(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    std::uint32_t ReadU32() {
        // Widened before shifting: a byte of 0x80 or more shifted left by 24 as a plain int would
        // not fit its positive range.
        std::uint32_t v = std::uint32_t(data[pos]) | (std::uint32_t(data[pos + 1]) << 8) |
                          (std::uint32_t(data[pos + 2]) << 16) |
                          (std::uint32_t(data[pos + 3]) << 24);
        pos += 4;
        return v;
    }
    float ReadFloat32() {
        std::uint32_t bits = ReadU32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double ReadFloat64() {
        // Two statements fix the order of the reads. In a single expression the compiler could
        // take the high half first.
        std::uint64_t lo = ReadU32();
        std::uint64_t hi = ReadU32();
        std::uint64_t bits = lo | (hi << 32);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A string ends with a comma or semicolon token, written by some as a WORD and by
    // others as a DWORD; both are taken, and a missing one is tolerated.
    void SkipStringTerminator() {
        if (Remaining() < 2) return;
        // Looked at without moving pos, so that any other token is left for Next.
        std::uint16_t id = std::uint16_t(data[pos] | (data[pos + 1] << 8));
        if (id != bin::Comma && id != bin::Semicolon) return;
        pos += 2;
        // The upper half of a DWORD terminator is two zero bytes. Zero is not a token id that Next
        // accepts, so this cannot swallow the start of a valid token.
        if (Remaining() >= 2 && data[pos] == 0 && data[pos + 1] == 0) pos += 2;
    }

    std::size_t base;
    int floatBytes;
    std::size_t tokenStart = 0;
    std::uint32_t listLeft = 0;
    bool listIsFloat = false;
};

// Folds ASCII letters only, independent of the locale, so "TextureFileName" matches
// "TextureFilename". Instance names are compared exactly instead, through the map of named
// materials.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Stands in for meshes that bring no usable material list, so that their triangles still have an
// attribute to point at.
XFileMaterial WhiteMaterial() {
    XFileMaterial m;
    m.material.Diffuse = {1, 1, 1, 1};
    return m;
}

// One Mesh data object as the file holds it: polygons over position indices.
struct RawMesh {
    std::vector<D3DXVECTOR3> positions;
    // A triangle and a quad give {0, 3, 7}; polygon f covers corners from entry f up to, not
    // including, entry f + 1. Even with no polygons the end entry is there, so size() - 1 is the
    // polygon count.
    std::vector<DWORD> polygonStarts;  // into corners, one per polygon, plus the end
    std::vector<DWORD> corners;
    std::vector<D3DXVECTOR3> normals;
    std::vector<DWORD> normalCorners;  // parallel to corners when the mesh has normals
    bool hasNormals = false;
    // One per position once hasTexCoords is set, whatever the length of the list in the file.
    std::vector<std::array<float, 2>> texCoords;
    bool hasTexCoords = false;
    std::vector<D3DCOLOR> colors;  // one per position when hasColors
    bool hasColors = false;
    std::vector<DWORD> polygonMaterials;  // one per polygon when there is a material list
    std::vector<XFileMaterial> materials;
};

// Recursive descent with one token of lookahead. Functions return false on failure, and the first
// error recorded is the one reported. Finished meshes are appended to out as they are met, so
// after a failure out may hold part of a file. The lexer and out must outlive the parser.
class Parser {
public:
    Parser(Lexer& lexer, XFileMesh& out) : lexer(lexer), out(out) {}

    // Top-level loop: separators are dropped, template declarations skipped, and any other item
    // must start with a type name.
    bool ReadFile() {
        for (;;) {
            Token& t = Peek();
            if (t.kind == Tok::Error) return false;
            if (t.kind == Tok::End) break;
            if (t.kind == Tok::Separator) {
                Take();
                continue;
            }
            if (t.kind == Tok::Template) {
                Take();
                if (!SkipTemplate()) return false;
                continue;
            }
            if (t.kind != Tok::Name) return Fail("expected a data object");
            if (!ReadObject(0)) return false;
        }
        // Meshes without faces are accepted one by one in AddMesh, but a file that yields no
        // triangle at all is an error.
        if (out.triangles.empty()) return Fail("no mesh with faces in the file");
        // AddMesh pads these arrays for meshes that lack the data, which keeps them parallel to
        // positions while frames are still being applied. Only here is it known that no mesh had
        // any, so they can be dropped.
        if (!anyNormals) out.normals.clear();
        if (!anyTexCoords) out.texCoords.clear();
        if (!anyColors) out.colors.clear();
        return true;
    }

    const std::string& Error() const { return error; }

private:
    // The reference points into the parser's single slot: use what it holds before calling Take. A
    // lexer error is recorded here, at the moment the token is read, while Where still names it.
    Token& Peek() {
        if (!havePeek) {
            peeked = lexer.Next();
            havePeek = true;
            if (peeked.kind == Tok::Error && error.empty())
                error = lexer.Where() + ": " + lexer.Message();
        }
        return peeked;
    }
    // Moves the token out of the slot, so its text is gone from any reference obtained from Peek.
    Token Take() {
        Peek();
        havePeek = false;
        return std::move(peeked);
    }
    bool Fail(const std::string& text) {
        // The first message wins. When a caller answers an Error token with "expected '{'", the
        // lexer's more exact message stays.
        if (error.empty()) error = lexer.Where() + ": " + text;
        return false;
    }
    void SkipSeparators() {
        while (Peek().kind == Tok::Separator) Take();
    }

    // Commas and semicolons are skipped in any number before a value, so "1;2;;" and "1,2" read
    // alike.
    bool ReadDword(DWORD* value) {
        SkipSeparators();
        Token& t = Peek();
        if (t.kind == Tok::Error) return false;
        // Floats are refused even when whole, as in "3.0"; ReadFloat is the lenient one and takes
        // both kinds.
        if (t.kind != Tok::Int || t.negative || t.number > 4294967295.0)
            return Fail("expected an unsigned integer");
        *value = DWORD(t.number);
        Take();
        return true;
    }
    bool ReadFloat(float* value) {
        SkipSeparators();
        Token& t = Peek();
        if (t.kind == Tok::Error) return false;
        if (t.kind != Tok::Int && t.kind != Tok::Float) return Fail("expected a number");
        *value = float(t.number);
        // Catches infinities and NaNs stored in binary files, and doubles too large for a float,
        // such as 1e39, which turn into infinity in the conversion.
        if (!std::isfinite(*value)) return Fail("number out of range");
        Take();
        return true;
    }
    bool ReadFloats(float* values, int n) {
        for (int i = 0; i < n; ++i)
            if (!ReadFloat(&values[i])) return false;
        return true;
    }
    bool ReadVector(D3DXVECTOR3* v) {
        float f[3];
        if (!ReadFloats(f, 3)) return false;
        *v = D3DXVECTOR3(f[0], f[1], f[2]);
        return true;
    }
    // A count of elements of at least `numbers` values each must fit in the bytes left.
    bool ReadCount(DWORD* count, std::size_t numbers) {
        // A value takes at least one byte in text and four in binary, so this is a loose but
        // sufficient bound on what callers allocate. With 90 bytes left and three numbers per
        // element, a count above 30 fails. The bytes are counted from just after the count itself,
        // because ReadDword leaves no token peeked.
        if (!ReadDword(count)) return false;
        if (std::size_t(*count) > lexer.Remaining() / numbers)
            return Fail("count larger than the file");
        return true;
    }

    // After the name of an object: its optional instance name, the brace and its GUID.
    bool OpenObject(std::string* instanceName) {
        // Without an instance name the caller's string is left as it was, which is how an empty
        // name comes to mean an unnamed object.
        if (Peek().kind == Tok::Name) *instanceName = Take().text;
        if (Peek().kind != Tok::OBrace) return Fail("expected '{'");
        Take();
        if (Peek().kind == Tok::Guid) Take();
        return true;
    }

    // Skips the rest of an object whose opening brace has been read.
    bool SkipBody(int depth) {
        // Counts braces instead of recursing. Braces inside quotes do no harm, since the lexer
        // delivers a string as one token.
        int open = 1;
        while (open > 0) {
            Token t = Take();
            switch (t.kind) {
                case Tok::Error:
                    return false;
                case Tok::End:
                    return Fail("unexpected end of file");
                case Tok::OBrace:
                    // The depth of the body itself plus the braces open inside it, so skipped
                    // objects come under the same nesting limit as those that are read.
                    if (depth + ++open > xfile::MaxDepth) return Fail("objects nested too deeply");
                    break;
                case Tok::CBrace:
                    --open;
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    // Declarations are stepped over because the layouts of the objects read here are built into
    // the Read functions.
    bool SkipTemplate() {
        if (Peek().kind != Tok::Name) return Fail("expected a template name");
        Take();
        if (Peek().kind != Tok::OBrace) return Fail("expected '{'");
        Take();
        return SkipBody(0);
    }

    // Reads the members and children of an object until its closing brace; `child` is
    // called for each nested object (its type name taken), references are skipped.
    template <class Child>
    bool ReadChildren(int depth, Child child) {
        return ReadChildren(depth, child, [&] { return SkipBody(depth + 1); });
    }
    // The same with `reference` called for each reference (its opening brace taken).
    template <class Child, class Reference>
    bool ReadChildren(int depth, Child child, Reference reference) {
        // The caller must have read the object's own members first: a number or string still
        // waiting here is reported as unexpected data. On success the closing brace has been
        // taken.
        for (;;) {
            SkipSeparators();
            Token& t = Peek();
            if (t.kind == Tok::Error) return false;
            if (t.kind == Tok::End) return Fail("unexpected end of file");
            if (t.kind == Tok::CBrace) {
                Take();
                return true;
            }
            if (t.kind == Tok::OBrace) {
                Take();
                if (!reference()) return false;
                continue;
            }
            if (t.kind != Tok::Name) return Fail("unexpected data");
            // Nested reads recurse through this loop, so the test here is what bounds the use of
            // the stack.
            if (depth + 1 >= xfile::MaxDepth) return Fail("objects nested too deeply");
            // Copied out before child runs, because child reads on and overwrites the slot that t
            // refers to.
            std::string type = Take().text;
            if (!child(type)) return false;
        }
    }

    // The rest of an object whose nested objects are read as they would be anywhere.
    bool ReadAnyChildren(int depth) {
        // Lets a mesh, frame or material count wherever it sits inside an object the parser knows.
        return ReadChildren(depth,
                            [&](const std::string& t) { return ReadNamedObject(t, depth + 1); });
    }

    // An object whose type name is next in the stream, at the given nesting depth.
    bool ReadObject(int depth) {
        // The caller must have seen a Name with Peek; the token's kind is not tested again.
        std::string type = Take().text;
        return ReadNamedObject(type, depth);
    }

    // Picks the reader by type name once the object is open. The instance name matters for
    // materials only.
    bool ReadNamedObject(const std::string& type, int depth) {
        std::string name;
        if (!OpenObject(&name)) return false;
        if (SameName(type, "Mesh")) return ReadMesh(depth);
        if (SameName(type, "Frame")) return ReadFrame(depth);
        if (SameName(type, "Material")) {
            XFileMaterial m;
            if (!ReadMaterial(depth, &m)) return false;
            // A repeated name replaces the earlier material. Lists that already referred to the
            // old one hold copies and do not change.
            if (!name.empty()) namedMaterials[name] = std::move(m);
            return true;
        }
        // An unknown object is skipped whole, so a mesh nested inside one is not read.
        return SkipBody(depth + 1);
    }

    bool ReadFrame(int depth) {
        // Vertices are only ever appended, so those from this index on belong to this frame once
        // its children are read.
        std::size_t firstVertex = out.positions.size();
        D3DXMATRIX local;
        D3DXMatrixIdentity(&local);
        // The matrix is applied after the closing brace, so it may stand before or after the
        // meshes it moves. If there are several, the last one counts, and with none the identity
        // remains.
        bool ok = ReadChildren(depth, [&](const std::string& type) {
            if (!SameName(type, "FrameTransformMatrix")) return ReadNamedObject(type, depth + 1);
            std::string name;
            if (!OpenObject(&name)) return false;
            // Read row by row; with D3DX row vectors the translation sits in the last row.
            if (!ReadFloats(&local.m[0][0], 16)) return false;
            return ReadAnyChildren(depth + 1);
        });
        if (!ok) return false;
        // Everything the frame holds, its child frames' meshes included, moves with it.
        D3DXMATRIX normalMatrix, inverse;
        // Normals need the transposed inverse to stay perpendicular under uneven scaling. A matrix
        // without an inverse, such as one that flattens an axis, leaves the normals as they were.
        bool invertible = D3DXMatrixInverse(&inverse, nullptr, &local) != nullptr;
        if (invertible) D3DXMatrixTranspose(&normalMatrix, &inverse);
        for (std::size_t i = firstVertex; i < out.positions.size(); ++i) {
            // Child frames have already applied their own matrices by now. A vertex at the origin
            // in a child that shifts x by 1, under a parent that scales by 2, goes to 1 and then
            // to 2.
            D3DXVec3TransformCoord(&out.positions[i], &out.positions[i], &local);
            // The coordinate transform divides by w, so finite input can still give an infinite or
            // undefined result here.
            if (!std::isfinite(out.positions[i].x) || !std::isfinite(out.positions[i].y) ||
                !std::isfinite(out.positions[i].z))
                return Fail("frame transform gives a position out of range");
            if (invertible) {
                // Indexing by the position's index works because AddMesh pushes a normal for each
                // vertex, even when the mesh has none.
                D3DXVec3TransformNormal(&out.normals[i], &out.normals[i], &normalMatrix);
                D3DXVec3Normalize(&out.normals[i], &out.normals[i]);
            }
        }
        return true;
    }

    bool ReadMaterial(int depth, XFileMaterial* m) {
        // Four values of diffuse colour, the power, then three each of specular and emissive. The
        // file gives no alpha for the last two, so 1 is filled in.
        float f[11];
        if (!ReadFloats(f, 11)) return false;
        m->material.Diffuse = {f[0], f[1], f[2], f[3]};
        m->material.Power = f[4];
        m->material.Specular = {f[5], f[6], f[7], 1};
        m->material.Emissive = {f[8], f[9], f[10], 1};
        return ReadChildren(depth, [&](const std::string& type) {
            if (!SameName(type, "TextureFilename")) return ReadNamedObject(type, depth + 1);
            std::string name;
            if (!OpenObject(&name)) return false;
            SkipSeparators();
            if (Peek().kind != Tok::String) return Fail("expected a file name");
            // Kept exactly as written in the file, including any folder part; a second texture
            // entry replaces the first.
            m->textureFilename = Take().text;
            if (m->textureFilename.size() > xfile::MaxFileName)
                return Fail("texture file name too long");
            return ReadAnyChildren(depth + 1);
        });
    }

    // Polygons: a count, then per polygon its corner count and corners below `limit`.
    bool ReadPolygons(DWORD count, DWORD limit, std::vector<DWORD>* starts,
                      std::vector<DWORD>* corners) {
        // The count must come from ReadCount, which ties this reservation to the size of the file.
        starts->reserve(std::size_t(count) + 1);
        for (DWORD f = 0; f < count; ++f) {
            DWORD n = 0;
            if (!ReadCount(&n, 1)) return false;
            // AddMesh subtracts 2 from the corner count, so this minimum must hold for polygons
            // that get there.
            if (n < 3) return Fail("a face needs three corners");
            starts->push_back(DWORD(corners->size()));
            for (DWORD i = 0; i < n; ++i) {
                DWORD v = 0;
                if (!ReadDword(&v)) return false;
                // With no vertices the limit is 0 and any index fails.
                if (v >= limit) return Fail("face index out of range");
                corners->push_back(v);
            }
        }
        // The closing entry gives the last polygon its end. Polygons of 3 and 4 corners leave 0, 3
        // and 7 when corners was empty at the start.
        starts->push_back(DWORD(corners->size()));
        return true;
    }

    bool ReadMesh(int depth) {
        // Collected locally and added to the output only after the whole object has been read.
        // Positions and polygons come first because the child readers check their own sizes
        // against them.
        RawMesh mesh;
        DWORD count;
        if (!ReadCount(&count, 3)) return false;
        mesh.positions.resize(count);
        for (D3DXVECTOR3& p : mesh.positions)
            if (!ReadVector(&p)) return false;
        // A polygon takes at least four numbers: its corner count and three corners.
        if (!ReadCount(&count, 4)) return false;
        if (!ReadPolygons(count, DWORD(mesh.positions.size()), &mesh.polygonStarts, &mesh.corners))
            return false;
        bool ok = ReadChildren(depth, [&](const std::string& type) {
            if (SameName(type, "MeshNormals")) return ReadNormals(depth + 1, &mesh);
            if (SameName(type, "MeshTextureCoords")) return ReadTexCoords(depth + 1, &mesh);
            if (SameName(type, "MeshMaterialList")) return ReadMaterialList(depth + 1, &mesh);
            if (SameName(type, "MeshVertexColors")) return ReadVertexColors(depth + 1, &mesh);
            return ReadNamedObject(type, depth + 1);
        });
        return ok && AddMesh(mesh);
    }

    bool ReadNormals(int depth, RawMesh* mesh) {
        std::string name;
        if (!OpenObject(&name)) return false;
        DWORD count;
        if (!ReadCount(&count, 3)) return false;
        mesh->normals.resize(count);
        for (D3DXVECTOR3& n : mesh->normals)
            if (!ReadVector(&n)) return false;
        if (!ReadCount(&count, 4)) return false;
        // Cheap test before the list is read; the full comparison of the corner counts follows
        // below.
        if (count != mesh->polygonStarts.size() - 1)
            return Fail("normal faces do not match the faces");
        std::vector<DWORD> starts;
        if (!ReadPolygons(count, DWORD(mesh->normals.size()), &starts, &mesh->normalCorners))
            return false;
        // Equal totals are not enough: a triangle and a quad give {0, 3, 7}, a quad and a triangle
        // {0, 4, 7}. AddMesh uses one corner index for both lists, so the layouts must agree. In a
        // mesh with faces a second normals object fails here too, as its starts begin where
        // normalCorners already ends.
        if (starts != mesh->polygonStarts) return Fail("normal faces do not match the faces");
        mesh->hasNormals = true;
        return ReadAnyChildren(depth);
    }

    bool ReadTexCoords(int depth, RawMesh* mesh) {
        std::string name;
        if (!OpenObject(&name)) return false;
        DWORD count;
        if (!ReadCount(&count, 2)) return false;
        if (count < mesh->positions.size()) return Fail("fewer texture coordinates than vertices");
        mesh->texCoords.resize(mesh->positions.size());
        for (DWORD i = 0; i < count; ++i) {
            float uv[2];
            if (!ReadFloats(uv, 2)) return false;
            // Surplus coordinates are still read, to bring the stream to the end of the list, and
            // then dropped.
            if (i < mesh->texCoords.size()) mesh->texCoords[i] = {uv[0], uv[1]};
        }
        mesh->hasTexCoords = true;
        return ReadAnyChildren(depth);
    }

    // Colours by vertex index, RGBA floats; vertices the list leaves out stay white.
    bool ReadVertexColors(int depth, RawMesh* mesh) {
        std::string name;
        if (!OpenObject(&name)) return false;
        DWORD count;
        // Five numbers per entry: the vertex index and four channels.
        if (!ReadCount(&count, 5)) return false;
        // Starts over for each list, so a second one replaces the first. Within a list, a repeated
        // index keeps its last colour.
        mesh->colors.assign(mesh->positions.size(), 0xFFFFFFFFu);
        for (DWORD i = 0; i < count; ++i) {
            DWORD index;
            float rgba[4];
            if (!ReadDword(&index) || !ReadFloats(rgba, 4)) return false;
            if (index >= mesh->positions.size()) return Fail("vertex colour index out of range");
            auto channel = [](float f) {
                // Clamping comes first so that each channel fits its byte; 0.5 gives 127.5, which
                // rounds to 128.
                return DWORD(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
            };
            // Packed as ARGB although the file order is RGBA: opaque red, 1 0 0 1, becomes
            // 0xFFFF0000.
            mesh->colors[index] = (channel(rgba[3]) << 24) | (channel(rgba[0]) << 16) |
                                  (channel(rgba[1]) << 8) | channel(rgba[2]);
        }
        mesh->hasColors = true;
        return ReadAnyChildren(depth);
    }

    bool ReadMaterialList(int depth, RawMesh* mesh) {
        std::string name;
        if (!OpenObject(&name)) return false;
        DWORD materialCount, count;
        if (!ReadDword(&materialCount)) return false;
        // The subtraction cannot wrap, because AddMesh keeps the output at or below the same
        // limit. The count itself is not tied to the bytes left, since references can be few bytes
        // long.
        if (materialCount > xfile::MaxMaterials - out.materials.size())
            return Fail("too many materials");
        if (!ReadCount(&count, 1)) return false;
        std::size_t polygons = mesh->polygonStarts.size() - 1;
        mesh->polygonMaterials.clear();
        for (DWORD i = 0; i < count; ++i) {
            DWORD m;
            if (!ReadDword(&m)) return false;
            if (m >= materialCount) return Fail("material index out of range");
            // Entries beyond the number of faces are checked and then ignored.
            if (i < polygons) mesh->polygonMaterials.push_back(m);
        }
        // Fewer entries than faces: the last one covers the rest.
        DWORD last = mesh->polygonMaterials.empty() ? 0 : mesh->polygonMaterials.back();
        // With five faces and the entries 0 and 2, the result is 0, 2, 2, 2, 2. An empty list
        // gives material 0 throughout.
        mesh->polygonMaterials.resize(polygons, last);
        mesh->materials.clear();
        // Materials in place and references to named ones, in order.
        auto material = [&](const std::string& type) {
            if (!SameName(type, "Material")) return ReadNamedObject(type, depth + 1);
            std::string materialName;
            if (!OpenObject(&materialName)) return false;
            XFileMaterial m;
            if (!ReadMaterial(depth + 1, &m)) return false;
            // Registered under its name as well, so later lists can refer to it. The copy is made
            // before the move below.
            if (!materialName.empty()) namedMaterials[materialName] = m;
            // Materials beyond the announced count are read and dropped.
            if (mesh->materials.size() < materialCount) mesh->materials.push_back(std::move(m));
            return true;
        };
        // Reads the inside of "{ name }"; ReadChildren has already taken the opening brace.
        auto reference = [&] {
            SkipSeparators();
            if (Peek().kind != Tok::Name) return Fail("expected a material name");
            std::string ref = Take().text;
            if (Peek().kind == Tok::Guid) Take();
            if (Peek().kind != Tok::CBrace) return Fail("expected '}'");
            Take();
            auto found = namedMaterials.find(ref);
            // Names are looked up at once, so a material must stand in the file before the first
            // reference to it.
            if (found == namedMaterials.end()) return Fail("unknown material " + ref);
            if (mesh->materials.size() < materialCount) mesh->materials.push_back(found->second);
            return true;
        };
        if (!ReadChildren(depth, material, reference)) return false;
        // Face entries were checked against materialCount, so the list must really reach that
        // length before AddMesh uses them as indices.
        if (mesh->materials.size() < materialCount)
            return Fail("fewer materials than the list names");
        return true;
    }

    // Splits vertices used with different normals, makes triangle fans and appends the
    // mesh to the output.
    bool AddMesh(const RawMesh& mesh) {
        std::size_t polygons = mesh.polygonStarts.size() - 1;
        if (polygons == 0) return true;
        // Indices are local to the mesh up to the end, where this offset shifts them to the mesh's
        // place in the output.
        DWORD base = DWORD(out.positions.size());
        // The normal that first claimed each position; all ones means not yet claimed.
        std::vector<DWORD> slotNormal(mesh.positions.size(), 0xFFFFFFFFu);
        // Maps a position and normal pair, packed into 64 bits, to the vertex made for it, so that
        // equal pairs share one vertex.
        std::unordered_map<std::uint64_t, DWORD> extra;
        std::vector<DWORD> vertexOf(mesh.corners.size());
        std::vector<std::pair<DWORD, DWORD>> added;  // (position, normal) of split vertices
        for (std::size_t c = 0; c < mesh.corners.size(); ++c) {
            DWORD p = mesh.corners[c];
            if (!mesh.hasNormals) {
                vertexOf[c] = p;
                continue;
            }
            DWORD n = mesh.normalCorners[c];
            // With 8 positions, let position 5 be used with normals 2, 7, 2 and 7. The first use
            // claims slot 5, the second creates vertex 8, the third gets 5 again and the fourth
            // finds 8 in the map.
            if (slotNormal[p] == 0xFFFFFFFFu || slotNormal[p] == n) {
                slotNormal[p] = n;
                vertexOf[c] = p;
                continue;
            }
            std::uint64_t key = (std::uint64_t(p) << 32) | n;
            // The index offered is the next free one and is stored only if the pair is new. Vertex
            // positions.size() + k therefore belongs to added[k], which the output loop below
            // relies on.
            auto [it, inserted] = extra.emplace(key, DWORD(mesh.positions.size() + added.size()));
            if (inserted) added.emplace_back(p, n);
            vertexOf[c] = it->second;
        }
        std::size_t vertices = mesh.positions.size() + added.size();
        // Comparing with the room left, rather than adding to base, cannot overflow.
        if (vertices > xfile::MaxVertices - base) return Fail("more than 65535 vertices");

        for (std::size_t v = 0; v < vertices; ++v) {
            // Original positions come first in their own order, unused ones included, so a
            // position's index is also its vertex index. Split vertices follow and take colour and
            // texture coordinates from their source position.
            DWORD p = v < mesh.positions.size() ? DWORD(v) : added[v - mesh.positions.size()].first;
            out.positions.push_back(mesh.positions[p]);
            D3DXVECTOR3 normal(0, 0, 0);
            if (mesh.hasNormals) {
                DWORD n = v < mesh.positions.size() ? slotNormal[v]
                                                    : added[v - mesh.positions.size()].second;
                // A position that no face uses has claimed no normal and keeps the zero vector.
                if (n != 0xFFFFFFFFu) normal = mesh.normals[n];
            }
            out.normals.push_back(normal);
            out.texCoords.push_back(mesh.hasTexCoords ? mesh.texCoords[p]
                                                      : std::array<float, 2>{0, 0});
            out.colors.push_back(mesh.hasColors ? mesh.colors[p] : 0xFFFFFFFFu);
        }
        anyNormals = anyNormals || mesh.hasNormals;
        anyColors = anyColors || mesh.hasColors;
        anyTexCoords = anyTexCoords || mesh.hasTexCoords;

        DWORD materialBase = DWORD(out.materials.size());
        // A list that announces zero materials still fills polygonMaterials with zeros, so both
        // vectors are tested; such a mesh gets the white material.
        bool hasList = !mesh.polygonMaterials.empty() && !mesh.materials.empty();
        if ((hasList ? mesh.materials.size() : 1) > xfile::MaxMaterials - materialBase)
            return Fail("too many materials");
        if (hasList)
            out.materials.insert(out.materials.end(), mesh.materials.begin(), mesh.materials.end());
        else
            out.materials.push_back(WhiteMaterial());
        for (std::size_t f = 0; f < polygons; ++f) {
            DWORD first = mesh.polygonStarts[f], end = mesh.polygonStarts[f + 1];
            DWORD attribute = materialBase + (hasList ? mesh.polygonMaterials[f] : 0);
            // A polygon of n corners gives n - 2 triangles. ReadPolygons refused n below 3, so
            // this does not wrap.
            if (end - first - 2 > xfile::MaxTriangles - out.triangles.size())
                return Fail("more than " + std::to_string(xfile::MaxTriangles) + " triangles");
            // Fan around the first corner: a quad 0 1 2 3 becomes 0 1 2 and 0 2 3, which keeps the
            // winding.
            for (DWORD c = first + 1; c + 1 < end; ++c) {
                out.triangles.push_back(
                    {base + vertexOf[first], base + vertexOf[c], base + vertexOf[c + 1]});
                // One entry per triangle, so all triangles of a polygon share its material.
                out.attributes.push_back(attribute);
            }
        }
        return true;
    }

    Lexer& lexer;
    XFileMesh& out;
    Token peeked;
    bool havePeek = false;
    std::string error;
    // Filled as the file is read and kept for all of it, so a mesh can use materials defined at
    // the top level or in an earlier mesh.
    std::map<std::string, XFileMaterial> namedMaterials;
    bool anyNormals = false;
    bool anyTexCoords = false;
    bool anyColors = false;
};

// Reads four bytes without a bounds test. Any four digits will do; the version they spell is not
// compared with anything.
bool IsDigits(const BYTE* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}


// The compressed forms: after the header, the size of the whole uncompressed file (header
// included), then blocks, each an uncompressed and a compressed size (16 bits each, the
// compressed one counting the "CK" signature), "CK" and a deflate block whose window carries
// over from the block before. Every size is checked before it is used.
bool Inflate(const BYTE* data, std::size_t size, std::vector<BYTE>* out, std::string* error) {
    // Serves both as the largest output of one block and as the size of the deflate window carried
    // between blocks.
    constexpr std::size_t BlockMax = 32768;
    auto fail = [&](std::size_t offset, const char* text) {
        *error = "offset " + std::to_string(offset) + ": " + text;
        return false;
    };
    if (size < 4) return fail(16, "truncated compressed header");
    std::uint32_t total = std::uint32_t(data[0]) | (std::uint32_t(data[1]) << 8) |
                          (std::uint32_t(data[2]) << 16) | (std::uint32_t(data[3]) << 24);
    if (total < 16) return fail(16, "uncompressed size smaller than the header");
    // Must come before the reserve below, since the size is taken from the file. Testing the lower
    // bound first keeps the subtraction from wrapping.
    if (total - 16 > xfile::MaxInflatedBytes) return fail(16, "uncompressed size too large");
    std::size_t expected = total - 16;
    out->clear();
    out->reserve(expected);
    z_stream z{};
    // Negative window bits select raw deflate data, without zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(16, "cannot start inflating");
    // Releases the stream on each way out, an exception from growing the output included.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&z};
    std::size_t pos = 4;
    BYTE block[BlockMax];
    while (out->size() < expected) {
        std::size_t at = 16 + pos;
        if (size - pos < 6) return fail(at, "truncated block header");
        std::size_t plain = std::size_t(data[pos] | (data[pos + 1] << 8));
        std::size_t packed = std::size_t(data[pos + 2] | (data[pos + 3] << 8));
        if (data[pos + 4] != 'C' || data[pos + 5] != 'K') return fail(at, "missing block signature");
        // A zero size would let the loop run without adding output, and a size above what is still
        // expected would overshoot the announced total.
        if (plain == 0 || plain > BlockMax || plain > expected - out->size())
            return fail(at, "block size out of range");
        // The lower bound is tested first because packed - 2 is unsigned. Passing this also
        // guarantees that pos stays within size after the step at the end of the loop.
        if (packed < 2 || packed - 2 > size - pos - 6) return fail(at, "block longer than the file");
        // Each block is a deflate stream of its own, and the reset forgets the window; that is why
        // the dictionary has to be set again below.
        if (inflateReset(&z) != Z_OK) return fail(at, "cannot inflate");
        // The window of the block before: up to 32 KB of what is already out.
        if (!out->empty()) {
            // After 40000 bytes of output, the dictionary is the last 32768 of them.
            std::size_t dict = std::min<std::size_t>(out->size(), BlockMax);
            if (inflateSetDictionary(&z, out->data() + out->size() - dict, uInt(dict)) != Z_OK)
                return fail(at, "cannot inflate");
        }
        z.next_in = const_cast<Bytef*>(data + pos + 6);
        z.avail_in = uInt(packed - 2);
        z.next_out = block;
        z.avail_out = uInt(plain);
        int rc = inflate(&z, Z_FINISH);
        // The exact amount of output is what decides. Filling the buffer may end in Z_OK or
        // Z_BUF_ERROR when the end marker has not been reached, so these codes pass as long as
        // nothing is left to fill.
        if ((rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_OK) || z.avail_out != 0)
            return fail(at, "corrupt compressed block");
        out->insert(out->end(), block, block + plain);
        // The two size fields take 4 bytes, and packed already counts the signature: packed 102
        // means 100 bytes of deflate data and a step of 106.
        pos += 4 + packed;
    }
    return true;
}

}  // namespace

// On false, out is an empty mesh and error says why; on true, error is empty.
bool ReadXFile(const BYTE* data, std::size_t size, XFileMesh* out, std::string* error) {
    *out = XFileMesh();
    error->clear();
    constexpr std::size_t HeaderBytes = 16;
    // The order matters: null and length are tested before any byte is read.
    if (!data || size < HeaderBytes || std::memcmp(data, "xof ", 4) != 0 || !IsDigits(data + 4)) {
        *error = "not an .X file";
        return false;
    }
    std::string_view format(reinterpret_cast<const char*>(data) + 8, 4);
    std::string_view floats(reinterpret_cast<const char*>(data) + 12, 4);
    // Checked for text files too, although only the binary lexer uses the value.
    if (floats != "0032" && floats != "0064") {
        *error = "unknown float size";
        return false;
    }
    try {
        const BYTE* body = data + HeaderBytes;
        std::size_t bodySize = size - HeaderBytes;
        // Declared outside the branch that fills it because the lexer keeps a pointer into it
        // until parsing ends.
        std::vector<BYTE> inflated;
        bool text = format == "txt " || format == "tzip";
        if (format == "tzip" || format == "bzip") {
            // The parser has not run yet, so out is still empty on this return.
            if (!Inflate(body, bodySize, &inflated, error)) return false;
            body = inflated.data();
            bodySize = inflated.size();
        } else if (format != "txt " && format != "bin ") {
            *error = "unknown .X format";
            return false;
        }
        std::unique_ptr<Lexer> lexer;
        if (text)
            lexer = std::make_unique<TextLexer>(body, bodySize);
        else
            lexer = std::make_unique<BinaryLexer>(body, bodySize, HeaderBytes,
                                                  floats == "0032" ? 4 : 8);
        // Writes straight into out, which is why the failure path below resets it.
        Parser parser(*lexer, *out);
        if (parser.ReadFile()) return true;
        *error = parser.Error();
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
    }
    *out = XFileMesh();
    return false;
}

}  // namespace platform::d3dx9
