// D3DX texture and surface functions on the device: files become textures at the D3DX
// sizes, surfaces are copied through the resampler, normal maps come from height images.
// Surfaces are read and written a whole level at a time through the device's storage, for
// every pool and for render targets alike.
#include <cstring>
#include <memory>
#include <new>

#include "platform/d3d9/resource.h"
#include "platform/d3dx9/beside.h"
#include "platform/d3dx9/file_bytes.h"
#include "platform/d3dx9/image.h"

namespace platform::d3dx9 {
namespace {

using com::Ref;

// Images at least this large are converted and resampled beside a caller that waits
// (busy_wait.h); smaller ones take less than a wait's step.
constexpr std::size_t BesideTexels = 1u << 20;

bool Large(UINT width, UINT height) { return std::size_t(width) * height >= BesideTexels; }

// DecodePixels of tightly packed stored rows, beside a caller that waits when the level is
// large. False when the wait gave up.
bool DecodeBytesBeside(D3DFORMAT format, std::vector<BYTE> bytes, UINT width, UINT height,
                       Image* out) {
    const std::size_t tight = FormatPitch(format, width);
    if (!BesideCaller() || !Large(width, height)) {
        DecodePixels(format, bytes.data(), tight, width, height, out);
        return true;
    }
    struct Job {
        std::vector<BYTE> bytes;
        Image image;
    };
    auto job = std::make_shared<Job>();
    job->bytes = std::move(bytes);
    if (!RunBeside([job, format, tight, width, height] {
            DecodePixels(format, job->bytes.data(), tight, width, height, &job->image);
            job->bytes = std::vector<BYTE>();
        }))
        return false;
    *out = std::move(job->image);
    return true;
}

// The image encoded in the format, rows tightly packed: beside a caller that waits when it is
// large. False when the wait gave up.
bool EncodeBeside(Image image, D3DFORMAT format, std::vector<BYTE>& out) {
    const std::size_t pitch = FormatPitch(format, image.width);
    if (!BesideCaller() || !Large(image.width, image.height)) {
        out.assign(pitch * FormatRows(format, image.height), 0);
        EncodePixels(image, format, out.data(), pitch);
        return true;
    }
    struct Job {
        Image image;
        std::vector<BYTE> bytes;
    };
    auto job = std::make_shared<Job>();
    job->image = std::move(image);
    if (!RunBeside([job, format, pitch] {
            job->bytes.assign(pitch * FormatRows(format, job->image.height), 0);
            EncodePixels(job->image, format, job->bytes.data(), pitch);
            job->image = Image();
        }))
        return false;
    out = std::move(job->bytes);
    return true;
}

// Surfaces are read and written straight through their storage, a level at a time: no lock,
// and no second copy of a large level on the caller's thread, where it would keep the saver
// from answering. Null for a level its user holds locked, which a lock would refuse too.
d3d9::Surface* OwnUnlocked(IDirect3DSurface9* surface) {
    auto* own = dynamic_cast<d3d9::Surface*>(surface);
    return own && !own->storage->Locked(own->level) ? own : nullptr;
}

HRESULT ReadSurface(IDirect3DSurface9* surface, Image* out) {
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    if (!IsConvertibleFormat(desc.Format)) return D3DERR_INVALIDCALL;
    if (Large(desc.Width, desc.Height) && !StillWanted()) return E_ABORT;
    d3d9::Surface* own = OwnUnlocked(surface);
    std::vector<BYTE> bytes;
    if (!own || !own->storage->ReadLevel(own->level, bytes)) return D3DERR_INVALIDCALL;
    if (bytes.size() < FormatPitch(desc.Format, desc.Width) * FormatRows(desc.Format, desc.Height))
        return D3DERR_INVALIDCALL;
    return DecodeBytesBeside(desc.Format, std::move(bytes), desc.Width, desc.Height, out)
               ? D3D_OK
               : E_ABORT;
}

// The image must have the surface's size; the whole level is replaced.
HRESULT WriteSurface(IDirect3DSurface9* surface, Image image) {
    D3DSURFACE_DESC desc{};
    if (FAILED(surface->GetDesc(&desc))) return D3DERR_INVALIDCALL;
    if (!IsConvertibleFormat(desc.Format) || desc.Width != image.width ||
        desc.Height != image.height)
        return D3DERR_INVALIDCALL;
    if (Large(desc.Width, desc.Height) && !StillWanted()) return E_ABORT;
    d3d9::Surface* own = OwnUnlocked(surface);
    if (!own) return D3DERR_INVALIDCALL;
    std::vector<BYTE> bytes;
    if (!EncodeBeside(std::move(image), desc.Format, bytes)) return E_ABORT;
    own->storage->WriteLevel(own->level, bytes.data());
    return D3D_OK;
}

// Stored bytes of the texture's format, tightly packed, into one level.
HRESULT WriteStoredLevel(IDirect3DTexture9* texture, UINT level, const std::vector<BYTE>& bytes) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(level, &desc);
    if (bytes.size() != FormatPitch(desc.Format, desc.Width) * FormatRows(desc.Format, desc.Height))
        return D3DERR_INVALIDCALL;
    Ref<IDirect3DSurface9> surface;
    if (FAILED(texture->GetSurfaceLevel(level, surface.out()))) return D3DERR_INVALIDCALL;
    d3d9::Surface* own = OwnUnlocked(surface.get());
    if (!own) return D3DERR_INVALIDCALL;
    own->storage->WriteLevel(own->level, bytes.data());
    return D3D_OK;
}

HRESULT WriteTextureLevel(IDirect3DTexture9* texture, UINT level, Image image) {
    Ref<IDirect3DSurface9> surface;
    if (FAILED(texture->GetSurfaceLevel(level, surface.out()))) return D3DERR_INVALIDCALL;
    return WriteSurface(surface.get(), std::move(image));
}

HRESULT ReadTextureLevel(IDirect3DTexture9* texture, UINT level, Image* out) {
    Ref<IDirect3DSurface9> surface;
    if (FAILED(texture->GetSurfaceLevel(level, surface.out()))) return D3DERR_INVALIDCALL;
    return ReadSurface(surface.get(), out);
}

bool ValidRect(const RECT& r, UINT width, UINT height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= LONG(width) && r.bottom <= LONG(height);
}

Image Crop(const Image& image, const RECT& r) {
    Image out(UINT(r.right - r.left), UINT(r.bottom - r.top));
    for (UINT y = 0; y < out.height; ++y)
        std::memcpy(out.At(0, y), image.At(UINT(r.left), UINT(r.top) + y),
                    std::size_t(out.width) * 4);
    return out;
}

// The file's bytes decoded, beside a caller that waits on a copy of its own (the caller's
// bytes may go once it gives up). False when the wait gave up.
bool DecodeBeside(const void* data, std::size_t size, ImageFile& out, HRESULT& hr) {
    if (!BesideCaller()) {
        hr = DecodeImageFile(data, size, &out);
        return true;
    }
    struct Job {
        std::vector<BYTE> bytes;
        ImageFile file;
        HRESULT hr = E_FAIL;
    };
    auto job = std::make_shared<Job>();
    job->bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    if (!RunBeside([job] {
            job->hr = DecodeImageFile(job->bytes.data(), job->bytes.size(), &job->file);
            job->bytes = std::vector<BYTE>();
        }))
        return false;
    out = std::move(job->file);
    hr = job->hr;
    return true;
}

// Resample(src, width, height, filter), beside a caller that waits when the image is large;
// the source is taken over. False when the wait gave up.
bool ResampleBeside(Image&& src, UINT width, UINT height, DWORD filter, Image& out) {
    if (!BesideCaller() || !Large(src.width, src.height)) {
        out = Resample(src, width, height, filter);
        return true;
    }
    struct Job {
        Image source, result;
    };
    auto job = std::make_shared<Job>();
    job->source = std::move(src);
    if (!RunBeside([job, width, height, filter] {
            job->result = Resample(job->source, width, height, filter);
            job->source = Image();
        }))
        return false;
    out = std::move(job->result);
    return true;
}

// Takes the file's pixels over (colour keying them in place) to spare copies of large images.
HRESULT CreateFromImageFile(IDirect3DDevice9* device, ImageFile& file, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                            IDirect3DTexture9** ppTexture) {
    UINT w = ResolveSide(width, file.info.Width);
    UINT h = ResolveSide(height, file.info.Height);
    if (w > limits::MaxImageSide || h > limits::MaxImageSide) return D3DERR_INVALIDCALL;
    bool sameSize = w == file.info.Width && h == file.info.Height;
    bool stored = !file.storedLevels.empty() && colorKey == 0;
    if (format == D3DFMT_UNKNOWN) {
        if (stored && sameSize)
            format = file.info.Format;
        else
            format = file.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
    if (!IsConvertibleFormat(format)) return D3DERR_INVALIDCALL;
    UINT levels = ResolveLevels(mipLevels, w, h);

    Ref<IDirect3DTexture9> texture;
    HRESULT hr = device->CreateTexture(w, h, levels, usage, format, pool, texture.out(), nullptr);
    // A device without block compression still gets the image, as 32-bit texels.
    if (FAILED(hr) && IsCompressedFormat(format)) {
        format = D3DFMT_A8R8G8B8;
        hr = device->CreateTexture(w, h, levels, usage, format, pool, texture.out(), nullptr);
    }
    if (FAILED(hr)) return hr;

    // Levels the file holds at exactly the texture's sizes are taken as they are.
    UINT fromFile = 0;
    if (sameSize) {
        fromFile = std::min<UINT>(levels, UINT(file.levels.size()));
        if (stored && format == file.info.Format) {
            for (UINT i = 0; i < fromFile; ++i)
                if (FAILED(hr = WriteStoredLevel(texture.get(), i, file.storedLevels[i])))
                    return hr;
        } else {
            for (UINT i = 0; i < fromFile; ++i) {
                ApplyColorKey(file.levels[i], colorKey);
                if (FAILED(hr = WriteTextureLevel(texture.get(), i, file.levels[i]))) return hr;
            }
        }
    }
    if (fromFile == 0) {
        ApplyColorKey(file.levels[0], colorKey);
        Image top;
        if (!ResampleBeside(std::move(file.levels[0]), w, h, filter, top)) return E_ABORT;
        if (FAILED(hr = WriteTextureLevel(texture.get(), 0, top))) return hr;
        fromFile = 1;
    }
    // The rest of the chain is made from the last level written, unless mips are unfiltered.
    if (fromFile < levels && (mipFilter & 0xFF) != D3DX_FILTER_NONE) {
        Image previous;
        if (FAILED(hr = ReadTextureLevel(texture.get(), fromFile - 1, &previous))) return hr;
        for (UINT i = fromFile; i < levels; ++i) {
            Image next = Resample(previous, std::max(1u, previous.width / 2),
                                  std::max(1u, previous.height / 2),
                                  mipFilter == D3DX_DEFAULT ? D3DX_FILTER_BOX : mipFilter);
            if (FAILED(hr = WriteTextureLevel(texture.get(), i, next))) return hr;
            previous = std::move(next);
        }
    }
    *ppTexture = texture.detach();
    return D3D_OK;
}

}  // namespace
}  // namespace platform::d3dx9

using namespace platform::d3dx9;

HRESULT D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels,
                          DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (!pDevice) return D3DERR_INVALIDCALL;
    // D3DX's default size is 256 texels.
    UINT w = Width == 0 || Width == D3DX_DEFAULT ? 256 : Width;
    UINT h = Height == 0 || Height == D3DX_DEFAULT ? 256 : Height;
    D3DFORMAT format = Format == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : Format;
    // A large texture is cleared on this thread: not made for a load that has been given up.
    if (Large(w, h) && !StillWanted()) return E_ABORT;
    return pDevice->CreateTexture(w, h, ResolveLevels(MipLevels, w, h), Usage, format, Pool,
                                  ppTexture, nullptr);
}

HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                         D3DXIMAGE_INFO* pSrcInfo) {
    if (!pSrcData || SrcDataSize == 0 || !pSrcInfo) return D3DERR_INVALIDCALL;
    return ReadImageInfo(pSrcData, SrcDataSize, pSrcInfo);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData,
                                            UINT SrcDataSize, UINT Width, UINT Height,
                                            UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY* pPalette, IDirect3DTexture9** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (!pDevice || !pSrcData || SrcDataSize == 0) return D3DERR_INVALIDCALL;
    if (!IsKnownFilter(Filter) || !IsKnownFilter(MipFilter)) return D3DERR_INVALIDCALL;
    try {
        ImageFile file;
        HRESULT hr = E_FAIL;
        if (!DecodeBeside(pSrcData, SrcDataSize, file, hr)) return E_ABORT;
        if (FAILED(hr)) return hr;
        if (pSrcInfo) *pSrcInfo = file.info;
        return CreateFromImageFile(pDevice, file, Width, Height, MipLevels, Usage, Format, Pool,
                                   Filter, MipFilter, ColorKey, ppTexture);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* pDevice, LPCWSTR pSrcFile, UINT Width,
                                     UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                     D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                     D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                     IDirect3DTexture9** ppTexture) {
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    if (!pDevice || !pSrcFile) return D3DERR_INVALIDCALL;
    return LoadFileBytes(pSrcFile, [&](const BYTE* data, std::size_t size) {
        return D3DXCreateTextureFromFileInMemoryEx(
            pDevice, data, UINT(size), Width, Height, MipLevels, Usage, Format, Pool, Filter,
            MipFilter, ColorKey, pSrcInfo, pPalette, ppTexture);
    });
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface,
                                   const PALETTEENTRY* pDestPalette, const RECT* pDestRect,
                                   IDirect3DSurface9* pSrcSurface, const PALETTEENTRY* pSrcPalette,
                                   const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey) {
    if (!pDestSurface || !pSrcSurface || !IsKnownFilter(Filter)) return D3DERR_INVALIDCALL;
    try {
        Image source;
        HRESULT hr = ReadSurface(pSrcSurface, &source);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC destDesc{};
        if (FAILED(pDestSurface->GetDesc(&destDesc))) return D3DERR_INVALIDCALL;
        RECT srcRect = pSrcRect ? *pSrcRect : RECT{0, 0, LONG(source.width), LONG(source.height)};
        RECT destRect =
            pDestRect ? *pDestRect : RECT{0, 0, LONG(destDesc.Width), LONG(destDesc.Height)};
        if (!ValidRect(srcRect, source.width, source.height) ||
            !ValidRect(destRect, destDesc.Width, destDesc.Height))
            return D3DERR_INVALIDCALL;
        if (pSrcRect) source = Crop(source, srcRect);
        ApplyColorKey(source, ColorKey);
        Image scaled;
        if (!ResampleBeside(std::move(source), UINT(destRect.right - destRect.left),
                            UINT(destRect.bottom - destRect.top), Filter, scaled))
            return E_ABORT;
        bool whole = destRect.left == 0 && destRect.top == 0 &&
                     UINT(destRect.right) == destDesc.Width &&
                     UINT(destRect.bottom) == destDesc.Height;
        if (whole) return WriteSurface(pDestSurface, std::move(scaled));
        Image dest;
        if (FAILED(hr = ReadSurface(pDestSurface, &dest))) return hr;
        for (UINT y = 0; y < scaled.height; ++y)
            std::memcpy(dest.At(UINT(destRect.left), UINT(destRect.top) + y), scaled.At(0, y),
                        std::size_t(scaled.width) * 4);
        return WriteSurface(pDestSurface, std::move(dest));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXComputeNormalMap(IDirect3DTexture9* pTexture, IDirect3DTexture9* pSrcTexture,
                             const PALETTEENTRY* pSrcPalette, DWORD Flags, DWORD Channel,
                             FLOAT Amplitude) {
    if (!pTexture || !pSrcTexture || Flags != 0) return D3DERR_INVALIDCALL;
    if (Channel != D3DX_CHANNEL_RED && Channel != D3DX_CHANNEL_GREEN &&
        Channel != D3DX_CHANNEL_BLUE && Channel != D3DX_CHANNEL_ALPHA &&
        Channel != D3DX_CHANNEL_LUMINANCE)
        return D3DERR_INVALIDCALL;
    try {
        Image heights;
        HRESULT hr = ReadTextureLevel(pSrcTexture, 0, &heights);
        if (FAILED(hr)) return hr;
        D3DSURFACE_DESC desc{};
        if (FAILED(pTexture->GetLevelDesc(0, &desc))) return D3DERR_INVALIDCALL;
        Image normals = ComputeNormalMap(
            Resample(heights, desc.Width, desc.Height, D3DX_FILTER_TRIANGLE), Channel, Amplitude);
        std::vector<Image> chain = BuildMipChain(normals, pTexture->GetLevelCount());
        for (UINT i = 0; i < chain.size(); ++i)
            if (FAILED(hr = WriteTextureLevel(pTexture, i, chain[i]))) return hr;
        return D3D_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
