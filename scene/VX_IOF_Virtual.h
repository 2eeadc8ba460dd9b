// VX_IOF_Virtual: the archive's abstract stream, one typed write and one typed read per
// kind of item; VX_IOF_R<ResourceBuffer>: the only implementation, whose reads come from
// a ResourceBuffer and whose writes do nothing (the player never writes archives).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "scene/ResourceBuffer.h"
#include "scene/VX_FileBlob.h"

class VX_IOF_Virtual {
public:
    virtual ~VX_IOF_Virtual() = default;

    virtual void WriteEmbeddedFile(const VX_EmbeddedFile*) {}
    virtual void WriteFileBlob(const VX_FileBlob*) {}
    virtual void WriteWString(const kvi_string*) {}
    virtual void WriteInt64(const std::int64_t*) {}
    virtual void WriteFloat(const float*) {}
    virtual void WritePair(const std::pair<std::uint32_t, std::uint32_t>*) {}
    virtual void WriteInt(const std::int32_t*) {}
    virtual void WriteShort(const std::int16_t*) {}
    virtual void WriteUInt(const std::uint32_t*) {}
    virtual void WriteByte(const std::uint8_t*) {}
    virtual void WriteBool(const bool*) {}
    virtual void WriteLong(const std::int32_t*) {}
    virtual void WriteBytes(std::uint32_t, const void*) {}

    virtual void ReadEmbeddedFile(VX_EmbeddedFile* dest) = 0;
    virtual void ReadFileBlob(VX_FileBlob* dest) = 0;
    virtual void ReadString(std::string* dest) = 0;
    virtual void ReadWString(kvi_string* dest) = 0;
    virtual void ReadDouble(double* dest) = 0;
    virtual void ReadInt64(std::int64_t* dest) = 0;
    virtual void ReadFloat(float* dest) = 0;
    virtual void ReadPair(std::pair<std::uint32_t, std::uint32_t>* dest) = 0;
    virtual void ReadInt(std::int32_t* dest) = 0;
    virtual void ReadShort(std::int16_t* dest) = 0;
    virtual void ReadUInt(std::uint32_t* dest) = 0;
    virtual void ReadByte(std::uint8_t* dest) = 0;
    virtual void ReadBool(bool* dest) = 0;
    virtual void ReadLong(std::int32_t* dest) = 0;
    virtual void ReadBytes(std::uint32_t size, void* dest) = 0;

    // The sticky failed state of the stream (a read past the end, a length that cannot
    // fit, an object the registries cannot create), and its first reason.
    virtual bool Failed() const = 0;
    virtual const std::string& Error() const = 0;
    virtual void Fail(const std::string& why) = 0;
    // Bytes left to read; bounds every count before anything is allocated.
    virtual std::uint64_t Remaining() const = 0;
};

template <class Buffer>
class VX_IOF_R;

template <>
class VX_IOF_R<ResourceBuffer> final : public VX_IOF_Virtual {
public:
    explicit VX_IOF_R(ResourceBuffer* buffer) : buffer(buffer) {}

    void ReadEmbeddedFile(VX_EmbeddedFile* dest) override;
    void ReadFileBlob(VX_FileBlob* dest) override;
    void ReadString(std::string* dest) override { buffer->ReadString(dest); }
    void ReadWString(kvi_string* dest) override { buffer->ReadWString(dest, false); }
    void ReadDouble(double* dest) override { buffer->Read(dest, 8); }
    void ReadInt64(std::int64_t* dest) override { buffer->Read(dest, 8); }
    void ReadFloat(float* dest) override { buffer->Read(dest, 4); }
    void ReadPair(std::pair<std::uint32_t, std::uint32_t>* dest) override {
        buffer->Read(&dest->first, 4);
        buffer->Read(&dest->second, 4);
    }
    void ReadInt(std::int32_t* dest) override { buffer->Read(dest, 4); }
    void ReadShort(std::int16_t* dest) override { buffer->Read(dest, 2); }
    void ReadUInt(std::uint32_t* dest) override { buffer->Read(dest, 4); }
    void ReadByte(std::uint8_t* dest) override { buffer->Read(dest, 1); }
    // Any nonzero byte is true.
    void ReadBool(bool* dest) override {
        std::uint8_t b = *dest ? 1 : 0;
        buffer->Read(&b, 1);
        *dest = b != 0;
    }
    void ReadLong(std::int32_t* dest) override { buffer->Read(dest, 4); }
    void ReadBytes(std::uint32_t size, void* dest) override { buffer->Read(dest, size); }

    bool Failed() const override { return buffer->Failed(); }
    const std::string& Error() const override { return buffer->Error(); }
    void Fail(const std::string& why) override { buffer->Fail(why); }
    std::uint64_t Remaining() const override { return buffer->Remaining(); }

private:
    ResourceBuffer* buffer;  // not owned
};
