// TextureFrames and DocImageFrames: the textures and frame delays of one image link (a still
// picture or an animation), each stepping through its frames on a clock; TextureFrames also
// knows how much of its textures the image covers and premultiplies its colours once.
#pragma once

#include <vector>

#include "platform/d3dx9/d3dx9tex.h"
#include "player/ImageData.h"
#include "player/TextureInfo.h"
#include "scene/ComHolder.h"

// Set (2 bytes, value 1) on a texture whose colours have been premultiplied by alpha.
extern const GUID PremultipliedTag;

// The document's shared frame list of one image link.
struct DocImageFrames {
    std::vector<ComHolder<IDirect3DTexture9>> textures;
    // At most as many as textures; a list with fewer delays than textures never shows the
    // textures past the last delay.
    std::vector<float> delays;
    unsigned int width = 0;
    unsigned int height = 0;
    float aspect = 1.0f;
    float frameStart = 0.0f;
    unsigned int frameIndex = 0;

    // One frame: the info's texture and size; the clock restarts.
    void SetSingle(const TextureInfo& info);
    // The first texture (with a reference of its own) and the size; a null texture with
    // aspect 1.0 when there is none.
    TextureInfo GetFirstFrame() const;
    // Steps at most one frame when the current frame's delay has passed on clock t.
    void Advance(float t);
    // Takes the delays, dropping those without a texture.
    void SetDelays(const std::vector<float>& newDelays);
    // The texture of the current frame, or null.
    IDirect3DTexture9* CurrentTexture() const;
    bool HasTexture() const;
};

class TextureFrames {
public:
    TextureFrames() = default;
    TextureFrames(const TextureFrames&) = default;
    TextureFrames& operator=(const TextureFrames&) = default;
    TextureFrames(TextureFrames&& other) noexcept = default;
    TextureFrames& operator=(TextureFrames&& other) noexcept = default;

    // The same textures and delays; image and texture sizes both the frame list's size.
    static TextureFrames FromAnimatedTexture(const DocImageFrames& frames);

    // Clock t on the owner's time: a clock that went back restarts the frame at t; a frame
    // whose delay has passed (strictly) gives way to the next, wrapping.
    void AdvanceForward(float t);
    // The same stepping backwards: frame 0 gives way to the last.
    void AdvanceBackward(float t);
    void Rewind() {
        frameIndex = 0;
        frameClock = 0.0f;
    }
    // Premultiplies every texture not yet tagged and tags it; true.
    bool PremultiplyAlpha();
    // Tags every texture without touching its pixels (images stored premultiplied).
    void TagPremultiplied();

    IDirect3DTexture9* CurrentTexture() const;
    bool HasTexture() const;

    unsigned int imageWidth = 0;
    unsigned int imageHeight = 0;
    unsigned int textureWidth = 0;
    unsigned int textureHeight = 0;
    float uExtent = 1.0f;
    float vExtent = 1.0f;
    float aspect = 1.0f;
    std::vector<ComHolder<IDirect3DTexture9>> textures;
    std::vector<float> delays;
    unsigned int frameIndex = 0;
    float frameClock = 0.0f;
};

// Fills `frames` from image files: one texture and delay per image (a null texture for an
// image that does not decode), DXT1 when asked, with `filter` scaling the image to its
// texture (D3DX_FILTER_NONE keeps it unscaled in the top-left corner). True when at least
// one texture was made.
bool CreateTexturesFromImageData(TextureFrames& frames, const std::vector<ImageData>& images,
                                 bool asDxt1, DWORD filter);

// Multiplies the colours of level 0 by alpha / 256. True when done or nothing is needed
// (DXT1), false for formats other than A8R8G8B8 and DXT1.
bool PremultiplyTexture(IDirect3DTexture9* texture);
bool IsTaggedPremultiplied(IDirect3DTexture9* texture);
void TagPremultiplied(IDirect3DTexture9* texture);
