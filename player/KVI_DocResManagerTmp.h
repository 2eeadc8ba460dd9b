// KVI_DocResManagerTmp: the part of a document's resource manager that turns the raw image
// bytes of image links into TextureFrames; how the bytes are found when the document holds
// none is its one virtual operation.
#pragma once

#include <map>
#include <vector>

#include "player/ImageData.h"
#include "player/KVI_DocResManager.h"
#include "player/TextureFrames.h"

class VX_FileLink3;

// The document tables are keyed by a link's path (or module name) and value.
ResourceKey LinkKey(const VX_FileLink3& link);

class KVI_DocResManagerTmp : public KVI_DocResManager {
public:
    virtual ~KVI_DocResManagerTmp() = default;

    // Fills `out` with the images of a link the document holds no bytes for; true when it
    // found any.
    virtual bool LoadImageData(const VX_FileLink3& link, std::vector<ImageData>& out) = 0;

    // The document's frames of an image link, made on first request from its stored bytes
    // (or the bytes LoadImageData finds); ".gif" links become DXT1 textures. `filter` is
    // the D3DX filter that fits the image to its texture.
    TextureFrames& GetImageTextures(const VX_FileLink3& link, DWORD filter);

    // The raw image bytes of each image link.
    std::map<ResourceKey, std::vector<ImageData>> imageDataByLink;
    // Image bytes to be written with the document (and those of an archive while it is read).
    std::map<ResourceKey, std::vector<ImageData>> pendingImageData;
    std::map<ResourceKey, TextureFrames> textureFramesByLink;
};
