#include "platform/win32/resource_pack.h"

#include <cstring>

namespace platform::resources {

namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Bounded little-endian reader over the pack index.
struct Cursor {
    const BYTE* data;
    std::size_t size;
    std::size_t pos = 0;
    bool ok = true;

    bool Take(void* out, std::size_t n) {
        if (!ok || n > size - pos) return ok = false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    template <class T>
    T Read() {
        T v{};
        Take(&v, sizeof v);
        return v;
    }
};

bool ReadKey(Cursor& c, ResourceKey& key) {
    BYTE kind = c.Read<BYTE>();
    if (kind == 0) {
        key = ResourceKey::Number(c.Read<std::uint32_t>());
    } else if (kind == 1) {
        std::uint16_t n = c.Read<std::uint16_t>();
        if (!c.ok || std::size_t(n) * 2 > c.size - c.pos) return c.ok = false;
        WString s(n, u'\0');
        c.Take(s.data(), std::size_t(n) * 2);
        key = ResourceKey::Name(std::move(s));
    } else {
        c.ok = false;
    }
    return c.ok;
}

// Appends raw bytes by resize and copy (a range insert into a vector that may be empty
// sends GCC 12's overflow analysis astray at -O2 and above).
void PutBytes(std::vector<BYTE>& out, const void* bytes, std::size_t n) {
    if (n == 0) return;
    std::size_t at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, bytes, n);
}

template <class T>
void Put(std::vector<BYTE>& out, T v) {
    PutBytes(out, &v, sizeof v);
}

void PutKey(std::vector<BYTE>& out, const ResourceKey& key) {
    if (key.IsNumber()) {
        Put<BYTE>(out, 0);
        Put<std::uint32_t>(out, std::get<0>(key.value));
    } else {
        const WString& s = std::get<1>(key.value);
        Put<BYTE>(out, 1);
        Put<std::uint16_t>(out, std::uint16_t(s.size()));
        for (char16_t ch : s) Put<std::uint16_t>(out, ch);
    }
}

// The smallest index entry the writer makes: two empty names (kind and length) and the
// offset and size; the count is bounded by it, so every pack WritePack makes parses.
constexpr std::size_t MinIndexEntryBytes = 3 + 3 + 16;

std::size_t KeySize(const ResourceKey& key) {
    return key.IsNumber() ? 5 : 3 + 2 * std::get<1>(key.value).size();
}

}  // namespace

ResourceKey ResourceKey::FromArgument(LPCWSTR arg) {
    if (IS_INTRESOURCE(arg)) return Number(std::uint32_t(reinterpret_cast<ULONG_PTR>(arg)));
    WString name = WideOf(arg);
    if (name.size() > 1 && name[0] == u'#') {
        std::uint32_t n = 0;
        bool digits = true;
        for (std::size_t i = 1; i < name.size() && digits; ++i) {
            digits = name[i] >= u'0' && name[i] <= u'9' && n < 0x10000;
            n = n * 10 + (name[i] - u'0');
        }
        if (digits && n < 0x10000) return Number(n);
    }
    return Name(std::move(name));
}

bool ResourceKey::Matches(const ResourceKey& other) const {
    if (IsNumber() != other.IsNumber()) return false;
    if (IsNumber()) return std::get<0>(value) == std::get<0>(other.value);
    const WString& a = std::get<1>(value);
    const WString& b = std::get<1>(other.value);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

std::string ResourceKey::Describe() const {
    if (IsNumber()) return std::to_string(std::get<0>(value));
    // Appended piece by piece: "literal" + string trips GCC 12's -Wrestrict at -O3.
    std::string quoted(1, '"');
    quoted += Utf16ToUtf8(std::get<1>(value));
    quoted += '"';
    return quoted;
}

bool PackView::Parse(const BYTE* bytes, std::size_t length, std::string* error) {
    data = nullptr;
    size = 0;
    entries.clear();
    auto fail = [&](const char* why) {
        entries.clear();
        if (error) *error = why;
        return false;
    };
    Cursor c{bytes, length};
    char magic[4];
    if (!c.Take(magic, 4) || std::memcmp(magic, PackMagic, 4) != 0)
        return fail("not a resource pack");
    if (c.Read<std::uint32_t>() != PackVersion) return fail("unsupported pack version");
    std::uint32_t count = c.Read<std::uint32_t>();
    if (!c.ok || count > (length - c.pos) / MinIndexEntryBytes)
        return fail("entry count exceeds the pack");
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        PackEntry e;
        if (!ReadKey(c, e.type) || !ReadKey(c, e.id)) return fail("truncated entry key");
        e.offset = c.Read<std::uint64_t>();
        e.size = c.Read<std::uint64_t>();
        if (!c.ok) return fail("truncated entry");
        if (e.offset > length || e.size > length - e.offset)
            return fail("entry data lies outside the pack");
        entries.push_back(std::move(e));
    }
    data = bytes;
    size = length;
    return true;
}

const PackEntry* PackView::Find(const ResourceKey& type, const ResourceKey& id) const {
    for (const PackEntry& e : entries)
        if (e.type.Matches(type) && e.id.Matches(id)) return &e;
    return nullptr;
}

std::optional<EmbeddedPack> FindEmbeddedPack(const BYTE* image, std::size_t size) {
    if (size < 16 || std::memcmp(image + size - 8, TrailerMagic, 8) != 0) return std::nullopt;
    std::uint64_t packSize;
    std::memcpy(&packSize, image + size - 16, 8);
    if (packSize > size - 16) return std::nullopt;
    return EmbeddedPack{std::size_t(size - 16 - packSize), std::size_t(packSize)};
}

std::vector<BYTE> WritePack(const std::vector<PackItem>& items) {
    std::size_t indexSize = 12;
    for (const PackItem& item : items) indexSize += KeySize(item.type) + KeySize(item.id) + 16;
    std::vector<BYTE> out;
    PutBytes(out, PackMagic, 4);
    Put<std::uint32_t>(out, PackVersion);
    Put<std::uint32_t>(out, std::uint32_t(items.size()));
    std::uint64_t offset = indexSize;
    for (const PackItem& item : items) {
        PutKey(out, item.type);
        PutKey(out, item.id);
        Put<std::uint64_t>(out, offset);
        Put<std::uint64_t>(out, item.data.size());
        offset += item.data.size();
    }
    for (const PackItem& item : items) PutBytes(out, item.data.data(), item.data.size());
    return out;
}

std::vector<BYTE> MakeTrailer(std::uint64_t packSize) {
    std::vector<BYTE> out;
    Put<std::uint64_t>(out, packSize);
    PutBytes(out, TrailerMagic, 8);
    return out;
}

}  // namespace platform::resources
