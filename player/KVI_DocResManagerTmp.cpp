/*
 * Makes a link's textures on demand, asking first the finished frames, then the stored bytes, then
 * LoadImageData.
 */
#include "player/KVI_DocResManagerTmp.h"

#include "scene/VX_FileLink3.h"

ResourceKey LinkKey(const VX_FileLink3& link) { return ResourceKey{link.path, link.value}; }

TextureFrames& KVI_DocResManagerTmp::GetImageTextures(const VX_FileLink3& link, DWORD filter) {
    const ResourceKey key = LinkKey(link);
    TextureFrames& entry = textureFramesByLink[key];
    // An entry left without a texture stays in the map and is tried again on the next request.
    if (entry.HasTexture()) return entry;
    std::vector<ImageData>& images = imageDataByLink[key];
    if (images.empty()) LoadImageData(link, images);
    CreateTexturesFromImageData(entry, images, link.GetExtension() == u".gif", filter);
    return entry;
}
