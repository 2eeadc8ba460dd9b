/*
 * Holds a document's pictures, meshes, effects and render targets, found by link or GUID key and
 * mostly created on first request. The records in linkData are the common source: reading the
 * archive fills them, and the getters make device objects from them. Saving goes through a second
 * set of tables, which RegisterFileLink and RegisterImageFileLink fill for the links to be kept
 * and which WriteTables writes and empties. ReleaseDeviceResources and ResetDeviceResources stand
 * on either side of a device reset.
 */
#include "player/VX_DocResManager.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/resources.h"
#include "player/CurrentDevice.h"
#include "scene/DocumentContext.h"
#include "scene/VX_IOF_Archive.h"

namespace {

const WCHAR DdsType[] = u"DDS";

// The managers alive now, so the document slot is turned back into a manager only when it
// holds one.
std::set<const KVI_DocResManager*>& LiveManagers() {
    // As a local static the set is built on the first call, so it is ready for a manager
    // constructed at any point of start-up.
    static std::set<const KVI_DocResManager*> managers;
    return managers;
}

// A link's record of its module resource: the id and the module named by the link's path.
VX_EmbeddedFile ModuleRecord(const VX_FileLink3& link) {
    return VX_EmbeddedFile(int(link.value), link.path);
}

// An empty path counts as a module as well as a .dll path. The getters use this to choose between
// a module resource and a file.
bool NamesModule(const VX_FileLink3& link) {
    return link.path.empty() || link.GetExtension() == u".dll";
}

// Effect files of our format begin with "vxfx", after blanks and comments.
bool IsOurEffectFormat(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    // EF BB BF is the UTF-8 byte order mark, which may come before the text.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;
    while (i < n) {
        if (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n') {
            ++i;
        } else if (i + 1 < n && p[i] == '/' && p[i + 1] == '/') {
            while (i < n && p[i] != '\n') ++i;
        } else if (i + 1 < n && p[i] == '/' && p[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(p[i] == '*' && p[i + 1] == '/')) ++i;
            i += 2;
        } else {
            break;
        }
    }
    return i + 4 <= n && std::memcmp(p + i, "vxfx", 4) == 0;
}

// Embedded-file lists of the archive, as vectors.
std::vector<VX_EmbeddedFile> ReadRecordList(VX_IOF_Archive& archive) {
    std::list<VX_EmbeddedFile> list;
    archive.ReadEmbeddedFileList(list);
    return {std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())};
}

// A key takes at least a wide string (4 bytes) and an int64.
constexpr std::uint32_t KeyBytes = 12;

void ReadLinkDataTable(VX_IOF_Archive& archive,
                       std::map<ResourceKey, std::vector<VX_EmbeddedFile>>& table) {
    // The smallest entry is a key of 12 bytes and a record count of 4, so 16 bytes.
    const std::int32_t count = archive.ReadCount(KeyBytes + 4);
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        ResourceKey key = ReadResourceKey(archive);
        // A key that occurs twice keeps its later list. A key read while the archive fails still
        // makes an entry, so ReadTables tests Failed before it uses the table.
        table[key] = ReadRecordList(archive);
    }
}

// Image records: u32 version (ignored), int32 byte count, the bytes, float delay.
bool ReadImageRecords(VX_IOF_Archive& archive, std::vector<ImageData>& out) {
    // An image without bytes still takes 12: version, byte count and delay, 4 each.
    const std::int32_t count = archive.ReadCount(12);
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        archive.ReadUInt();
        const std::int32_t n = archive.ReadInt();
        // The size is tested before the allocation, and the 4 stands for the delay that follows
        // the bytes: with 100 bytes remaining, 96 passes and 97 fails. The sum is made in 64 bits
        // because the largest int32 plus 4 would overflow.
        if (n < 0 || std::uint64_t(n) + 4 > archive.Remaining()) {
            archive.Fail("an image of " + std::to_string(n) + " bytes does not fit");
            return false;
        }
        ImageData image;
        image.Allocate(n);
        archive.ReadBytes(std::uint32_t(n), image.MutableBytes());
        image.delay = archive.ReadFloat();
        out.push_back(std::move(image));
    }
    return !archive.Failed();
}

void WriteKey(VX_IOF_Virtual& out, const ResourceKey& key) {
    out.WriteWString(&key.name);
    out.WriteInt64(&key.value);
}
void WriteInt(VX_IOF_Virtual& out, std::int32_t v) { out.WriteInt(&v); }

// Writes what ReadLinkDataTable reads: the number of keys, then for each key the key, its record
// count and its records. The two have to change together.
void WriteLinkDataTable(VX_IOF_Virtual& out,
                        const std::map<ResourceKey, std::vector<VX_EmbeddedFile>>& table) {
    WriteInt(out, std::int32_t(table.size()));
    for (const auto& [key, records] : table) {
        WriteKey(out, key);
        WriteInt(out, std::int32_t(records.size()));
        for (const VX_EmbeddedFile& record : records) out.WriteEmbeddedFile(&record);
    }
}

// The image link maker of the file links: a link given a new path takes the link the
// current document makes for it.
VX_DocResManager* AsResManager(KVI_DocResManager* document) {
    // The set is searched by address alone, so a document that is not a manager is turned away
    // without being touched. The static casts below are not checked at run time and rely on this
    // test, since only the VX_DocResManager constructor inserts addresses.
    if (!document || !LiveManagers().count(document)) return nullptr;
    return static_cast<VX_DocResManager*>(static_cast<KVI_DocResManagerTmp*>(document));
}

void MakeLinkForPath(KVI_DocResManager& document, VX_ImageFileLink& out, const kvi_string& path) {
    // With a live manager the link's picture is also looked up and cached; without one the link
    // gets just the path and its stamp.
    if (VX_DocResManager* manager = AsResManager(&document))
        manager->MakeImageLinkWithDelay(0.0f, out, path);
    else
        out.Assign(path, FileStamp(path));
}

// The comma expression runs SetImageLinkMaker while the program's statics are initialised; the
// constant exists to give that call a place.
const bool linkMakerInstalled = (SetImageLinkMaker(&MakeLinkForPath), true);

}  // namespace

VX_DocResManager* GetCurrentResManager() { return AsResManager(GetCurrentDocument()); }

VX_DocResManager::VX_DocResManager() {
    // The cast picks the base class address, the same one AsResManager searches for; the address
    // of the whole object may differ from it.
    LiveManagers().insert(static_cast<KVI_DocResManager*>(this));
}

VX_DocResManager::~VX_DocResManager() {
    // Runs while the effect and render target maps still exist, since members are destroyed after
    // this body.
    ReleaseDeviceResources();
    LiveManagers().erase(static_cast<KVI_DocResManager*>(this));
}

// ---- archive ----------------------------------------------------------------------------

VX_DocResManager* ReadDocResManager(VX_IOF_Archive& archive) {
    // The class name is read to move past it and is not compared. The caller owns the manager
    // returned; when the tables fail, the unique_ptr deletes the partly filled one.
    archive.ReadWString();
    const std::int32_t version = archive.ReadInt();
    if (archive.Failed()) return nullptr;
    auto manager = std::make_unique<VX_DocResManager>();
    if (!manager->ReadTables(archive, version)) return nullptr;
    return manager.release();
}

// Each version adds to the one before: 1 has the image links and frame delays, 2 adds the other
// links, 3 the GUID images and 4 the image records. An older archive therefore returns early,
// after its last table. The tables are read into the write-side maps and then copied or converted
// into the maps the getters use.
bool VX_DocResManager::ReadTables(VX_IOF_Archive& archive, int version) {
    if (version < 1 || version > 4) {
        archive.Fail("resource tables of unknown version " + std::to_string(version));
        return false;
    }
    ReadLinkDataTable(archive, imageLinkData);
    const std::int32_t delayCount = archive.ReadCount(KeyBytes + 4);
    for (std::int32_t i = 0; i < delayCount && !archive.Failed(); ++i) {
        ResourceKey key = ReadResourceKey(archive);
        archive.Read32BitVector(frameDelays[key]);
    }
    if (archive.Failed()) return false;

    // The stored images are decoded on their first request (GetAnimatedTexture): a show of
    // many pictures decodes those of the slides it builds, not all of them before its first
    // frame.
    for (const auto& [key, records] : imageLinkData) {
        linkData[key] = records;
        auto delays = frameDelays.find(key);
        // The entry is made even when there are no delays, because its presence is what tells
        // GetAnimatedTexture, GetPictureSize and ForgetPicture that the key's picture comes from
        // stored records.
        storedImages[key] = delays != frameDelays.end() ? delays->second : std::vector<float>();
    }
    imageLinkData.clear();
    if (version == 1) return true;

    ReadLinkDataTable(archive, otherLinkData);
    if (archive.Failed()) return false;
    // emplace leaves an existing key alone, so a link found in both tables keeps its image
    // records.
    for (const auto& [key, records] : otherLinkData) linkData.emplace(key, records);
    if (version == 2) return true;

    // A GUID text, a string, a flag and a blob of at least its size and name.
    const std::int32_t guidCount = archive.ReadCount(4 + 4 + 1 + 8);
    for (std::int32_t i = 0; i < guidCount && !archive.Failed(); ++i) {
        GuidKey key;
        archive.ReadGuid(key.id);
        key.text = archive.ReadWString();
        key.flag = archive.ReadBool();
        VX_FileBlob blob;
        archive.ReadFileBlob(&blob);
        guidImages[key] = std::move(blob);
    }
    if (archive.Failed()) return false;
    for (const auto& [key, blob] : guidImages) {
        ComHolder<IDirect3DTexture9> texture;
        D3DXIMAGE_INFO info{};
        // The result is not tested here: if the holder is still empty, GetTextureByGuid tries
        // again from the bytes kept below.
        LoadMemoryTexture(blob.Data(), blob.Size(), texture, info);
        texturesByKey[key] = texture;
        ImageData image;
        image.Assign(blob.Data(), blob.Size());
        // Only the GUID goes into this key, not the text or the flag, so entries with the same
        // GUID share one slot and the last one read fills it.
        imageDataByLink[GuidToResourceKey(key.id)] = {image};
    }
    guidImages.clear();
    if (version == 3) return true;

    const std::int32_t pendingCount = archive.ReadCount(KeyBytes + 4);
    for (std::int32_t i = 0; i < pendingCount && !archive.Failed(); ++i) {
        ResourceKey key = ReadResourceKey(archive);
        std::vector<ImageData>& images = pendingImageData[key];
        images.clear();
        ReadImageRecords(archive, images);
    }
    if (archive.Failed()) return false;
    // A key already filled from a GUID image keeps that image, as emplace does not replace it.
    for (auto& [key, images] : pendingImageData) imageDataByLink.emplace(key, images);
    pendingImageData.clear();
    imageLinkData.clear();
    frameDelays.clear();
    otherLinkData.clear();
    guidImages.clear();
    return true;
}

// Writes five tables in the order ReadTables reads them for version 4. They are emptied at the
// end, so links must be registered again before the next save or they are not in it.
void VX_DocResManager::WriteTables(VX_IOF_Archive& archive) {
    VX_IOF_Virtual& out = *archive.Stream();
    WriteLinkDataTable(out, imageLinkData);
    WriteInt(out, std::int32_t(frameDelays.size()));
    for (const auto& [key, delays] : frameDelays) {
        WriteKey(out, key);
        WriteInt(out, std::int32_t(delays.size()));
        for (float d : delays) out.WriteFloat(&d);
    }
    WriteLinkDataTable(out, otherLinkData);
    WriteInt(out, std::int32_t(guidImages.size()));
    for (const auto& [key, blob] : guidImages) {
        archive.WriteGuid(key.id);
        out.WriteWString(&key.text);
        out.WriteBool(&key.flag);
        out.WriteFileBlob(&blob);
    }
    WriteInt(out, std::int32_t(pendingImageData.size()));
    for (const auto& [key, images] : pendingImageData) {
        WriteKey(out, key);
        WriteInt(out, std::int32_t(images.size()));
        for (const ImageData& image : images) {
            const std::uint32_t recordVersion = 1;
            out.WriteUInt(&recordVersion);
            out.WriteInt(&image.byteCount);
            // The bytes follow their count and precede the delay, as ReadImageRecords expects; its
            // size test counts on that delay coming last.
            out.WriteBytes(std::uint32_t(image.byteCount), image.Bytes());
            out.WriteFloat(&image.delay);
        }
    }
    pendingImageData.clear();
    imageLinkData.clear();
    frameDelays.clear();
    otherLinkData.clear();
    guidImages.clear();
}

void VX_DocResManager::Save(VX_IOF_Archive& archive) {
    // The 4 names the layout of WriteTables. A change of layout needs a new number here and a
    // matching branch and upper limit in ReadTables.
    archive.WriteSectionHeader(u"VX_DocResManager", 4);
    WriteTables(archive);
}

// Writing empties the write-side tables, so a store changes the manager.
void VX_DocResManager::Store(VX_IOF_Archive& archive) const {
    const_cast<VX_DocResManager*>(this)->Save(archive);
}

// Copies the link's records into the table the next save writes. A link without records is saved
// with an empty list; one with an empty path is left out, and the result is true in both cases.
bool VX_DocResManager::RegisterFileLink(const VX_FileLink3& link) {
    if (!link.path.empty()) {
        const ResourceKey key = LinkKey(link);
        otherLinkData[key] = linkData[key];
    }
    return true;
}

// Puts a picture into the tables for the next save. A link with an entry in textureFramesByLink is
// saved as image data with its delays; any other is saved as its embedded records, with the delays
// of its decoded frames or, failing those, the stored ones.
bool VX_DocResManager::RegisterImageFileLink(const VX_FileLink3& link) {
    if (link.path.empty()) return true;
    const ResourceKey key = LinkKey(link);
    auto frames = textureFramesByLink.find(key);
    if (frames == textureFramesByLink.end()) {
        auto docFrames = imageFramesByLink.find(key);
        auto stored = storedImages.find(key);
        if (docFrames != imageFramesByLink.end() && !docFrames->second.delays.empty()) {
            frameDelays[key] = docFrames->second.delays;
        } else if (stored != storedImages.end() && linkData[key].size() > 1 &&
                   !stored->second.empty()) {
            // Not decoded (or let go): the stored delays, no more than frames.
            std::vector<float> delays = stored->second;
            // Five stored delays for three records are cut to three, while two delays for three
            // records stay two.
            if (delays.size() > linkData[key].size()) delays.resize(linkData[key].size());
            frameDelays[key] = delays;
        }
        imageLinkData[key] = linkData[key];
    } else {
        frameDelays[key] = frames->second.delays;
        pendingImageData[key] = imageDataByLink[key];
    }
    return true;
}

// ---- images -----------------------------------------------------------------------------

namespace {

// The frames of each link in turn, as get gives them.
template <class Get>
std::vector<DocImageFrames> FramesOfEach(const std::vector<VX_ImageFileLink>& links, Get get) {
    // The callers' lambdas return by value, so the result holds copies and not references into the
    // cache: one for each link, in the same order, repeated links included.
    std::vector<DocImageFrames> out;
    out.reserve(links.size());
    for (const VX_ImageFileLink& link : links) out.push_back(get(link));
    return out;
}

// The records' textures appended to frames as its frames, with their delays; the size is the
// last record's.
void AppendFrames(DocImageFrames& frames, TextureCache& cache,
                  const std::vector<VX_EmbeddedFile>& records, const std::vector<float>& delays) {
    // Frames are added behind those already present, so GetModuleImageSequence clears the textures
    // before it calls this.
    for (const VX_EmbeddedFile& record : records) {
        TextureInfo info = cache.GetTexture(record);
        frames.textures.push_back(info.texture);
        frames.width = info.width;
        frames.height = info.height;
        frames.aspect = info.aspect;
    }
    frames.SetDelays(delays);
}

}  // namespace

// Appends the link's images to out without making textures. A .dll link is read from the module's
// resource and any other from disk; either source may be a single image or an image archive, which
// the leading magic decides. A .gif gives false and leaves out as it was.
bool VX_DocResManager::LoadImageData(const VX_FileLink3& link, std::vector<ImageData>& out) {
    const kvi_string extension = link.GetExtension();
    if (extension == u".gif") return false;
    if (extension == u".dll") {
        const BYTE* bytes = nullptr;
        std::size_t size = 0;
        if (!FindModuleResource(LoadResourceModule(link.path), int(link.value), DdsType, bytes,
                                size))
            return false;
        if (HasImageArchiveMagic(bytes, size)) return ReadImageListArchive(bytes, size, out);
        ImageData image;
        image.Assign(bytes, size);
        image.name = link.GetFileName();
        out.push_back(std::move(image));
        return true;
    }
    ImageData file;
    // A file of five bytes or fewer is refused, so the magic test below gets at least six.
    if (!file.LoadFile(link.path) || file.byteCount <= 5) return false;
    if (HasImageArchiveMagic(file.Bytes(), std::size_t(file.byteCount)))
        return ReadImageListArchive(file.Bytes(), std::size_t(file.byteCount), out);
    file.name = link.GetFileName();
    out.push_back(std::move(file));
    return true;
}

void VX_DocResManager::DecodeStoredImages(const ResourceKey& key, DocImageFrames& frames) {
    const std::vector<VX_EmbeddedFile>& records = linkData[key];
    // There is one slot for each record, in record order, so texture i belongs to stored delay i.
    // Assigning also replaces any slots left from before.
    frames.textures.assign(records.size(), ComHolder<IDirect3DTexture9>());
    for (std::size_t i = 0; i < records.size(); ++i) {
        TextureInfo info = textureCache.GetTexture(records[i]);
        frames.textures[i] = info.texture;
        frames.width = info.width;
        frames.height = info.height;
        frames.aspect = info.aspect;
    }
    // A single picture is not animated, so its delays are left alone.
    if (records.size() > 1) frames.SetDelays(storedImages[key]);
}

// Gives a picture's size, where possible from the image header alone, so that layout does not
// force a decode. A picture that is already decoded, was not stored, or whose last record lacks a
// name or bytes goes through GetAnimatedTexture. If the header cannot be read, the size is
// returned as constructed.
TextureInfo VX_DocResManager::GetPictureSize(const VX_FileLink3& link) {
    const ResourceKey key = LinkKey(link);
    auto found = imageFramesByLink.find(key);
    const bool decoded = found != imageFramesByLink.end() && found->second.HasTexture();
    const std::vector<VX_EmbeddedFile>& records = linkData[key];
    // The frames take the size of the last record, which is decoded from its own bytes when it
    // has a file name and bytes (a module's picture is cached apart and made now).
    if (decoded || !storedImages.count(key) || records.empty() ||
        records.back().GetFileName().empty() || !records.back().HasData())
        return GetAnimatedTexture(link).GetFirstFrame();
    TextureInfo size;
    D3DXIMAGE_INFO info{};
    const VX_EmbeddedFile& last = records.back();
    if (SUCCEEDED(D3DXGetImageInfoFromFileInMemory(last.Data(), last.Size(), &info)))
        size.SetSize(info.Width, info.Height);
    return size;
}

// Lets go of a decoded picture and tells whether it did. This is limited to stored images, whose
// records stay in linkData, so that the next GetAnimatedTexture can decode them again.
bool VX_DocResManager::ForgetPicture(const VX_FileLink3& link) {
    const ResourceKey key = LinkKey(link);
    if (!storedImages.count(key)) return false;
    auto found = imageFramesByLink.find(key);
    if (found == imageFramesByLink.end() || !found->second.HasTexture()) return false;
    // Only while nothing but the list holds a texture: a picture still shown elsewhere
    // stays, so that it is not decoded twice.
    for (ComHolder<IDirect3DTexture9>& texture : found->second.textures) {
        if (!texture) continue;
        texture->AddRef();
        // Release returns the count that is left. A texture held by the list alone goes from 1 to
        // 2 and back to 1; with one more holder it comes back to 2 and the picture stays.
        if (texture->Release() > 1) return false;
    }
    // Reached after every texture has passed, so the frames go together or not at all. With the
    // delays gone, RegisterImageFileLink falls back to the stored ones.
    found->second.textures.clear();
    found->second.delays.clear();
    return true;
}

// Returns the cached entry itself, so changes made through the reference stay;
// MakeImageLinkWithDelay uses this. Stored pictures are decoded here and module pictures loaded. A
// link to a plain file that was not stored gets an entry without textures, as the disk is not read
// here.
DocImageFrames& VX_DocResManager::GetAnimatedTexture(const VX_FileLink3& link) {
    const ResourceKey key = LinkKey(link);
    DocImageFrames& frames = imageFramesByLink[key];
    if (frames.HasTexture()) return frames;
    if (storedImages.count(key)) {
        DecodeStoredImages(key, frames);
        return frames;
    }
    std::vector<VX_EmbeddedFile>& records = linkData[key];
    if (NamesModule(link)) {
        if (records.empty()) records.push_back(ModuleRecord(link));
        frames.SetSingle(textureCache.GetTexture(records.front()));
    }
    return frames;
}

TextureFrames VX_DocResManager::GetFallbackFrames() {
    TextureFrames frames;
    IDirect3DTexture9* texture = textureCache.GetDefaultTexture();
    if (!texture) return frames;
    frames.textures.emplace_back();
    frames.textures.back().Attach(texture);
    D3DSURFACE_DESC desc{};
    // The width test guards the division. The aspect is height over width, so 512 by 256 gives
    // 0.5; if the description fails, the sizes stay as constructed.
    if (texture->GetLevelDesc(0, &desc) == D3D_OK && desc.Width > 0) {
        frames.imageWidth = frames.textureWidth = desc.Width;
        frames.imageHeight = frames.textureHeight = desc.Height;
        frames.aspect = float(desc.Height) / float(desc.Width);
    }
    return frames;
}

std::vector<DocImageFrames> VX_DocResManager::GetAnimatedTextures(
    const std::vector<VX_ImageFileLink>& links) {
    return FramesOfEach(links, [this](const VX_FileLink3& l) { return GetAnimatedTexture(l); });
}

// Parses a delay count, the delays, a record count and the records. Everything is read into local
// vectors and moved out at the end, so a failure leaves the caller's vectors unchanged.
bool ReadModuleImageSequence(const void* bytes, std::size_t size, std::vector<float>& delays,
                             std::vector<VX_EmbeddedFile>& records) {
    MemoryArchive archive(bytes, size);
    const std::uint32_t delayCount = archive->ReadUInt();
    // The product is made in 64 bits: a count of 1073741824 times 4 would wrap to 0 in 32 bits and
    // pass, and the vector below would then be sized from it.
    if (archive->Failed() || std::uint64_t(delayCount) * 4 > archive->Remaining()) return false;
    std::vector<float> readDelays(delayCount);
    for (float& d : readDelays) d = archive->ReadFloat();
    // A record takes at least its id, an empty module, its size and an empty name.
    const std::uint32_t recordCount = archive->ReadUInt();
    // At 16 bytes a record, 40 remaining bytes allow two records and refuse three.
    if (archive->Failed() || std::uint64_t(recordCount) * 16 > archive->Remaining()) return false;
    std::vector<VX_EmbeddedFile> readRecords(recordCount);
    for (VX_EmbeddedFile& record : readRecords) archive->ReadEmbeddedFile(record);
    if (archive->Failed()) return false;
    delays = std::move(readDelays);
    records = std::move(readRecords);
    return true;
}

// Shares imageFramesByLink with GetAnimatedTexture, so whichever of the two first gives a key its
// texture serves both. When the resource is not found or does not parse, the entry stays without
// textures and the next call tries again.
DocImageFrames& VX_DocResManager::GetModuleImageSequence(const VX_FileLink3& link) {
    const ResourceKey key = LinkKey(link);
    DocImageFrames& frames = imageFramesByLink[key];
    if (frames.HasTexture()) return frames;
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    if (!FindModuleResource(LoadResourceModule(link.path), int(link.value), DdsType, bytes, size))
        return frames;
    std::vector<float> delays;
    std::vector<VX_EmbeddedFile> records;
    if (!ReadModuleImageSequence(bytes, size, delays, records)) return frames;

    frames.textures.clear();
    AppendFrames(frames, textureCache, records, delays);
    // Moving the records empties the local vector, so this has to follow AppendFrames. From here
    // on the link's records are the single frames, and those are what a save writes.
    linkData[key] = std::move(records);
    return frames;
}

std::vector<DocImageFrames> VX_DocResManager::GetModuleImageSequences(
    const std::vector<VX_ImageFileLink>& links) {
    return FramesOfEach(links, [this](const VX_FileLink3& l) { return GetModuleImageSequence(l); });
}

void VX_DocResManager::MakeImageLink(VX_ImageFileLink& out, const VX_EmbeddedFile& record) {
    const VX_FileLink3 link(record);
    const ResourceKey key = LinkKey(link);
    std::vector<VX_EmbeddedFile>& records = linkData[key];
    // Records the key already has are kept, while the frame below is always taken from the record
    // passed in.
    if (records.empty()) records.push_back(record);
    imageFramesByLink[key].SetSingle(textureCache.GetTexture(record));
    out = VX_ImageFileLink(link);
}

void VX_DocResManager::MakeImageSequenceLink(VX_ImageFileLink& out,
                                             const std::vector<VX_EmbeddedFile>& records,
                                             const std::vector<float>& delays) {
    // The first record's link stands for the whole sequence; without records it is an empty link.
    const VX_FileLink3 link = records.empty() ? VX_FileLink3() : VX_FileLink3(records.front());
    const ResourceKey key = LinkKey(link);
    DocImageFrames& frames = imageFramesByLink[key];
    // A sequence that already has textures is not added again, which would double both its records
    // and its frames.
    if (!frames.HasTexture()) {
        std::vector<VX_EmbeddedFile>& data = linkData[key];
        data.insert(data.end(), records.begin(), records.end());
        AppendFrames(frames, textureCache, records, delays);
    }
    out = VX_ImageFileLink(link);
}

void VX_DocResManager::MakeImageLinkWithDelay(float delay, VX_ImageFileLink& out,
                                              const kvi_string& path) {
    out = VX_ImageFileLink(path);
    DocImageFrames& frames = GetAnimatedTexture(out);
    // The delay is meant for a single picture: a sequence with two or more delays keeps its own,
    // and a delay of 0, as MakeLinkForPath passes, changes nothing.
    if (delay > 0.0f && frames.delays.size() <= 1) frames.SetDelays({delay});
}

// ---- other resources --------------------------------------------------------------------

MeshBuffers& VX_DocResManager::GetMesh(const VX_FileLink3& link, unsigned int stride) {
    const ResourceKey key = LinkKey(link);
    MeshBuffers& entry = meshesByLink[key];
    // The key is the link alone, so the stride matters just to the call that builds the mesh;
    // later calls get the same buffers. A mesh that did not load is tried again.
    if (entry.Loaded()) return entry;
    std::vector<VX_EmbeddedFile>& records = linkData[key];
    if (records.empty()) {
        // A record is added even for a plain file, where it stays without bytes. That gives the
        // code below a first record to test and sends the file case on to BuildMeshFromFile.
        VX_EmbeddedFile record = ModuleRecord(link);
        if (NamesModule(link)) record.LoadFromResource();
        records.push_back(std::move(record));
    }
    const VX_EmbeddedFile& first = records.front();
    if (first.HasData())
        BuildMeshFromMemory(first.Data(), first.Size(), stride, entry);
    else if (!NamesModule(link))
        BuildMeshFromFile(link.path, stride, entry);
    return entry;
}

void VX_DocResManager::GetEffect(ComHolder<ID3DXEffect>& out, const VX_FileLink3& link,
                                 const VX_FileLink3* fallback) {
    // An empty link names no file of its own: it is served by the class's fallback alone,
    // so the empty links of different classes never share one effect.
    if (link.GetPath().empty() && fallback && !fallback->GetPath().empty())
        return GetEffect(out, *fallback);
    const ResourceKey key = LinkKey(link);
    ComHolder<ID3DXEffect>& entry = effectsByLink[key];
    IDirect3DDevice9* device = CurrentD3DDevice();
    // A failure is remembered so that a broken effect is not compiled on each request. Without a
    // device nothing is tried or marked, so a later call can still succeed.
    if (!entry && device && !failedEffects.count(key)) {
        std::vector<VX_EmbeddedFile>& records = linkData[key];
        if (records.empty()) records.push_back(ModuleRecord(link));
        // Only a link that names a module is looked up in resources; a file link's effect
        // is the copy the document stores.
        const BYTE* bytes = nullptr;
        std::size_t size = 0;
        if (NamesModule(link) && FindModuleResource(LoadResourceModule(link.path), int(link.value),
                                                    RT_RCDATA, bytes, size))
            records.back().SetData(bytes, std::uint32_t(size));
        const VX_EmbeddedFile& source = records.back();
        if (source.HasData() && IsOurEffectFormat(source.Data(), source.Size()))
            D3DXCreateEffect(device, source.Data(), source.Size(), nullptr, nullptr, 0, nullptr,
                             entry.Out(), nullptr);
        // A fallback with the same key would only repeat the attempt that just failed. Otherwise
        // its effect is stored in this link's entry too, and later requests find it directly.
        if (!entry && fallback && LinkKey(*fallback) != key) {
            GetEffect(entry, *fallback);
        }
        if (!entry) failedEffects.insert(key);
    }
    out = entry;
}

ComHolder<IDirect3DTexture9>& VX_DocResManager::GetTextureByGuid(const GuidKey& key) {
    ComHolder<IDirect3DTexture9>& entry = texturesByKey[key];
    if (entry) return entry;
    auto images = imageDataByLink.find(GuidToResourceKey(key.id));
    IDirect3DDevice9* device = CurrentD3DDevice();
    // A texture is made from exactly one image; a key with several is left empty. It goes into the
    // managed pool, which Direct3D 9 restores itself after a device reset, so the device passes
    // below do not handle it.
    if (device && images != imageDataByLink.end() && images->second.size() == 1) {
        const ImageData& image = images->second.front();
        D3DXIMAGE_INFO info{};
        if (image.byteCount > 0)
            D3DXCreateTextureFromFileInMemoryEx(device, image.Bytes(), UINT(image.byteCount),
                                                D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE,
                                                0, &info, nullptr, entry.Out());
    }
    return entry;
}

RenderTargetSet& VX_DocResManager::GetRenderTargetSet(const GuidKey& key) {
    // The set lives behind a unique_ptr, so the reference returned stays good while the map grows.
    // A new set starts at 512 by 512.
    std::unique_ptr<RenderTargetSet>& entry = renderTargetsByKey[key];
    if (!entry) {
        entry = std::make_unique<RenderTargetSet>();
        entry->onDemand = true;
        InitRenderTargetSet(*entry, key, 512, 512);
    }
    return *entry;
}

VX_IndexedMesh<DX_V::PCT>& VX_DocResManager::GetQuadMesh(const GuidKey& key) {
    std::unique_ptr<VX_IndexedMesh<DX_V::PCT>>& entry = quadMeshesByKey[key];
    // A new mesh is returned empty, for the caller to fill.
    if (!entry) entry = std::make_unique<VX_IndexedMesh<DX_V::PCT>>();
    return *entry;
}

void VX_DocResManager::InitRenderTargetSet(RenderTargetSet& set, const GuidKey& key, UINT w,
                                           UINT h) {
    // find is used so that an unknown key adds no empty texture entry; the set is then given an
    // empty holder and the size.
    auto texture = texturesByKey.find(key);
    set.InitFromTexture(
        texture != texturesByKey.end() ? texture->second : ComHolder<IDirect3DTexture9>(), w, h);
}

// Returns the link's first record, or null when it has none. A .dll link is loaded on first
// request and its record kept whatever the load gave, so a result that is not null may still have
// no bytes. The pointer goes into linkData and lasts until that link's records change.
const VX_EmbeddedFile* VX_DocResManager::GetResourceData(const VX_FileLink3& link) {
    std::vector<VX_EmbeddedFile>& records = linkData[LinkKey(link)];
    if (records.empty() && link.GetExtension() == u".dll") {
        VX_EmbeddedFile record = ModuleRecord(link);
        record.LoadFromResource();
        records.push_back(std::move(record));
    }
    return records.empty() ? nullptr : &records.front();
}

// ---- device passes ----------------------------------------------------------------------

void VX_DocResManager::ReleaseDeviceResources() {
    // Direct3D 9 cannot reset a device while default pool resources are alive, so effects and
    // render targets let go of theirs first. The set objects stay in the map, because
    // ResetDeviceResources reads their sizes.
    NotifyLostDevice();
    for (auto& [key, effect] : effectsByLink)
        if (effect) effect->OnLostDevice();
    for (auto& [key, set] : renderTargetsByKey) set->ReleaseTextures();
}

void VX_DocResManager::ResetDeviceResources() {
    // To be called once the device has been reset. Each render target set is made again at the
    // width and height it had, from its key's texture if there is one.
    NotifyResetDevice();
    for (auto& [key, effect] : effectsByLink)
        if (effect) effect->OnResetDevice();
    for (auto& [key, set] : renderTargetsByKey)
        InitRenderTargetSet(*set, key, set->width, set->height);
}
