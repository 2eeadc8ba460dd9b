// VX_DocResManager: a scene document's resource manager. It keeps, keyed by the file links of
// the document's objects, the embedded bytes of every image, effect, mesh and sound the
// document uses, and turns them on request into device objects (textures, frame lists,
// compiled effects, meshes) that it caches for the document's life. It is the last object of
// the scene archive; each monitor's copy of the document has its own.
//
// Requests never fail loudly: a resource that cannot be made leaves a null texture or an
// empty record, and the requester draws nothing with it.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/d3dx9/d3dx9effect.h"
#include "player/KVI_DocResManagerTmp.h"
#include "player/MeshBuffers.h"
#include "player/RenderTargetSet.h"
#include "player/TextureCache.h"
#include "player/VX_SimpleMesh.h"
#include "scene/GuidKey.h"
#include "scene/VX_FileBlob.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Item.h"

class VX_IOF_Archive;

class VX_DocResManager : public VX_IOF_Item, public KVI_DocResManagerTmp {
public:
    VX_DocResManager();
    // Runs the lost pass first.
    ~VX_DocResManager() override;

    // Writes the manager: Save.
    void Store(VX_IOF_Archive& archive) const override;

    // Where a link holds no stored images: a module resource (".dll"), nothing (".gif"), or
    // the file the link names. An image-list blob becomes its images, anything else one image.
    bool LoadImageData(const VX_FileLink3& link, std::vector<ImageData>& out) override;

    // The document's frame list of an image link: the images the document stores for it
    // decoded on first request, module links (and links without a path) their one texture
    // from the cache.
    DocImageFrames& GetAnimatedTexture(const VX_FileLink3& link);
    // The size of a link's first frame: from the stored image's header while it is not
    // decoded (no texture then), else as GetAnimatedTexture gives it.
    TextureInfo GetPictureSize(const VX_FileLink3& link);
    // Lets go of the decoded frames of a link whose images the document stores, when nothing
    // else holds their textures: the next request decodes them again. True when they went.
    bool ForgetPicture(const VX_FileLink3& link);
    std::vector<DocImageFrames> GetAnimatedTextures(const std::vector<VX_ImageFileLink>& links);
    // One frame of the document's fallback picture (the program's own image 2), for objects
    // whose image cannot be found; no texture when even that is missing.
    TextureFrames GetFallbackFrames();
    // The frame list of a link whose frames are one packed module resource: delays and
    // embedded images.
    DocImageFrames& GetModuleImageSequence(const VX_FileLink3& link);
    std::vector<DocImageFrames> GetModuleImageSequences(const std::vector<VX_ImageFileLink>& links);

    // The mesh of an .X link with vertices of `stride` bytes (the player's callers pass 32):
    // from the link's stored bytes, else its module resource, else the file it names. An
    // empty record (vertex count 0) is tried again on the next request.
    MeshBuffers& GetMesh(const VX_FileLink3& link, unsigned int stride);

    // The compiled effect of an effect link, with one added reference for the caller (null
    // when it cannot be made): from the named module, else the program's own resources, else
    // the copy the document stores. Bytes that are not our effect format are not compiled;
    // then `fallback`, when given, names the effect to use instead; an empty link takes the
    // fallback straight away. A link whose effect could not be made is not tried again.
    void GetEffect(ComHolder<ID3DXEffect>& out, const VX_FileLink3& link,
                   const VX_FileLink3* fallback = nullptr);

    // The texture kept under a GUID, made on first request from the document's one stored
    // image for it. The caller may fill the holder itself.
    ComHolder<IDirect3DTexture9>& GetTextureByGuid(const GuidKey& key);

    // The render-target set kept under a GUID, made on first request at 512 x 512 with the
    // texture kept under the same GUID (if any) copied into its current texture.
    RenderTargetSet& GetRenderTargetSet(const GuidKey& key);

    // The quad mesh kept under a GUID, empty on first request: objects that fill a mesh and
    // draw it within their own draw (the generators' composite tiles) share one, rather than
    // each holding buffers as large as the view's tiles.
    VX_IndexedMesh<DX_V::PCT>& GetQuadMesh(const GuidKey& key);

    // The first data record of a link (a module link's bytes are fetched when none is
    // stored), or null.
    const VX_EmbeddedFile* GetResourceData(const VX_FileLink3& link);
    std::vector<VX_EmbeddedFile>& GetLinkDataList(const ResourceKey& key) { return linkData[key]; }

    // Build an image link together with its data and frames.
    void MakeImageLink(VX_ImageFileLink& out, const VX_EmbeddedFile& record);
    void MakeImageSequenceLink(VX_ImageFileLink& out, const std::vector<VX_EmbeddedFile>& records,
                               const std::vector<float>& delays);
    void MakeImageLinkWithDelay(float delay, VX_ImageFileLink& out, const kvi_string& path);

    // Write side: the data of a link whose object is being stored is listed for the archive.
    bool RegisterFileLink(const VX_FileLink3& link);
    bool RegisterImageFileLink(const VX_FileLink3& link);

    // The tables of archive versions 1 to 4; false when the version is unknown or the
    // stream failed.
    bool ReadTables(VX_IOF_Archive& archive, int version);
    void WriteTables(VX_IOF_Archive& archive);
    // Class name, version 4 and the tables; the write-side tables are emptied.
    void Save(VX_IOF_Archive& archive);

    // The lost and reset passes: losable objects, effects, render-target sets, in key order.
    void ReleaseDeviceResources();
    void ResetDeviceResources();

    TextureCache textureCache;
    std::map<ResourceKey, std::vector<VX_EmbeddedFile>> otherLinkData;
    std::map<ResourceKey, std::vector<VX_EmbeddedFile>> imageLinkData;
    std::map<ResourceKey, std::vector<float>> frameDelays;
    std::map<GuidKey, VX_FileBlob> guidImages;
    std::map<ResourceKey, DocImageFrames> imageFramesByLink;
    std::map<ResourceKey, MeshBuffers> meshesByLink;
    std::map<GuidKey, std::unique_ptr<RenderTargetSet>> renderTargetsByKey;
    std::map<GuidKey, std::unique_ptr<VX_IndexedMesh<DX_V::PCT>>> quadMeshesByKey;
    std::map<ResourceKey, ComHolder<ID3DXEffect>> effectsByLink;
    std::map<ResourceKey, std::vector<VX_EmbeddedFile>> linkData;
    std::map<GuidKey, ComHolder<IDirect3DTexture9>> texturesByKey;
    // Effect links that could not be made, so they are not compiled again on every request.
    std::set<ResourceKey> failedEffects;
    // The image links whose records the document stores (in linkData), decoded on request,
    // with their frames' delays.
    std::map<ResourceKey, std::vector<float>> storedImages;
    // What the sound objects made of a linked sound file (its samples on the sound device),
    // kept for the document's life so that every object playing the file shares it.
    std::map<ResourceKey, std::shared_ptr<void>> soundsByLink;

private:
    // The frames of a link of storedImages from its records, with their delays.
    void DecodeStoredImages(const ResourceKey& key, DocImageFrames& frames);
    void InitRenderTargetSet(RenderTargetSet& set, const GuidKey& key, UINT w, UINT h);
};

// The manager of the current document: the document slot turned back into the manager it
// belongs to; null when no document is current.
VX_DocResManager* GetCurrentResManager();

// A module image sequence: u32 delay count, the delays, u32 record count, the embedded-file
// records. False, with nothing taken, when a count does not fit in the bytes or the records
// are cut short.
bool ReadModuleImageSequence(const void* bytes, std::size_t size, std::vector<float>& delays,
                             std::vector<VX_EmbeddedFile>& records);

// Reads the manager's object section (class name, version, tables) into a new manager;
// null when the archive cannot be read.
VX_DocResManager* ReadDocResManager(VX_IOF_Archive& archive);
