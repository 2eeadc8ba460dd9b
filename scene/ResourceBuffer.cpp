/*
 * Supplies archive bytes from a memory block or a file through one cursor. Each item reader goes
 * through Read, which checks the remaining length with Require before copying and advances the
 * cursor only on success. The first failure is recorded by Fail and blocks later reads, whereas a
 * buffer without a source returns false without entering that state.
 */
#include "scene/ResourceBuffer.h"

#include <cstring>

ResourceBuffer::~ResourceBuffer() {
    if (file.is_open()) file.close();
}

void ResourceBuffer::SetMemory(const void* data, std::size_t size) {
    // The block is borrowed, not copied, so it must outlive its use here. Null data leaves the
    // file, if open, as the source.
    memory = static_cast<const std::uint8_t*>(data);
    memorySize = data ? size : 0;
    position = 0;
}

bool ResourceBuffer::OpenFile(const std::string& path) {
    file.open(path, std::ios::binary);
    if (!file.is_open()) return false;
    file.seekg(0, std::ios::end);
    fileSize = std::uint64_t(file.tellg());
    file.seekg(0, std::ios::beg);
    return true;
}

std::uint64_t ResourceBuffer::Remaining() const {
    if (memory) return memorySize - position;
    // The comparison keeps the unsigned subtraction from wrapping to a huge remainder.
    if (file.is_open()) return fileSize > position ? fileSize - position : 0;
    return 0;
}

void ResourceBuffer::Fail(const std::string& why) {
    if (!failed) {
        failed = true;
        error = why + " at byte " + std::to_string(position);
    }
}

bool ResourceBuffer::Require(std::uint64_t n, const char* what) {
    if (failed) return false;
    if (!HasSource()) return false;
    if (n > Remaining()) {
        Fail(std::string(what) + " of " + std::to_string(n) + " bytes exceeds the " +
             std::to_string(Remaining()) + " bytes left");
        return false;
    }
    return true;
}

bool ResourceBuffer::Read(void* out, std::size_t n) {
    // Returns before touching out, because an empty vector may pass a null pointer here.
    if (n == 0) return !failed;
    if (failed) {
        std::memset(out, 0, n);
        return false;
    }
    if (!HasSource()) return false;  // nothing to read from: the destination stays as it is
    if (!Require(n, "read")) {
        std::memset(out, 0, n);
        return false;
    }
    if (memory) {
        std::memcpy(out, memory + position, n);
    } else if (!file.read(static_cast<char*>(out), std::streamsize(n))) {
        std::memset(out, 0, n);
        Fail("file read failed");
        return false;
    }
    position += n;
    return true;
}

// L1 byte; 0xFF announces a 2-byte length; 0xFFFF there announces a 4-byte length.
bool ResourceBuffer::ReadLength(std::uint32_t* n) {
    // On a little-endian host, 5 is stored as 05, 300 as FF 2C 01, and 70000 as FF FF FF 70 11 01
    // 00.
    std::uint8_t l1 = 0;
    if (!Read(&l1, 1)) return false;
    if (l1 < 0xFF) {
        *n = l1;
        return true;
    }
    std::uint16_t l2 = 0;
    if (!Read(&l2, 2)) return false;
    if (l2 < 0xFFFF) {
        *n = l2;
        return true;
    }
    std::uint32_t l4 = 0;
    if (!Read(&l4, 4)) return false;
    *n = l4;
    return true;
}

bool ResourceBuffer::ReadWString(kvi_string* dest, bool keepWhenEmpty) {
    std::uint8_t marker[3];
    std::uint32_t n = 0;
    if (!Read(marker, 3) || !ReadLength(&n)) {
        // Without a source nothing has failed, so the destination keeps its old text.
        if (failed) dest->clear();
        return false;
    }
    if (n == 0) {
        // From memory an empty item clears the destination; from the file it is left alone.
        if (memory && !keepWhenEmpty) dest->clear();
        return true;
    }
    // Checked before allocating, so a corrupt length cannot request a huge string. The product is
    // 64-bit: 0x80000000 units would wrap to 0 in 32 bits and pass.
    if (!Require(std::uint64_t(n) * 2, "wide string")) {
        dest->clear();
        return false;
    }
    kvi_string text(n, u'\0');
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t unit[2];
        Read(unit, 2);
        // Units are stored low byte first: 41 00 becomes 0x0041.
        text[i] = char16_t(unit[0] | (unit[1] << 8));
    }
    // A stored zero unit ends the string; the whole item is consumed all the same.
    std::size_t end = text.find(u'\0');
    if (end != kvi_string::npos) text.resize(end);
    *dest = std::move(text);
    return true;
}

bool ResourceBuffer::ReadString(std::string* dest) {
    if (memory || failed) {
        // The narrow form cannot be read from memory: nothing is consumed.
        dest->clear();
        return false;
    }
    std::uint32_t n = 0;
    if (!ReadLength(&n)) return false;
    if (!Require(n, "narrow string")) {
        dest->clear();
        return false;
    }
    std::string text(n, '\0');
    Read(text.data(), n);
    std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    *dest = std::move(text);
    return true;
}

bool ResourceBuffer::ReadBlob(std::vector<std::uint8_t>* data) {
    std::uint32_t size = 0;
    data->clear();
    if (!Read(&size, 4)) return false;
    if (size == 0) return true;
    // The size must fit in the remaining bytes before the vector grows to it.
    if (!Require(size, "data block")) return false;
    data->resize(size);
    return Read(data->data(), size);
}

bool ResourceBuffer::ReadDWordVector(std::vector<std::uint32_t>* out) {
    std::uint32_t count = 0;
    out->clear();
    if (!Read(&count, 4)) return false;
    // Widened before multiplying, since a count of 0x40000000 times 4 would be 0 in 32 bits.
    if (!Require(std::uint64_t(count) * 4, "value list")) return false;
    out->resize(count);
    return Read(out->data(), std::size_t(count) * 4);
}
