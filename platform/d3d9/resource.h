// Device objects: textures and surfaces over one TextureStorage, vertex and index
// buffers over one BufferStorage, and the private data every resource carries.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/objects.h"

namespace platform::d3d9 {

class Device;

// Storage with GL names that its device tracks: released when the device goes, told of
// Reset. `device` is null once the device has gone; the object then refuses GL work.
class TrackedResource {
public:
    TrackedResource(Device* device, D3DPOOL pool);
    virtual ~TrackedResource();
    TrackedResource(const TrackedResource&) = delete;
    TrackedResource& operator=(const TrackedResource&) = delete;

    virtual void ReleaseGl() = 0;
    // Reset: default-pool contents are lost; managed contents stay.
    virtual void OnReset() {}
    // The device into *ppDevice with a reference added, as a resource's GetDevice answers;
    // D3DERR_INVALIDCALL for a null pointer or once the device has gone.
    HRESULT DeviceInto(IDirect3DDevice9** ppDevice) const;

    Device* device;
    D3DPOOL pool;

protected:
    // Makes the device's context current; false when the device has gone.
    bool Bind();
};

class PrivateData {
public:
    HRESULT Set(REFGUID guid, const void* data, DWORD size, DWORD flags);
    HRESULT Get(REFGUID guid, void* data, DWORD* size) const;
    HRESULT Free(REFGUID guid);

private:
    struct Entry {
        GUID guid;
        std::vector<BYTE> bytes;
    };
    std::vector<Entry> entries;
};

// The IDirect3DResource9 methods every resource answers alike, declared inside its class: the
// device of its `storage` and the data attached by GUID, kept in its `privateData`.
#define VX_D3D9_RESOURCE_METHODS                                                              \
    HRESULT GetDevice(IDirect3DDevice9** ppDevice) override {                                 \
        return storage->DeviceInto(ppDevice);                                                 \
    }                                                                                         \
    HRESULT SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) \
        override {                                                                            \
        return privateData.Set(refguid, pData, SizeOfData, Flags);                            \
    }                                                                                         \
    HRESULT GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override {       \
        return privateData.Get(refguid, pData, pSizeOfData);                                  \
    }                                                                                         \
    HRESULT FreePrivateData(REFGUID refguid) override { return privateData.Free(refguid); }

class TextureStorage final : public TrackedResource {
public:
    TextureStorage(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                   D3DFORMAT format, D3DPOOL pool);
    ~TextureStorage() override;
    // Makes the GL texture (not for the system-memory pool); false when GL refuses.
    bool Create();

    void ReleaseGl() override;
    void OnReset() override;

    UINT Width(UINT level) const { return std::max(1u, width >> level); }
    UINT Height(UINT level) const { return std::max(1u, height >> level); }
    D3DSURFACE_DESC Desc(UINT level, D3DRESOURCETYPE type) const;
    bool Lockable() const;
    bool Locked(UINT level) const { return level < locks.size() && locks[level].locked; }

    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT level);
    // Reads a level from GL into `out` (the Direct3D layout, tightly packed rows).
    bool ReadLevel(UINT level, std::vector<BYTE>& out);
    // Writes a whole level (tightly packed rows) to the CPU copy, if any, and to GL.
    void WriteLevel(UINT level, const BYTE* data);
    // Zeroes every level (GL and CPU copies).
    void ClearContents();

    // Makes a single-sample copy of a multisampled level 0 (the caller owns it); 0 on failure.
    GLuint Resolve();

    UINT width, height, levels;
    UINT samples = 0;  // > 1: a multisampled back buffer or depth buffer; set before Create
    // The device's own depth buffer: its GL texture is made when a depth clear or a draw with
    // the depth test first needs it (Device::MakeOnFirstUse), not with the device.
    bool onFirstUse = false;
    DWORD usage;
    D3DFORMAT format;
    const FormatInfo& info;
    gl::Texture texture;
    // The system-memory pool's levels; the other pools keep theirs in GL alone.
    std::vector<std::vector<BYTE>> cpuLevels;

private:
    struct LockState {
        bool locked = false;
        bool readOnly = false;
        RECT rect{};
        std::vector<BYTE> staging;  // the level while locked, when it lives in GL alone
    };
    void Upload(UINT level, const RECT& rect, const BYTE* levelData);
    std::vector<LockState> locks;
};

class Texture;

// A surface: one level of a texture (its reference count is the texture's), or a
// standalone back buffer, depth buffer, render target or offscreen surface.
class Surface final : public IDirect3DSurface9 {
public:
    Surface(Texture* container, UINT level, std::shared_ptr<TextureStorage> storage);
    Surface(std::shared_ptr<TextureStorage> storage);  // standalone, one public reference
    ~Surface() override = default;

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void AddRefPrivate();
    void ReleasePrivate();

    VX_D3D9_RESOURCE_METHODS
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    Texture* container;
    UINT level;
    std::shared_ptr<TextureStorage> storage;

private:
    std::atomic<ULONG> publicRefs;
    std::atomic<ULONG> privateRefs{0};
    PrivateData privateData;
};

class Texture final : public com::ComObject<IDirect3DTexture9> {
public:
    explicit Texture(std::shared_ptr<TextureStorage> storage);
    ~Texture() override;

    VX_D3D9_RESOURCE_METHODS
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return storage->levels; }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                     DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;

    std::shared_ptr<TextureStorage> storage;

protected:
    HRESULT QueryOtherInterface(REFIID riid, void** ppvObject) override;

private:
    std::vector<std::unique_ptr<Surface>> surfaces;
    PrivateData privateData;
};

class BufferStorage final : public TrackedResource {
public:
    BufferStorage(Device* device, UINT size, DWORD usage, D3DPOOL pool);
    ~BufferStorage() override;
    bool Create();
    void ReleaseGl() override;

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    // The largest 16- or 32-bit index in the whole buffer (cached until the next write).
    UINT MaxIndex(UINT indexSize);

    UINT size;
    DWORD usage;
    gl::Buffer buffer;
    std::vector<BYTE> shadow;  // the contents in the Direct3D layout

private:
    int lockCount = 0;
    UINT dirtyBegin = 0, dirtyEnd = 0;
    bool readOnlyLock = true;
    bool maxIndexValid = false;
    UINT maxIndex16 = 0, maxIndex32 = 0;
};

template <class Interface, class Desc>
class Buffer : public com::ComObject<Interface> {
public:
    explicit Buffer(std::shared_ptr<BufferStorage> storage) : storage(std::move(storage)) {}

    VX_D3D9_RESOURCE_METHODS
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
        return storage->Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    HRESULT Unlock() override { return storage->Unlock(); }

    std::shared_ptr<BufferStorage> storage;

private:
    PrivateData privateData;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> {
public:
    VertexBuffer(std::shared_ptr<BufferStorage> storage, DWORD fvf)
        : Buffer(std::move(storage)), fvf(fvf) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) override;
    DWORD fvf;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> {
public:
    IndexBuffer(std::shared_ptr<BufferStorage> storage, D3DFORMAT format)
        : Buffer(std::move(storage)), format(format) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) override;
    UINT IndexSize() const { return format == D3DFMT_INDEX32 ? 4 : 2; }
    D3DFORMAT format;
};

}  // namespace platform::d3d9
