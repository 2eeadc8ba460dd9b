// ImageData: one image's bytes (shared by every copy of the record), its frame delay and the
// name of the file it came from; ReadImageListArchive unpacks the image-list blob that
// stores several images with their delays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/kvi_string.h"

class ImageData {
public:
    // No bytes, delay 0, no name.
    ImageData();

    // A fresh block of n bytes replaces the old one (which the other holders keep).
    void Allocate(std::int32_t n);
    // Reads a whole file named by a scene path; a file that cannot be read leaves the
    // record empty and returns false.
    bool LoadFile(const kvi_string& path);
    // A copy of the given bytes.
    void Assign(const void* data, std::size_t size);

    const std::uint8_t* Bytes() const { return bytes->empty() ? nullptr : bytes->data(); }
    std::uint8_t* MutableBytes() { return bytes->empty() ? nullptr : bytes->data(); }
    long HolderCount() const { return bytes.use_count(); }

    std::int32_t byteCount = 0;
    std::shared_ptr<std::vector<std::uint8_t>> bytes;
    float delay = 0.0f;
    kvi_string name;
};

// Reads a whole file named by a scene path (through the file layer's path mapping, never
// against the current folder). Files larger than the image and mesh readers take (256 MiB)
// are refused before anything is allocated.
constexpr std::uint64_t MaxSceneFileBytes = std::uint64_t(256) << 20;
bool ReadSceneFile(const kvi_string& path, std::vector<std::uint8_t>& bytes);

// The first five bytes of an image-list blob.
constexpr std::uint8_t ImageArchiveMagic[5] = {':', 'K', 'V', 'I', ':'};
bool HasImageArchiveMagic(const void* data, std::size_t size);

// Reads an image-list blob: the magic, the wide tag "IMG", an image count, then per image
// a record version, a byte count, the bytes and a delay. A block without the magic or with
// another tag returns false; so does a list cut short or whose counts do not fit in the
// block. `out` is replaced only by a list read whole.
bool ReadImageListArchive(const void* data, std::size_t size, std::vector<ImageData>& out);
