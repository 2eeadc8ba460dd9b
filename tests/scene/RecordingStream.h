// Test helpers for archive round trips: a stream that records every write of plain values in
// the archive's byte format (reads fail; a test may record more kinds), and a reading archive
// over a byte vector.
#pragma once

#include <memory>
#include <vector>

#include "scene/MediaControl.h"
#include "scene/VX_IOF_Archive.h"
#include "tools/ArchiveWriter.h"

namespace scene_test {

class RecordingStream : public VX_IOF_Virtual {
public:
    explicit RecordingStream(tools::ArchiveWriter& out) : out(out) {}

    void WriteWString(const kvi_string* v) override { out.WString(*v); }
    void WriteFloat(const float* v) override { out.Float(*v); }
    void WriteInt(const std::int32_t* v) override { out.Int(*v); }
    void WriteLong(const std::int32_t* v) override { out.Long(*v); }
    void WriteUInt(const std::uint32_t* v) override { out.UInt(*v); }
    void WriteInt64(const std::int64_t* v) override { out.Int64(*v); }
    void WriteShort(const std::int16_t* v) override { out.Short(*v); }
    void WriteByte(const std::uint8_t* v) override { out.Byte(*v); }
    void WriteBool(const bool* v) override { out.Bool(*v); }

    void ReadEmbeddedFile(VX_EmbeddedFile*) override { Fail("write-only"); }
    void ReadFileBlob(VX_FileBlob*) override { Fail("write-only"); }
    void ReadString(std::string*) override { Fail("write-only"); }
    void ReadWString(kvi_string*) override { Fail("write-only"); }
    void ReadDouble(double*) override { Fail("write-only"); }
    void ReadInt64(std::int64_t*) override { Fail("write-only"); }
    void ReadFloat(float*) override { Fail("write-only"); }
    void ReadPair(std::pair<std::uint32_t, std::uint32_t>*) override { Fail("write-only"); }
    void ReadInt(std::int32_t*) override { Fail("write-only"); }
    void ReadShort(std::int16_t*) override { Fail("write-only"); }
    void ReadUInt(std::uint32_t*) override { Fail("write-only"); }
    void ReadByte(std::uint8_t*) override { Fail("write-only"); }
    void ReadBool(bool*) override { Fail("write-only"); }
    void ReadLong(std::int32_t*) override { Fail("write-only"); }
    void ReadBytes(std::uint32_t, void*) override { Fail("write-only"); }
    bool Failed() const override { return failed; }
    const std::string& Error() const override { return error; }
    void Fail(const std::string& why) override {
        if (!failed) error = why;
        failed = true;
    }
    std::uint64_t Remaining() const override { return 0; }

protected:
    tools::ArchiveWriter& out;

private:
    bool failed = false;
    std::string error;
};

// An archive that records what is written to it.
struct Recording {
    Recording() : archive(new RecordingStream(writer)) {}
    const std::vector<std::uint8_t>& Bytes() const { return writer.Data(); }
    tools::ArchiveWriter writer;
    VX_IOF_Archive archive;
};

// Reads the bytes of a fixture.
struct Reading {
    explicit Reading(const tools::ArchiveWriter& w) : Reading(w.Data()) {}
    explicit Reading(std::vector<std::uint8_t> data)
        : bytes(std::move(data)), archive(bytes.data(), bytes.size()) {}
    VX_IOF_Archive* operator->() { return &*archive; }
    VX_IOF_Archive& operator*() { return *archive; }
    std::vector<std::uint8_t> bytes;
    MemoryArchive archive;
};

// Counts the changes announced to a parameter it is attached to.
class Counter : public MediaControlLink {
public:
    explicit Counter(MediaParam& p) { Link(&p); }
    void OnChange(MediaControl*) override { ++changes; }
    int changes = 0;
};

}  // namespace scene_test
