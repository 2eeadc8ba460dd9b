// Feeds arbitrary bytes to the readers of document resources: the resource manager's tables
// (first byte 0), image-list blobs (1), module image sequences (2) and texture-source
// parameters (3). With VX_FUZZ_SEEDS=<folder> it first writes one seed of each, tables of
// every version and every texture-source class among them.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/ImageData.h"
#include "player/KVI_AlerterTextureSRC.h"
#include "player/VX_DocResManager.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

namespace {

// The selector goes in front of the payload because the fuzz entry takes it off before reading.
// The counter is the caller's and is raised here, so seeds of different kinds never share a file
// name.
void WriteSeed(const char* folder, int& n, std::uint8_t selector, const tools::ArchiveWriter& w) {
    std::ofstream out(std::string(folder) + "/seed" + std::to_string(n++), std::ios::binary);
    out.put(char(selector));
    out.write(reinterpret_cast<const char*>(w.Data().data()), std::streamsize(w.Size()));
}

// Each version keeps the tables of the one before and appends one more at the end, so the order of
// the writes is the format. Version 1 has two tables and version 4 has five, each holding a single
// entry.
tools::ArchiveWriter Tables(int version) {
    tools::ArchiveWriter w;
    w.Header("VX_DocResManager", version);
    w.Int(1).WString(u"a.png").Int64(3).Int(2);
    // The two files of the entry cover both forms: one carries its three bytes, the other has no
    // bytes and names a resource id and a module.
    w.EmbeddedFile(0, u"", {1, 2, 3}, u"a.png").EmbeddedFile(5, u"common_res.dll", {}, u"");
    w.Int(1).WString(u"a.png").Int64(3).Int(2).Float(0.1f).Float(0.2f);
    if (version >= 2) w.Int(1).WString(u"b.fx").Int64(1).Int(1).EmbeddedFile(0, u"", {4}, u"b.fx");
    if (version >= 3)
        w.Int(1)
            .WString(u"{00000000-0000-0000-0000-000000000001}")
            .WString(u"")
            .Bool(true)
            .Blob({5, 6}, u"g");
    if (version >= 4)
        w.Int(1).WString(u"c.png").Int64(0).Int(1).UInt(1).Int(2).Bytes({7, 8}).Float(0.5f);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = std::getenv("VX_FUZZ_SEEDS");
    if (!folder) return 0;
    int n = 0;
    for (int version = 1; version <= 4; ++version) WriteSeed(folder, n, 0, Tables(version));
    tools::ArchiveWriter list;
    list.Bytes({':', 'K', 'V', 'I', ':'}).WString("IMG").Int(2);
    // The Int in each record is the length of the bytes after it, so the second record is an image
    // of no bytes.
    list.UInt(1).Int(2).Bytes({1, 2}).Float(0.5f).UInt(1).Int(0).Float(1.0f);
    WriteSeed(folder, n, 1, list);
    tools::ArchiveWriter sequence;
    // The delays and the files have counts of their own, here two against one, so the seed also
    // covers lists of different lengths.
    sequence.UInt(2).Float(0.1f).Float(0.2f).UInt(1).EmbeddedFile(0, u"", {1, 2, 3}, u"a.png");
    WriteSeed(folder, n, 2, sequence);
    // Walking the registry gives a newly registered class its seed without a change here. The zero
    // Ints are the same for each class and not fitted to its fields, so a seed is a starting point
    // for mutation rather than a valid record.
    for (const auto& [name, reader] : GetTextureSrcReaderRegistry()) {
        tools::ArchiveWriter w;
        w.WString(name).Int(1);
        for (int i = 0; i < 8; ++i) w.Int(0);
        w.Header("KVI_TextureSRC", 1).WString(u"n").Int(1).WString(u"a.png").Int64(0);
        w.UInt(3).UInt(1).UInt(1).WString(u"").Int64(0).Bool(false).UInt(100).Int(0);
        WriteSeed(folder, n, 3, w);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t n = size - 1;
    // The remainder gives every selector byte a reader: 4 picks the tables again and 7 the
    // texture-source parameters. An input of one byte reaches its reader with a length of 0.
    switch (data[0] % 4) {
        case 0: {
            MemoryArchive archive(bytes, n);
            // Results are ignored, since refusing the bytes is a fair outcome. The manager is
            // owned here and freed before the archive it was read from, so nothing of it is kept
            // for the next run.
            std::unique_ptr<VX_DocResManager> manager(ReadDocResManager(*archive));
            break;
        }
        case 1: {
            std::vector<ImageData> images;
            ReadImageListArchive(bytes, n, images);
            break;
        }
        case 2: {
            std::vector<float> delays;
            std::vector<VX_EmbeddedFile> records;
            ReadModuleImageSequence(bytes, n, delays, records);
            break;
        }
        default: {
            MemoryArchive archive(bytes, n);
            KVI_AlerterTextureSRC parameter;
            ReadTextureSrcParam(*archive, parameter);
            break;
        }
    }
    return 0;
}
