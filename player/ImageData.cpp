/*
 * Loads image bytes from memory, from a file or from an archive holding a list of images. The
 * bytes sit behind a shared pointer, and each load installs a new vector instead of writing into
 * the old one, so other holders of the old buffer keep their content. The file and archive readers
 * work on local data and hand it over only on success, which leaves the caller's earlier contents
 * in place after a failure.
 */
#include "player/ImageData.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/win32/files.h"
#include "scene/VX_IOF_Archive.h"

ImageData::ImageData() : bytes(std::make_shared<std::vector<std::uint8_t>>()) {}

void ImageData::Allocate(std::int32_t n) {
    bytes = std::make_shared<std::vector<std::uint8_t>>(std::size_t(n > 0 ? n : 0));
    byteCount = n > 0 ? n : 0;
}

void ImageData::Assign(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes = std::make_shared<std::vector<std::uint8_t>>(p, p + size);
    byteCount = std::int32_t(size);
}

bool ReadSceneFile(const kvi_string& path, std::vector<std::uint8_t>& bytes) {
    std::string file;
    struct stat st;
    // Checking the size first keeps an oversized file from being read into memory.
    if (!platform::files::TranslatePath(path, &file) || ::stat(file.c_str(), &st) != 0 ||
        std::uint64_t(st.st_size) > MaxSceneFileBytes)
        return false;
    std::vector<BYTE> read;
    // The size is tested again because the file can change between the stat and the read.
    if (!platform::files::ReadWholeFile(path.c_str(), &read) || read.size() > MaxSceneFileBytes)
        return false;
    bytes = std::move(read);
    return true;
}

bool ImageData::LoadFile(const kvi_string& path) {
    std::vector<std::uint8_t> file;
    if (!ReadSceneFile(path, file)) return false;
    bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(file));
    byteCount = std::int32_t(bytes->size());
    return true;
}

bool HasImageArchiveMagic(const void* data, std::size_t size) {
    return data && size >= sizeof(ImageArchiveMagic) &&
           std::memcmp(data, ImageArchiveMagic, sizeof(ImageArchiveMagic)) == 0;
}

bool ReadImageListArchive(const void* data, std::size_t size, std::vector<ImageData>& out) {
    if (!HasImageArchiveMagic(data, size)) return false;
    MemoryArchive archive(data, size);
    // The archive starts at the beginning of the data, so the magic checked above has to be
    // stepped over.
    for (std::size_t i = 0; i < sizeof(ImageArchiveMagic); ++i) archive->ReadByte();
    if (archive->ReadWString() != u"IMG" || archive->Failed()) return false;
    // A record is at least its version, its byte count and its delay.
    const std::int32_t count = archive->ReadCount(12);
    std::vector<ImageData> images;
    images.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count && !archive->Failed(); ++i) {
        archive->ReadUInt();  // record version
        const std::int32_t n = archive->ReadInt();
        // The extra 4 bytes are the delay that follows the image, so 100 image bytes need 104
        // remaining. Testing before Allocate stops a corrupt count from causing a huge allocation,
        // and the 64-bit sum cannot overflow.
        if (n < 0 || std::uint64_t(n) + 4 > archive->Remaining()) {
            archive->Fail("an image of " + std::to_string(n) + " bytes does not fit");
            break;
        }
        ImageData image;
        image.Allocate(n);
        archive->ReadBytes(std::uint32_t(n), image.MutableBytes());
        image.delay = archive->ReadFloat();
        images.push_back(std::move(image));
    }
    // A read that failed in the last record ends the loop without a break, so the state is tested
    // once more before the list is handed over.
    if (archive->Failed()) return false;
    out = std::move(images);
    return true;
}
