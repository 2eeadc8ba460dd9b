// VX_IOF_Archive: what every load and store operation receives. It owns the stream and
// adds the archive operations (GUIDs as text, 32-bit vectors, embedded-file lists,
// bounded counts) and the typed object reads that create objects through the reader
// registries by the class name stored before each object.
//
// Bad input never crashes a load: a read past the end, a count or length that cannot fit
// in the bytes left, a class without a reader or objects nested too deep put the stream
// into a failed state. From then on reads yield zeros and typed reads yield null;
// Failed() and Error() tell the loader, which reports the scene as unreadable.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "scene/ReaderRegistry.h"
#include "scene/VX_IOF_Virtual.h"
#include "scene/kvi_string.h"

class VX_IOF_Item;
class KVI_IOF_Item;
class KVI_Timing;
class VX_SlideContainer;
class KVI_VGraph;
class KVI_VGeom2D;
class KVI_VFigure;
class VX_2D_Light;
class KVI_TextureSRC;
class KVI_PtclSys_Geometry;
class KVI_PSTree_Node;
class KVI_PtclSys_Physics;
class KVI_ParticlSystem_Effect;
class KVI_PtclSys_Node;
class VX_FileLink3;
class VX_ImageFileLink;
struct VX_NamedFileLinkData;

class VX_IOF_Archive {
public:
    // Takes ownership of the stream.
    explicit VX_IOF_Archive(VX_IOF_Virtual* stream) : stream(stream) {}
    VX_IOF_Archive(const VX_IOF_Archive&) = delete;
    VX_IOF_Archive& operator=(const VX_IOF_Archive&) = delete;
    // Would open an output file for a preset; the player writes no archives.
    virtual int Open(kvi_string folder, kvi_string file) { return 0; }
    virtual ~VX_IOF_Archive() = default;

    VX_IOF_Virtual* Stream() const { return stream.get(); }

    // Typed reads of the stream, in pointer form and in value form.
    void ReadWString(kvi_string* v) { stream->ReadWString(v); }
    void ReadString(std::string* v) { stream->ReadString(v); }
    void ReadInt(std::int32_t* v) { stream->ReadInt(v); }
    void ReadLong(std::int32_t* v) { stream->ReadLong(v); }
    void ReadUInt(std::uint32_t* v) { stream->ReadUInt(v); }
    void ReadShort(std::int16_t* v) { stream->ReadShort(v); }
    void ReadFloat(float* v) { stream->ReadFloat(v); }
    void ReadDouble(double* v) { stream->ReadDouble(v); }
    void ReadInt64(std::int64_t* v) { stream->ReadInt64(v); }
    void ReadByte(std::uint8_t* v) { stream->ReadByte(v); }
    void ReadBool(bool* v) { stream->ReadBool(v); }
    void ReadPair(std::pair<std::uint32_t, std::uint32_t>* v) { stream->ReadPair(v); }
    void ReadBytes(std::uint32_t size, void* dest) { stream->ReadBytes(size, dest); }
    void ReadFileBlob(VX_FileBlob* v) { stream->ReadFileBlob(v); }

    kvi_string ReadWString() { return Value<kvi_string>(&VX_IOF_Virtual::ReadWString); }
    std::int32_t ReadInt() { return Value<std::int32_t>(&VX_IOF_Virtual::ReadInt); }
    std::int32_t ReadLong() { return Value<std::int32_t>(&VX_IOF_Virtual::ReadLong); }
    std::uint32_t ReadUInt() { return Value<std::uint32_t>(&VX_IOF_Virtual::ReadUInt); }
    std::int16_t ReadShort() { return Value<std::int16_t>(&VX_IOF_Virtual::ReadShort); }
    float ReadFloat() { return Value<float>(&VX_IOF_Virtual::ReadFloat); }
    std::int64_t ReadInt64() { return Value<std::int64_t>(&VX_IOF_Virtual::ReadInt64); }
    std::uint8_t ReadByte() { return Value<std::uint8_t>(&VX_IOF_Virtual::ReadByte); }
    bool ReadBool() { return Value<bool>(&VX_IOF_Virtual::ReadBool); }

    // A base-class section header: the class name (read and ignored) and the version.
    std::int32_t ReadSectionHeader();
    // The same header written: the class name, then the version.
    void WriteSectionHeader(const char16_t* className, std::int32_t version = 1);
    // Value-form writes of the stream.
    void WriteInt(std::int32_t v) { stream->WriteInt(&v); }
    void WriteUInt(std::uint32_t v) { stream->WriteUInt(&v); }
    void WriteFloat(float v) { stream->WriteFloat(&v); }

    // An element count (ReadInt) for a list whose items take at least `minItemBytes`
    // bytes each: a negative count reads no items, and a count the bytes left cannot
    // hold fails the stream and gives 0, so nothing is allocated from a bad count.
    std::int32_t ReadCount(std::uint32_t minItemBytes);

    // GUID as its registry text "{8-4-4-4-12}"; text that does not parse gives the null
    // GUID (the stream itself is still in step).
    void ReadGuid(GUID& guid);
    void WriteGuid(const GUID& guid);
    // Count, then that many 4-byte values copied as they stand.
    template <class T>
    void Read32BitVector(std::vector<T>& values) {
        static_assert(sizeof(T) == 4);
        std::int32_t count = ReadCount(4);
        values.clear();
        values.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i) {
            T v{};
            stream->ReadBytes(4, &v);
            values.push_back(v);
        }
    }
    void ReadEmbeddedFile(VX_EmbeddedFile& file);
    void ReadEmbeddedFileList(std::list<VX_EmbeddedFile>& files);
    // Count, then each element's Store. Elements are shared holders of VX_IOF_Item.
    template <class Holders>
    void WriteItemVector(const Holders& items) {
        std::int32_t count = std::int32_t(items.size());
        stream->WriteInt(&count);
        for (const auto& item : items) item->Store(*this);
    }

    // File links: a wide path and an 8-byte value, assigned without announcement; a count
    // and that many image links; a named link list by its record version. Defined with the
    // link classes.
    void ReadFileLink(VX_FileLink3& link);
    // The link as ReadFileLink takes it: the wide path, then the 8-byte value.
    void WriteFileLink(const VX_FileLink3& link);
    void ReadImageFileLink(VX_ImageFileLink& link);
    void ReadImageLinkVector(std::vector<VX_ImageFileLink>& links);
    void ReadNamedFileLinkData(VX_NamedFileLinkData& data);

    // Typed object reads: class name and version from the archive, the object from the
    // registry of that base. Null for an unknown class (which fails the stream) or a
    // failed load. The caller owns the result.
    VX_IOF_Item* ReadObject();
    template <class Base>
    Base* ReadItem();
    KVI_Timing* ReadTimeLine() { return ReadItem<KVI_Timing>(); }
    VX_SlideContainer* ReadSlide() { return ReadItem<VX_SlideContainer>(); }
    KVI_VGraph* ReadVGraph() { return ReadItem<KVI_VGraph>(); }
    KVI_VGeom2D* ReadVGeom2D() { return ReadItem<KVI_VGeom2D>(); }
    KVI_VFigure* ReadVFigure() { return ReadItem<KVI_VFigure>(); }
    VX_2D_Light* Read2DLight() { return ReadItem<VX_2D_Light>(); }
    KVI_TextureSRC* ReadTextureSource() { return ReadItem<KVI_TextureSRC>(); }
    // Particle items checked against their class with a run-time cast; an object of
    // another class gives null. Defined with the particle engine's classes.
    KVI_PtclSys_Geometry* ReadGeometry();
    KVI_PSTree_Node* ReadTreeNode();
    KVI_PtclSys_Physics* ReadPhysics();
    KVI_ParticlSystem_Effect* ReadEffect();
    KVI_PtclSys_Node* ReadNode();

    bool Failed() const { return stream->Failed(); }
    const std::string& Error() const { return stream->Error(); }
    // The class of the innermost object being read when the stream failed (UTF-8), empty when
    // it failed outside any object or has not failed.
    const std::string& FailedClass() const { return failedClass; }
    void Fail(const std::string& why) { stream->Fail(why); }
    std::uint64_t Remaining() const { return stream->Remaining(); }

    // Objects may nest this deep (slides in shows, nodes in trees ...).
    static constexpr int MaxNesting = 64;

private:
    template <class T, class F>
    T Value(F read) {
        T v{};
        (stream.get()->*read)(&v);
        return v;
    }
    bool BeginObject(kvi_string* className, std::int32_t* version);
    void EndObject();
    std::nullptr_t UnknownClass(const kvi_string& className);

    std::unique_ptr<VX_IOF_Virtual> stream;
    int depth = 0;
    // Class names of the objects being read, outermost first.
    std::vector<kvi_string> openClasses;
    std::string failedClass;
};

template <class Base>
Base* VX_IOF_Archive::ReadItem() {
    kvi_string className;
    std::int32_t version = 0;
    if (!BeginObject(&className, &version)) return nullptr;
    auto& registry = ReaderRegistry<Base>();
    auto it = registry.find(className);
    if (it == registry.end()) return UnknownClass(className);
    Base* object = it->second->Create(*this, version);  // null when its load failed
    EndObject();
    return object;
}

// An archive over a block of memory (the locked scene resource, an image list): the
// buffer, its stream and the archive in one object.
class MemoryArchive {
public:
    MemoryArchive(const void* data, std::size_t size)
        : buffer(data, size), archive(new VX_IOF_R<ResourceBuffer>(&buffer)) {}
    VX_IOF_Archive& operator*() { return archive; }
    VX_IOF_Archive* operator->() { return &archive; }

private:
    ResourceBuffer buffer;
    VX_IOF_Archive archive;
};
