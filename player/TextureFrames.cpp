/*
 * Keeps lists of textures with their delays and steps through them on a time the caller supplies.
 * Both frame types share one stepping routine, and their current texture is the list entry at the
 * frame index, or null. CreateTexturesFromImageData fills a list from image files, and a
 * TextureFrames can also be made from a DocImageFrames, with an index and clock of its own. Since
 * several lists can refer to one texture, the premultiplied mark is kept on the texture itself, so
 * that its colours are not multiplied twice.
 */
#include "player/TextureFrames.h"

#include <algorithm>

#include "player/CurrentDevice.h"

const GUID PremultipliedTag = {
    0xFC4E11FD, 0x5193, 0x4726, {0xBE, 0x4E, 0xFC, 0x16, 0x6E, 0x3E, 0x43, 0x5C}};

namespace {

// One step of a frame clock. A frame index past the delays (delays replaced since) restarts
// at frame 0.
void StepClock(float t, float& clock, unsigned int& index, const std::vector<float>& delays,
               bool backward) {
    const float since = t - clock;
    // With the clock at 10 and t back at 2, the frame would otherwise stand still until t had
    // passed 10 again.
    if (backward ? since < 0.0f : since <= 0.0f) clock = t;
    if (delays.empty()) return;
    if (index >= delays.size()) index = 0;
    if (t - clock > delays[index]) {
        // The clock takes t, not the moment the delay ran out, so a late call moves one frame and
        // drops the rest: with delays of 0.1, a call 0.35 after the last step still advances by
        // one.
        clock = t;
        const unsigned int n = unsigned(delays.size());
        // Index 0 needs its own case going backward, as an unsigned 0 - 1 would wrap to a huge
        // number. With three frames, 0 goes back to 2, and forward 2 goes to 0.
        index = backward ? (index == 0 ? n - 1 : index - 1) : (index + 1) % n;
    }
}

IDirect3DTexture9* TextureAt(const std::vector<ComHolder<IDirect3DTexture9>>& textures,
                             unsigned int index) {
    // StepClock bounds the index by the delays, not by the textures, so it is checked here again.
    return index < textures.size() ? textures[index].Get() : nullptr;
}

bool AnyTexture(const std::vector<ComHolder<IDirect3DTexture9>>& textures) {
    return std::any_of(textures.begin(), textures.end(), [](const auto& t) { return bool(t); });
}

}  // namespace

// ---- DocImageFrames ---------------------------------------------------------------------

void DocImageFrames::SetSingle(const TextureInfo& info) {
    textures.clear();
    textures.push_back(info.texture);
    aspect = info.aspect;
    height = info.height;
    width = info.width;
    frameStart = 0.0f;
}

TextureInfo DocImageFrames::GetFirstFrame() const {
    TextureInfo info;
    if (textures.empty()) return info;
    info.texture = textures[0];
    info.width = width;
    info.height = height;
    info.aspect = aspect;
    return info;
}

void DocImageFrames::Advance(float t) { StepClock(t, frameStart, frameIndex, delays, false); }

void DocImageFrames::SetDelays(const std::vector<float>& newDelays) {
    // The textures must be in place first: five delays against three textures keep three, against
    // an empty list none.
    delays.assign(newDelays.begin(),
                  newDelays.begin() + std::min(newDelays.size(), textures.size()));
}

IDirect3DTexture9* DocImageFrames::CurrentTexture() const {
    return TextureAt(textures, frameIndex);
}
bool DocImageFrames::HasTexture() const { return AnyTexture(textures); }

// ---- TextureFrames ----------------------------------------------------------------------

TextureFrames TextureFrames::FromAnimatedTexture(const DocImageFrames& frames) {
    TextureFrames out;
    // The frame index and clock are not taken over, so the new list starts at frame 0 whatever the
    // document's list shows.
    out.textures = frames.textures;
    out.delays = frames.delays;
    out.imageWidth = out.textureWidth = frames.width;
    out.imageHeight = out.textureHeight = frames.height;
    out.aspect = frames.aspect;
    return out;
}

void TextureFrames::AdvanceForward(float t) { StepClock(t, frameClock, frameIndex, delays, false); }
void TextureFrames::AdvanceBackward(float t) { StepClock(t, frameClock, frameIndex, delays, true); }

IDirect3DTexture9* TextureFrames::CurrentTexture() const { return TextureAt(textures, frameIndex); }
bool TextureFrames::HasTexture() const { return AnyTexture(textures); }

bool TextureFrames::PremultiplyAlpha() {
    // The tag is tested before the pixels are touched and set only after success, so a texture in
    // an unsupported format stays untagged.
    for (auto& texture : textures)
        if (texture && !IsTaggedPremultiplied(texture.Get()) && PremultiplyTexture(texture.Get()))
            ::TagPremultiplied(texture.Get());
    return true;
}

void TextureFrames::TagPremultiplied() {
    // The member of the same name hides the free function, hence the leading colons.
    for (auto& texture : textures)
        if (texture) ::TagPremultiplied(texture.Get());
}

bool IsTaggedPremultiplied(IDirect3DTexture9* texture) {
    std::uint16_t value = 0;
    DWORD size = sizeof(value);
    // The size goes in as the room available and comes back as the length stored, so data of
    // another length does not pass for the tag.
    return texture->GetPrivateData(PremultipliedTag, &value, &size) == D3D_OK &&
           size == sizeof(value) && value == 1;
}

void TagPremultiplied(IDirect3DTexture9* texture) {
    const std::uint16_t one = 1;
    texture->SetPrivateData(PremultipliedTag, &one, sizeof(one), 0);
}

bool PremultiplyTexture(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || texture->GetLevelDesc(0, &desc) != D3D_OK) return false;
    // Transparent DXT1 texels already decode to black and the others are opaque, so there is
    // nothing to multiply.
    if (desc.Format == D3DFMT_DXT1) return true;
    if (desc.Format != D3DFMT_A8R8G8B8) return false;
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return false;
    for (UINT y = 0; y < desc.Height; ++y) {
        BYTE* row = static_cast<BYTE*>(locked.pBits) + std::size_t(y) * locked.Pitch;
        for (UINT x = 0; x < desc.Width; ++x) {
            BYTE* p = row + std::size_t(x) * 4;  // B, G, R, A in memory
            // The factor is alpha / 256 and the cast truncates: at alpha 128 a colour of 200
            // becomes 100, and even at alpha 255 a 255 becomes 254. A second pass would darken the
            // image further.
            const float factor = float(p[3]) * 0.00390625f;
            for (int c = 0; c < 3; ++c) p[c] = BYTE(float(p[c]) * factor);
        }
    }
    texture->UnlockRect(0);
    return true;
}

bool CreateTexturesFromImageData(TextureFrames& frames, const std::vector<ImageData>& images,
                                 bool asDxt1, DWORD filter) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    // Each image keeps its slot and delay even when it fails to decode, so the timing of the other
    // frames does not shift.
    frames.delays.assign(images.size(), 0.0f);
    frames.textures.assign(images.size(), ComHolder<IDirect3DTexture9>());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageData& image = images[i];
        frames.delays[i] = image.delay;
        if (!device || image.byteCount <= 0 || !image.Bytes()) continue;
        D3DXIMAGE_INFO info{};
        IDirect3DTexture9* texture = nullptr;
        HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, image.Bytes(), UINT(image.byteCount), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
            asDxt1 ? D3DFMT_DXT1 : D3DFMT_UNKNOWN, D3DPOOL_MANAGED, filter, D3DX_FILTER_NONE, 0,
            &info, nullptr, &texture);
        if (FAILED(hr) || !texture) continue;
        frames.imageWidth = info.Width;
        frames.imageHeight = info.Height;
        frames.textures[i].Attach(texture);
    }
    // The sizes come from the first texture made (the first slot may have failed).
    auto first = std::find_if(frames.textures.begin(), frames.textures.end(),
                              [](const auto& t) { return bool(t); });
    const bool made = first != frames.textures.end();
    if (made) {
        D3DSURFACE_DESC desc{};
        (*first)->GetLevelDesc(0, &desc);
        frames.textureWidth = desc.Width;
        frames.textureHeight = desc.Height;
        // The share of the texture that an unscaled image covers: 100 pixels in a texture 128 wide
        // give 0.78125.
        frames.uExtent = desc.Width ? float(frames.imageWidth) / float(desc.Width) : 1.0f;
        frames.vExtent = desc.Height ? float(frames.imageHeight) / float(desc.Height) : 1.0f;
        frames.aspect =
            frames.imageWidth ? float(frames.imageHeight) / float(frames.imageWidth) : 1.0f;
    }
    // A scaling filter spreads the image over the whole texture, so the shares worked out above do
    // not apply.
    if (filter != D3DX_FILTER_NONE) frames.uExtent = frames.vExtent = 1.0f;
    return made;
}
