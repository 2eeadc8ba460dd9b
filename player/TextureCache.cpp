/*
 * Turns a record into a texture or mesh on the current device, trying its sources in a fixed order
 * and keeping results in maps. Module names are resolved to handles first, and the resource bytes
 * found through them go to the same in-memory builders that serve files and embedded data. Those
 * builders work on a local object and move it out on success, so a failed load leaves the caller's
 * output as it was. A cached texture entry that is still null is tried again at the next request,
 * whereas a mesh entry is stored even when empty and is not rebuilt.
 */
#include "player/TextureCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/d3dx9/d3dx9mesh.h"
#include "platform/win32/files.h"
#include "platform/win32/resources.h"
#include "player/CurrentDevice.h"
#include "player/ImageData.h"

namespace {

const WCHAR DdsType[] = u"DDS";

// The arguments every module, memory and file load shares: one level, the image stretched
// over a power-of-two texture in the managed pool.
HRESULT CreateStretched(const void* bytes, std::size_t count, ComHolder<IDirect3DTexture9>& out,
                        D3DXIMAGE_INFO* info) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    // D3DX takes the size as a 32-bit UINT, so a larger count would be cut short by the cast
    // below.
    if (!device || !bytes || count == 0 || count > 0xFFFFFFFFu) return E_FAIL;
    // The default sizes round up to powers of two and the triangle filter stretches the image to
    // fit, while info keeps the size in the file: a 300 by 200 picture gives a 512 by 256 texture
    // and an info of 300 by 200.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes, UINT(count), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, 0, info, nullptr, out.Out());
    if (FAILED(hr)) return hr;
    // A success code without a texture is turned into a failure, so S_OK here means that out is
    // set.
    return out ? S_OK : E_FAIL;
}

}  // namespace

bool FindModuleResource(HMODULE module, int id, LPCWSTR type, const BYTE*& bytes,
                        std::size_t& size) {
    // An integer resource name must fit in 16 bits; the mask keeps the low ones, so an id of 65537
    // looks up 1.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(UINT(id) & 0xFFFF), type);
    if (!found) return false;
    DWORD n = SizeofResource(module, found);
    // A resource of size zero is not loaded; its null runs on to the failure return, with bytes
    // and size unchanged.
    HGLOBAL loaded = n ? LoadResource(module, found) : nullptr;
    const void* locked = loaded ? LockResource(loaded) : nullptr;
    if (!locked) return false;
    // The caller borrows these bytes: a Win32 resource belongs to its module and is not freed by
    // the reader.
    bytes = static_cast<const BYTE*>(locked);
    size = n;
    return true;
}

HRESULT LoadOwnResourceTexture(int id, ComHolder<IDirect3DTexture9>& out, bool mipmaps) {
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !FindModuleResource(nullptr, id, DdsType, bytes, size)) return E_FAIL;
    ComHolder<IDirect3DTexture9> made;
    // Unlike CreateStretched this does not scale the image to the texture; the filter after it
    // serves only to make the smaller levels when a mip chain is asked for.
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, bytes, UINT(size), D3DX_DEFAULT, D3DX_DEFAULT, mipmaps ? D3DX_DEFAULT : 1, 0,
        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
        mipmaps ? D3DX_DEFAULT : D3DX_FILTER_NONE, 0, nullptr, nullptr, made.Out());
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    out = std::move(made);
    return S_OK;
}

HRESULT LoadModuleResourceTexture(HMODULE module, int id, ComHolder<IDirect3DTexture9>& out,
                                  D3DXIMAGE_INFO& info) {
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    if (!FindModuleResource(module, id, DdsType, bytes, size)) return E_FAIL;
    return LoadMemoryTexture(bytes, size, out, info);
}

HRESULT LoadMemoryTexture(const void* bytes, std::size_t count, ComHolder<IDirect3DTexture9>& out,
                          D3DXIMAGE_INFO& info) {
    ComHolder<IDirect3DTexture9> made;
    D3DXIMAGE_INFO got{};
    // Loading into locals keeps info as the caller set it when decoding fails, which GetTexture
    // needs for its stand-by size.
    HRESULT hr = CreateStretched(bytes, count, made, &got);
    if (FAILED(hr)) return hr;
    out = std::move(made);
    info = got;
    return S_OK;
}

TextureInfo CreateTextureInfoFromMemory(const void* bytes, std::size_t count) {
    TextureInfo result;
    ComHolder<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(LoadMemoryTexture(bytes, count, texture, info)))
        result.Assign(texture.Get(), info);
    return result;
}

bool TextureCache::FindModule(const kvi_string& name, HMODULE& handle) {
    auto it = modules.find(name);
    if (it != modules.end()) {
        handle = it->second;
        return true;
    }
    if (name.empty()) {
        handle = nullptr;
        return true;
    }
    // A failed load is not recorded, so the next request for this name tries again; the map holds
    // loaded modules only.
    HMODULE loaded = LoadResourceModule(name);
    if (!loaded) return false;
    modules[name] = loaded;
    handle = loaded;
    return true;
}

TextureInfo TextureCache::GetTexture(const VX_EmbeddedFile& record) {
    const kvi_string& file = record.GetFileName();
    if (!file.empty() && record.HasData())
        return CreateTextureInfoFromMemory(record.Data(), record.Size());
    ComHolder<IDirect3DTexture9> texture;
    D3DXIMAGE_INFO info{};
    if (!file.empty()) {
        // The entry is made before the file is read. If the read or the decoding fails it stays in
        // the map with a null texture, is returned like that, and the next request reads the file
        // again.
        TextureInfo& entry = texturesByPath[file];
        if (!entry.texture) {
            // Scene paths are read through the file layer's path mapping, never against the
            // current directory.
            std::vector<BYTE> bytes;
            if (ReadSceneFile(file, bytes) &&
                SUCCEEDED(LoadMemoryTexture(bytes.data(), bytes.size(), texture, info)))
                entry.Assign(texture.Get(), info);
        }
        return entry;
    }
    const int id = record.GetResourceId();
    HMODULE module = nullptr;
    if (FindModule(record.GetModule(), module)) {
        TextureInfo& entry = texturesByModule[{module, id}];
        // When neither the module nor the record gives a texture, the size is set to zero and the
        // null texture makes the next call retry both.
        if (!entry.texture) {
            if (SUCCEEDED(LoadModuleResourceTexture(module, id, texture, info)) ||
                SUCCEEDED(LoadMemoryTexture(record.Data(), record.Size(), texture, info)))
                entry.Assign(texture.Get(), info);
            else
                entry.SetSize(0, 0);
        }
        return entry;
    }
    // There is no handle to key by here, so the module's name serves. FindModule runs first on
    // each call, so once the module can be loaded, requests go to texturesByModule and this entry
    // is no longer consulted.
    TextureInfo& entry = texturesByModuleName[{record.GetModule(), id}];
    if (!entry.texture) {
        // An absent module leaves the program's own resources, then the document's copy.
        info.Width = 800;
        info.Height = 600;
        // A load writes info on success alone, so when both fail the entry is assigned a null
        // texture with the 800 by 600 set above.
        if (FAILED(LoadModuleResourceTexture(nullptr, id, texture, info)))
            LoadMemoryTexture(record.Data(), record.Size(), texture, info);
        entry.Assign(texture.Get(), info);
    }
    return entry;
}

IDirect3DTexture9* TextureCache::GetDefaultTexture() {
    ComHolder<IDirect3DTexture9>& entry = texturesById[2];
    if (!entry) LoadOwnResourceTexture(2, entry, true);
    // The cache keeps its own reference; the added one is the caller's to release. After a failed
    // load the result is null and the next call tries again.
    if (entry) entry->AddRef();
    return entry.Get();
}

// ---- meshes -----------------------------------------------------------------------------

namespace {

constexpr DWORD MeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Three floats of position, three of normal and two of texture coordinates: 12 + 12 + 8 bytes.
constexpr UINT MeshStride = 32;

template <class T>
using Ref = ComHolder<T>;

}  // namespace

bool BuildMeshFromMemory(const void* bytes, std::size_t count, unsigned int stride,
                         MeshBuffers& out) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device || !bytes || count == 0 || count > 0xFFFFFFFFu || stride == 0) return false;
    Ref<ID3DXBuffer> adjacency, materials, effects;
    Ref<ID3DXMesh> loaded, clone;
    DWORD materialCount = 0;
    if (FAILED(D3DXLoadMeshFromXInMemory(bytes, DWORD(count), D3DXMESH_SYSTEMMEM, device,
                                         adjacency.Out(), materials.Out(), effects.Out(),
                                         &materialCount, loaded.Out())) ||
        !loaded)
        return false;
    // Cloning gives whatever layout the file had the fixed 32-byte one that the copy below counts
    // on.
    if (FAILED(loaded->CloneMeshFVF(D3DXMESH_SYSTEMMEM, MeshFvf, device, clone.Out())) || !clone)
        return false;
    // Without adjacency, normals are averaged over faces that share a vertex; separate vertices at
    // one position keep separate normals.
    D3DXComputeNormals(clone.Get(), nullptr);
    const DWORD* adjacent =
        adjacency ? static_cast<const DWORD*>(adjacency->GetBufferPointer()) : nullptr;
    clone->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                           adjacent, nullptr, nullptr, nullptr);

    MeshBuffers made;
    // The counts are read after the optimisation, because compacting can drop unused vertices.
    made.vertexCount = clone->GetNumVertices();
    made.faceCount = clone->GetNumFaces();
    if (made.vertexCount == 0 || made.faceCount == 0) return false;
    // Three 16-bit indices a face, so 100 faces take 600 bytes. The clone was made without the
    // 32-bit option, so its indices have the same width and can be copied as they are.
    const UINT indexBytes = made.faceCount * 6;
    void* target = nullptr;
    void* source = nullptr;
    if (FAILED(device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, made.indexBuffer.Out(), nullptr)))
        return false;
    if (FAILED(clone->LockIndexBuffer(D3DLOCK_READONLY, &source))) return false;
    if (SUCCEEDED(made.indexBuffer->Lock(0, 0, &target, 0))) {
        std::memcpy(target, source, indexBytes);
        made.indexBuffer->Unlock();
    }
    clone->UnlockIndexBuffer();

    if (FAILED(device->CreateVertexBuffer(stride * made.vertexCount, D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_MANAGED, made.vertexBuffer.Out(), nullptr)))
        return false;
    if (FAILED(clone->LockVertexBuffer(D3DLOCK_READONLY, &source))) return false;
    if (SUCCEEDED(made.vertexBuffer->Lock(0, 0, &target, 0))) {
        const auto* from = static_cast<const std::uint8_t*>(source);
        auto* to = static_cast<std::uint8_t*>(target);
        if (stride == MeshStride) {
            std::memcpy(to, from, std::size_t(stride) * made.vertexCount);
        } else {
            // A stride of 40 gets the 32 loaded bytes and 8 zeroes for each vertex; a stride of 24
            // keeps position and normal and drops the texture coordinates.
            std::memset(to, 0, std::size_t(stride) * made.vertexCount);
            for (UINT i = 0; i < made.vertexCount; ++i)
                std::memcpy(to + std::size_t(i) * stride, from + std::size_t(i) * MeshStride,
                            std::min(stride, MeshStride));
        }
        made.vertexBuffer->Unlock();
    }
    // This reads the clone's vertices, so it must come before the unlock, and it steps by their
    // own 32 bytes, not by stride.
    D3DXComputeBoundingSphere(static_cast<const D3DXVECTOR3*>(source), made.vertexCount,
                              D3DXGetFVFVertexSize(MeshFvf), &made.center, &made.radius);
    clone->UnlockVertexBuffer();
    out = std::move(made);
    return true;
}

bool BuildMeshFromFile(const kvi_string& path, unsigned int stride, MeshBuffers& out) {
    std::vector<BYTE> bytes;
    return ReadSceneFile(path, bytes) &&
           BuildMeshFromMemory(bytes.data(), bytes.size(), stride, out);
}

bool LoadModuleResourceMesh(HMODULE module, int id, unsigned int stride, MeshBuffers& out) {
    const BYTE* bytes = nullptr;
    std::size_t size = 0;
    // Meshes are looked up under the same resource type name as textures.
    return FindModuleResource(module, id, DdsType, bytes, size) &&
           BuildMeshFromMemory(bytes, size, stride, out);
}

void TextureCache::GetMesh(MeshBuffers& out, const VX_EmbeddedFile& record, unsigned int stride) {
    const int id = record.GetResourceId();
    HMODULE module = nullptr;
    if (FindModule(record.GetModule(), module)) {
        auto cached = meshesById.find({module, id});
        if (cached == meshesById.end()) {
            MeshBuffers made;
            if (!LoadModuleResourceMesh(module, id, stride, made))
                BuildMeshFromMemory(record.Data(), record.Size(), stride, made);
            // The result is stored even when both builds failed, so later requests get the empty
            // mesh without parsing the data again.
            cached = meshesById.emplace(std::make_pair(module, id), std::move(made)).first;
        }
        out = cached->second;
        return;
    }
    MeshBuffers made;
    // The first source that gives a mesh ends the chain. If none does, out stays as the caller
    // passed it, whereas the cached branch overwrites it even with an empty mesh.
    if (LoadModuleResourceMesh(nullptr, id, stride, made) ||
        BuildMeshFromMemory(record.Data(), record.Size(), stride, made) ||
        (!record.GetFileName().empty() && BuildMeshFromFile(record.GetFileName(), stride, made)))
        out = std::move(made);
}
