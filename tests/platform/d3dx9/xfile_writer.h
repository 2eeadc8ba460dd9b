// Writes binary .X files token by token for the mesh tests, from the format's token table
// (16-bit token ids, 32-bit counts, little-endian).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace d3dx9_test {

// Builds a binary .X file in memory by appending to one byte vector. The constructor writes the
// 16-byte header, the token methods add an id and its payload through U16 and U32, and the public
// ones return the writer so that calls chain. Nothing checks counts, nesting or order, which lets
// tests write broken files with U16, U32 and Raw; callers must pair Open with Close themselves.
class BinaryXWriter {
public:
    // Unscoped with a 16-bit base, so an id passes straight to U16 when a test wants a token
    // without its proper payload.
    enum : std::uint16_t {
        Name = 1,
        String = 2,
        Integer = 3,
        Guid = 5,
        IntegerList = 6,
        FloatList = 7,
        OBrace = 10,
        CBrace = 11,
        OBracket = 14,
        CBracket = 15,
        Comma = 19,
        Semicolon = 20,
        Template = 31,
        Dword = 41,
        FloatType = 42,
        Array = 52,
    };

    explicit BinaryXWriter(bool doubles = false) : doubles(doubles) {
        // The last four digits announce the float width, which must agree with what Floats writes.
        Bytes(doubles ? "xof 0303bin 0064" : "xof 0303bin 0032");
    }

    BinaryXWriter& Token(std::uint16_t id) {
        U16(id);
        return *this;
    }
    BinaryXWriter& NameToken(const std::string& text) {
        U16(Name);
        U32(std::uint32_t(text.size()));
        Bytes(text);
        return *this;
    }
    // A string and its terminator, as a 16-bit token or as a 32-bit one.
    BinaryXWriter& StringToken(const std::string& text, bool dwordTerminator = false) {
        U16(String);
        U32(std::uint32_t(text.size()));
        Bytes(text);
        // The value is the same, but the wide form takes four bytes, 20 0 0 0, instead of 20 0.
        if (dwordTerminator)
            U32(Semicolon);
        else
            U16(Semicolon);
        return *this;
    }
    BinaryXWriter& IntegerToken(std::uint32_t v) {
        U16(Integer);
        U32(v);
        return *this;
    }
    BinaryXWriter& Ints(std::initializer_list<std::uint32_t> values) {
        return Ints(std::vector<std::uint32_t>(values));
    }
    // One call makes one list token, so two calls in a row split the data over two lists.
    BinaryXWriter& Ints(const std::vector<std::uint32_t>& values) {
        U16(IntegerList);
        U32(std::uint32_t(values.size()));
        for (std::uint32_t v : values) U32(v);
        return *this;
    }
    BinaryXWriter& Floats(std::initializer_list<double> values) {
        return Floats(std::vector<double>(values));
    }
    BinaryXWriter& Floats(const std::vector<double>& values) {
        U16(FloatList);
        // Counts numbers, not 32-bit words, so it is the same for both widths.
        U32(std::uint32_t(values.size()));
        for (double v : values) {
            if (doubles) {
                std::uint64_t bits;
                std::memcpy(&bits, &v, 8);
                // The low half goes first to keep the whole value little-endian: 1.0 is written as
                // 0x00000000, then 0x3FF00000.
                U32(std::uint32_t(bits));
                U32(std::uint32_t(bits >> 32));
            } else {
                float f = float(v);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                U32(bits);
            }
        }
        return *this;
    }
    BinaryXWriter& GuidToken() {
        U16(Guid);
        for (int i = 0; i < 16; ++i) bytes.push_back(std::uint8_t(i));
        return *this;
    }
    // An object header: type name, optional instance name, opening brace.
    BinaryXWriter& Open(const std::string& type, const std::string& name = "") {
        NameToken(type);
        // An empty name writes no token at all, not one of length zero.
        if (!name.empty()) NameToken(name);
        return Token(OBrace);
    }
    BinaryXWriter& Close() { return Token(CBrace); }
    BinaryXWriter& Raw(std::initializer_list<std::uint8_t> raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    BinaryXWriter& U16(std::uint16_t v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    BinaryXWriter& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
        return *this;
    }

    // Read directly by the tests, at any point, so an unfinished file can be taken too.
    std::vector<std::uint8_t> bytes;

private:
    // Adds no length; NameToken and StringToken write it first.
    void Bytes(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    bool doubles;
};

}  // namespace d3dx9_test
