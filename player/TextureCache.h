// TextureCache: a document's textures by file path and by module and resource id, its
// fallback texture, its meshes and the modules it has opened; and the loader routines that
// make textures and meshes from resources, memory and files on the current device.
#pragma once

#include <map>
#include <utility>

#include "platform/win32/types.h"
#include "player/MeshBuffers.h"
#include "player/TextureInfo.h"
#include "scene/VX_FileBlob.h"

class TextureCache {
public:
    // A record with a file name and bytes: a new texture from the bytes each time. A file
    // name alone: the file, cached by path. No file name: the module resource, cached by
    // module and id; a module that cannot be loaded leaves the program's own resources,
    // then the record's bytes.
    TextureInfo GetTexture(const VX_EmbeddedFile& record);
    // The program's own image 2 with a full mip chain, with one added reference.
    IDirect3DTexture9* GetDefaultTexture();
    // The .X mesh of a record, with vertices of `stride` bytes: the module resource (cached
    // by module and id), else the record's bytes; an absent module leaves the program's own
    // resources, the record's bytes, then the file the record names (not cached).
    void GetMesh(MeshBuffers& out, const VX_EmbeddedFile& record, unsigned int stride);
    // The module of that name (an empty name, the program's own resources, gives null);
    // false when it cannot be loaded.
    bool FindModule(const kvi_string& name, HMODULE& handle);

private:
    std::map<int, ComHolder<IDirect3DTexture9>> texturesById;
    std::map<kvi_string, TextureInfo> texturesByPath;
    std::map<std::pair<HMODULE, int>, TextureInfo> texturesByModule;
    std::map<std::pair<kvi_string, int>, TextureInfo> texturesByModuleName;
    // Keyed by module as well as id: two modules' meshes of one id are different meshes.
    std::map<std::pair<HMODULE, int>, MeshBuffers> meshesById;
    std::map<kvi_string, HMODULE> modules;
};

// The program's own resource "DDS" id as a texture: one level, or a full mip chain.
// The call's failure code, E_FAIL when no texture came out (or no such resource), else 0.
HRESULT LoadOwnResourceTexture(int id, ComHolder<IDirect3DTexture9>& out, bool mipmaps);
// Resource "DDS" id of the module (null: the program's own), stretched over a texture of
// power-of-two size; `info` receives the image size. Results as above.
HRESULT LoadModuleResourceTexture(HMODULE module, int id, ComHolder<IDirect3DTexture9>& out,
                                  D3DXIMAGE_INFO& info);
HRESULT LoadMemoryTexture(const void* bytes, std::size_t count, ComHolder<IDirect3DTexture9>& out,
                          D3DXIMAGE_INFO& info);
// A null texture with size 0 and aspect 1.0 when the bytes do not decode.
TextureInfo CreateTextureInfoFromMemory(const void* bytes, std::size_t count);
// Mesh builds: the .X data loaded, cloned to position, normal and one texture coordinate
// (32 bytes a vertex), its normals computed, optimised, and copied into managed 16-bit index
// and vertex buffers of `stride` bytes a vertex (a stride other than 32 copies what both
// layouts hold and zeroes the rest), with the bounding sphere. Data that is no readable .X
// mesh leaves `out` empty; the results are true when a mesh was made.
bool LoadModuleResourceMesh(HMODULE module, int id, unsigned int stride, MeshBuffers& out);
bool BuildMeshFromMemory(const void* bytes, std::size_t count, unsigned int stride,
                         MeshBuffers& out);
// A scene path, read through the file layer's path mapping.
bool BuildMeshFromFile(const kvi_string& path, unsigned int stride, MeshBuffers& out);

// The bytes of resource "DDS" id of the module (null: the program's own), or none.
bool FindModuleResource(HMODULE module, int id, LPCWSTR type, const BYTE*& bytes,
                        std::size_t& size);
