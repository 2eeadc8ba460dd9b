// ResourceBuffer: the bytes an archive is read from, a memory block (the locked scene
// resource) or, when no block is set, an input file. Reads never pass the end: a read
// that does not fit, or a length that cannot fit in what remains, puts the buffer into a
// sticky failed state in which every later read reads nothing and yields zeros.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "scene/kvi_string.h"

class ResourceBuffer {
public:
    ResourceBuffer() = default;
    ResourceBuffer(const void* data, std::size_t size) { SetMemory(data, size); }
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;
    ~ResourceBuffer();

    void SetMemory(const void* data, std::size_t size);
    // Used only when no memory block is set.
    bool OpenFile(const std::string& path);

    // Copies n bytes to `out`. Past the end: fails, zero-fills `out`, consumes nothing.
    bool Read(void* out, std::size_t n);
    // Checks that n more bytes exist without consuming them; fails the buffer if not.
    bool Require(std::uint64_t n, const char* what);

    // The item layouts of the archive.
    bool ReadWString(kvi_string* dest, bool keepWhenEmpty);
    bool ReadString(std::string* dest);
    bool ReadBlob(std::vector<std::uint8_t>* data);  // 4-byte size, then the bytes
    bool ReadDWordVector(std::vector<std::uint32_t>* out);

    bool HasSource() const { return memory != nullptr || file.is_open(); }
    bool FromMemory() const { return memory != nullptr; }
    std::uint64_t Remaining() const;
    std::uint64_t Position() const { return position; }

    bool Failed() const { return failed; }
    const std::string& Error() const { return error; }
    // Marks the stream unreadable from here on (first reason kept).
    void Fail(const std::string& why);

private:
    bool ReadLength(std::uint32_t* n);

    const std::uint8_t* memory = nullptr;
    std::size_t memorySize = 0;
    std::ifstream file;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;
    bool failed = false;
    std::string error;
};
