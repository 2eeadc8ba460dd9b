// Feeds arbitrary bytes to the archive's primitive and record reads. The input is both the
// script and the data: each step reads a selector byte, then the read it picks (strings,
// numbers, GUIDs, blobs, embedded files and their lists, 32-bit vectors, counts, section
// headers, file links, image links and named link lists). The bytes are read from memory and
// from a file; without narrow strings, which only a file holds, both modes read the same
// values and end in the same state.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "scene/ResourceBuffer.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// What each read gave, as bytes, so that the two modes can be compared.
class Transcript {
public:
    template <class T>
    void Put(const T& v) {
        const auto* p = reinterpret_cast<const char*>(&v);
        text.append(p, sizeof v);
    }
    void Put(const kvi_string& s) {
        Put(s.size());
        text.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    }
    void Put(const std::string& s) {
        Put(s.size());
        text += s;
    }
    void Put(const VX_FileBlob& b) {
        Put(b.GetFileName());
        Put(b.Size());
        if (b.Size()) text.append(reinterpret_cast<const char*>(b.Data()), b.Size());
    }
    void Put(const VX_EmbeddedFile& f) {
        Put(static_cast<const VX_FileBlob&>(f));
        Put(f.GetResourceId());
        Put(f.GetModule());
    }
    void Put(const VX_FileLink3& link) {
        Put(link.path);
        Put(link.value);
    }
    std::string text;
};

void Step(VX_IOF_Archive& a, Transcript& t, bool narrow) {
    std::uint8_t op = a.ReadByte();
    if (op % 23 == 1 && !narrow) op = 22;
    switch (op % 23) {
        case 0:
            t.Put(a.ReadWString());
            break;
        case 1: {
            std::string s;
            a.ReadString(&s);
            t.Put(s);
            break;
        }
        case 2:
            t.Put(a.ReadInt());
            break;
        case 3:
            t.Put(a.ReadUInt());
            break;
        case 4:
            t.Put(a.ReadShort());
            break;
        case 5:
            t.Put(a.ReadFloat());
            break;
        case 6: {
            double d = 0;
            a.ReadDouble(&d);
            t.Put(d);
            break;
        }
        case 7:
            t.Put(a.ReadInt64());
            break;
        case 8:
            t.Put(a.ReadBool());
            break;
        case 9: {
            std::pair<std::uint32_t, std::uint32_t> p;
            a.ReadPair(&p);
            t.Put(p);
            break;
        }
        case 10: {
            std::uint8_t n = a.ReadByte();
            std::vector<std::uint8_t> bytes(n);
            a.ReadBytes(n, bytes.data());
            t.text.append(bytes.begin(), bytes.end());
            break;
        }
        case 11: {
            VX_FileBlob blob;
            a.ReadFileBlob(&blob);
            t.Put(blob);
            break;
        }
        case 12:
            t.Put(a.ReadSectionHeader());
            break;
        case 13: {
            std::uint32_t itemBytes = 1 + a.ReadByte() % 16;
            std::uint64_t before = a.Remaining();
            std::int32_t count = a.ReadCount(itemBytes);
            // A count is never more than the bytes left can hold.
            if (count > 0 && std::uint64_t(count) * itemBytes > before) std::abort();
            t.Put(count);
            break;
        }
        case 14: {
            GUID g{};
            a.ReadGuid(g);
            t.Put(g);
            break;
        }
        case 15: {
            std::vector<std::uint32_t> v;
            a.Read32BitVector(v);
            t.Put(v.size());
            t.text.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
            break;
        }
        case 16: {
            VX_EmbeddedFile f;
            a.ReadEmbeddedFile(f);
            t.Put(f);
            break;
        }
        case 17: {
            std::list<VX_EmbeddedFile> files;
            a.ReadEmbeddedFileList(files);
            t.Put(files.size());
            for (const VX_EmbeddedFile& f : files) t.Put(f);
            break;
        }
        case 18: {
            VX_FileLink3 link;
            a.ReadFileLink(link);
            t.Put(link);
            break;
        }
        case 19: {
            VX_ImageFileLink link;
            a.ReadImageFileLink(link);
            t.Put(static_cast<const VX_FileLink3&>(link));
            break;
        }
        case 20: {
            std::vector<VX_ImageFileLink> links;
            a.ReadImageLinkVector(links);
            t.Put(links.size());
            for (const VX_ImageFileLink& l : links) t.Put(static_cast<const VX_FileLink3&>(l));
            break;
        }
        case 21: {
            VX_NamedFileLinkData data;
            a.ReadNamedFileLinkData(data);
            t.Put(data.name.value);
            t.Put(data.links.size());
            t.Put(data.columns);
            t.Put(data.rows);
            t.Put(data.path);
            t.Put(data.value);
            t.Put(data.flag);
            break;
        }
        default:
            t.Put(a.ReadLong());
            break;
    }
}

// Every step until the stream ends or fails, with the state after each.
std::string ReadAll(VX_IOF_Archive& archive, bool narrow) {
    Transcript t;
    while (!archive.Failed() && archive.Remaining() > 0) {
        Step(archive, t, narrow);
        t.Put(archive.Remaining());
    }
    t.Put(archive.Failed());
    t.Put(archive.Error());
    return t.text;
}

std::string& FilePath() {
    static std::string path;
    return path;
}

void RemoveFile() { unlink(FilePath().c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every run writes its input to the file: a memory file system keeps that quick.
    const char* tmp = std::getenv("TMPDIR");
    for (std::string folder :
         {std::string("/dev/shm"), std::string(tmp && tmp[0] == '/' ? tmp : "/tmp")}) {
        std::string pattern = folder + "/vx-fuzz-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0) continue;
        close(fd);
        FilePath() = pattern;
        std::atexit(RemoveFile);
        return 0;
    }
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* out = std::fopen(FilePath().c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
    std::string read[2][2];  // [narrow strings][from the file]
    for (bool narrow : {false, true}) {
        MemoryArchive memory(data, size);
        read[narrow][0] = ReadAll(*memory, narrow);
        ResourceBuffer buffer;
        if (!buffer.OpenFile(FilePath())) std::abort();
        VX_IOF_Archive fromFile(new VX_IOF_R<ResourceBuffer>(&buffer));
        read[narrow][1] = ReadAll(fromFile, narrow);
    }
    if (read[false][0] != read[false][1]) std::abort();  // the two modes read alike
    return 0;
}
