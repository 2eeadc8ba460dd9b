// D3DX textures and surfaces: textures made from image files (PNG, JPEG, BMP, TGA, GIF's
// first frame, DDS) with the D3DX sizing rules, surface copies with filtering, and normal
// maps computed from height images.
//
// Behaviour chosen where the public documentation is silent:
// - D3DX_DEFAULT sizes round the image size up to powers of two. With D3DX_FILTER_NONE the
//   image sits unscaled in the top-left corner and the rest of the texture is transparent
//   black; any other filter stretches it over the whole texture.
// - D3DX_FILTER_TRIANGLE and D3DX_FILTER_BOX weight every source texel by the area it
//   shares with the destination texel (an exact box average, rounded to nearest).
// - D3DFMT_UNKNOWN picks A8R8G8B8 for images with an alpha channel and X8R8G8B8 for the
//   rest; a DDS file keeps its format when it is stored at the texture's size, and becomes
//   A8R8G8B8 (or X8R8G8B8) when it has to be rescaled.
// - Images larger than 8192 texels on a side are refused with D3DXERR_INVALIDDATA.
// - D3DXComputeNormalMap wraps at the edges and takes central differences; the normal
//   (-A dh/du, -A dh/dv, 1), normalised, is stored as (n + 1) / 2 in red, green and blue
//   with alpha 1 (u to the right, v down, h in 0..1 and A the amplitude). Levels below 0
//   are box-filtered from level 0.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9core.h"

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;

constexpr DWORD D3DX_CHANNEL_RED = 1;
constexpr DWORD D3DX_CHANNEL_BLUE = 2;
constexpr DWORD D3DX_CHANNEL_GREEN = 4;
constexpr DWORD D3DX_CHANNEL_ALPHA = 8;
constexpr DWORD D3DX_CHANNEL_LUMINANCE = 16;

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    // GIF has no value of its own in the published enumeration; this one follows the last.
    D3DXIFF_GIF = 9,
};

// What the file held: Width and Height are the image's, not the texture's.
struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

// Levels 0 or D3DX_DEFAULT make the full chain down to 1x1; sizes 0 or D3DX_DEFAULT are
// 256, and D3DFMT_UNKNOWN is A8R8G8B8.
HRESULT D3DXCreateTexture(IDirect3DDevice9* pDevice, UINT Width, UINT Height, UINT MipLevels,
                          DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture9** ppTexture);

// The image's size, format and file kind from its header, without decoding the pixels;
// D3DXERR_INVALIDDATA for data no texture could be made of.
HRESULT D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                         D3DXIMAGE_INFO* pSrcInfo);

// ColorKey (an A8R8G8B8 value, 0 for none) turns matching texels into transparent black.
// The device has no paletted formats, so palettes are neither read nor written.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* pDevice, LPCVOID pSrcData,
                                            UINT SrcDataSize, UINT Width, UINT Height,
                                            UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                            D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                            PALETTEENTRY* pPalette, IDirect3DTexture9** ppTexture);

HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* pDevice, LPCWSTR pSrcFile, UINT Width,
                                     UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                     D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                     D3DXIMAGE_INFO* pSrcInfo, PALETTEENTRY* pPalette,
                                     IDirect3DTexture9** ppTexture);

// Copies (and rescales with Filter) a rectangle of one surface into a rectangle of another;
// null rectangles mean whole surfaces. Render targets can be either side.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* pDestSurface,
                                   const PALETTEENTRY* pDestPalette, const RECT* pDestRect,
                                   IDirect3DSurface9* pSrcSurface, const PALETTEENTRY* pSrcPalette,
                                   const RECT* pSrcRect, DWORD Filter, D3DCOLOR ColorKey);

// Fills pTexture with the normals of the heights read from one channel of pSrcTexture
// (rescaled to the destination's size when they differ). Flags must be 0.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* pTexture, IDirect3DTexture9* pSrcTexture,
                             const PALETTEENTRY* pSrcPalette, DWORD Flags, DWORD Channel,
                             FLOAT Amplitude);
