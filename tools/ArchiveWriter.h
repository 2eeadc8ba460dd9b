// ArchiveWriter: writes the archive's primitive items in the stream's byte format, for
// test fixtures and the tools that make scenes. Fixtures compose objects field by field
// from the archive tables; this is deliberately not the reader run backwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/win32/wstring.h"

namespace tools {

class ArchiveWriter {
public:
    // Wide string: marker FF FE FF, the length in its shortest form, UTF-16LE units.
    ArchiveWriter& WString(const std::u16string& s) {
        Bytes({0xFF, 0xFE, 0xFF});
        Length(s.size());
        for (char16_t c : s) Raw<std::uint16_t>(c);
        return *this;
    }
    ArchiveWriter& WString(const char* utf8) { return WString(platform::Utf8ToUtf16(utf8)); }
    // A class header or base-section header: name and 4-byte version.
    ArchiveWriter& Header(const char* className, std::int32_t version) {
        return WString(className).Int(version);
    }
    ArchiveWriter& Int(std::int32_t v) { return Raw(v); }
    ArchiveWriter& Long(std::int32_t v) { return Raw(v); }
    ArchiveWriter& UInt(std::uint32_t v) { return Raw(v); }
    ArchiveWriter& Short(std::int16_t v) { return Raw(v); }
    ArchiveWriter& Int64(std::int64_t v) { return Raw(v); }
    ArchiveWriter& Float(float v) { return Raw(v); }
    ArchiveWriter& Double(double v) { return Raw(v); }
    ArchiveWriter& Byte(std::uint8_t v) { return Raw(v); }
    ArchiveWriter& Bool(bool v) { return Raw<std::uint8_t>(v ? 1 : 0); }
    ArchiveWriter& Vector3(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    // GUID as its registry text.
    ArchiveWriter& Guid(const GUID& g) {
        WCHAR text[64];
        StringFromGUID2(g, text, 64);
        return WString(std::u16string(text));
    }
    // File blob: size, bytes, wide file name.
    ArchiveWriter& Blob(const std::vector<std::uint8_t>& data, const std::u16string& fileName) {
        Raw<std::uint32_t>(std::uint32_t(data.size()));
        Put(data.data(), data.size());
        return WString(fileName);
    }
    // Embedded-file record: resource id, module, size, bytes, file name.
    ArchiveWriter& EmbeddedFile(std::int32_t id, const std::u16string& module,
                                const std::vector<std::uint8_t>& data,
                                const std::u16string& fileName) {
        Int(id);
        WString(module);
        return Blob(data, fileName);
    }
    ArchiveWriter& Bytes(std::initializer_list<std::uint8_t> bytes) {
        Put(bytes.begin(), bytes.size());
        return *this;
    }
    ArchiveWriter& Append(const std::vector<std::uint8_t>& bytes) {
        Put(bytes.data(), bytes.size());
        return *this;
    }
    template <class T>
    ArchiveWriter& Raw(T v) {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        Put(b, sizeof(T));
        return *this;
    }

    const std::vector<std::uint8_t>& Data() const { return out; }
    std::size_t Size() const { return out.size(); }

private:
    // Resize and copy: a range insert here sends GCC 12's overflow analysis astray at -O3.
    void Put(const void* bytes, std::size_t n) {
        if (n == 0) return;
        std::size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, bytes, n);
    }

    void Length(std::size_t n) {
        if (n < 0xFF) {
            Raw<std::uint8_t>(std::uint8_t(n));
        } else if (n < 0xFFFF) {
            Raw<std::uint8_t>(0xFF);
            Raw<std::uint16_t>(std::uint16_t(n));
        } else {
            Raw<std::uint8_t>(0xFF);
            Raw<std::uint16_t>(0xFFFF);
            Raw<std::uint32_t>(std::uint32_t(n));
        }
    }

    std::vector<std::uint8_t> out;
};

}  // namespace tools
