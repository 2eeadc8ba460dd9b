// Textures and surfaces over TextureStorage; tracked resources and private data.
#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/d3d9/resource.h"

// The one definition of each interface's id. The QueryInterface methods below choose by comparing
// with these, so no two may be equal.
const IID IDirect3D9::IID_ = {
    0xE0548133, 0xE2E4, 0x4BFE, {0x8B, 0x70, 0x26, 0x82, 0x61, 0x1F, 0xE1, 0xFF}};
const IID IDirect3DDevice9::IID_ = {
    0x3887737F, 0x37EA, 0x42D0, {0x98, 0xA2, 0x18, 0x74, 0x79, 0xF2, 0x61, 0xD2}};
const IID IDirect3DResource9::IID_ = {
    0xDE996C86, 0x0E17, 0x4B24, {0xB0, 0xA9, 0x8F, 0x62, 0xE9, 0xD1, 0xA2, 0x7E}};
const IID IDirect3DBaseTexture9::IID_ = {
    0x051861CE, 0xF683, 0x482C, {0xB0, 0x06, 0x60, 0xAC, 0xEA, 0xE5, 0x84, 0xCD}};
const IID IDirect3DTexture9::IID_ = {
    0x35432E91, 0xAB36, 0x4192, {0x92, 0xE6, 0xAF, 0xFD, 0xA8, 0xC6, 0x19, 0x72}};
const IID IDirect3DSurface9::IID_ = {
    0xB584E7AB, 0x7D22, 0x4C39, {0x86, 0xDE, 0xB6, 0x9F, 0x40, 0xB8, 0x91, 0xAC}};
const IID IDirect3DVertexBuffer9::IID_ = {
    0xA40053C7, 0x8947, 0x4178, {0x90, 0xCB, 0x73, 0x25, 0xB3, 0xBE, 0xAA, 0x2A}};
const IID IDirect3DIndexBuffer9::IID_ = {
    0x78159232, 0x309F, 0x460F, {0x91, 0xA2, 0x18, 0xB1, 0x0E, 0x42, 0xE3, 0x72}};
const IID IDirect3DVertexShader9::IID_ = {
    0x50CF876F, 0x4BB9, 0x4D51, {0x84, 0x9C, 0x7B, 0xB0, 0x46, 0x92, 0xD4, 0x3A}};

namespace platform::d3d9 {

// Registers before the derived class is constructed, so Track may keep the pointer but must not
// call a virtual method through it.
TrackedResource::TrackedResource(Device* device, D3DPOOL pool) : device(device), pool(pool) {
    if (device) device->Track(this);
}

// By now the derived destructor has run and its GL names have been dealt with. A null device means
// it has already gone, and there is nothing to leave.
TrackedResource::~TrackedResource() {
    if (device) device->Untrack(this);
}

bool TrackedResource::Bind() { return device && device->MakeCurrent(); }

HRESULT TrackedResource::DeviceInto(IDirect3DDevice9** ppDevice) const {
    // When the device has gone, the caller's pointer is still written, as null, before the error
    // is returned. No reference is added in that case.
    if (!ppDevice) return D3DERR_INVALIDCALL;
    *ppDevice = device;
    if (!*ppDevice) return D3DERR_INVALIDCALL;
    (*ppDevice)->AddRef();
    return D3D_OK;
}

HRESULT PrivateData::Set(REFGUID guid, const void* data, DWORD size, DWORD flags) {
    if (flags != 0) return D3DERR_INVALIDCALL;  // interface pointers are not stored
    // Null data with size 0 is accepted and stores an empty entry, which Get later finds with size
    // 0.
    if (!data && size) return D3DERR_INVALIDCALL;
    // At most 1 MiB per entry; exactly 1 MiB still passes.
    if (size > (1u << 20)) return E_OUTOFMEMORY;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // Replaces the bytes under a known GUID, so each GUID has one entry at most. Get and Free rely
    // on this when they stop at the first match.
    for (Entry& e : entries) {
        if (e.guid == guid) {
            e.bytes.assign(bytes, bytes + size);
            return D3D_OK;
        }
    }
    entries.push_back({guid, std::vector<BYTE>(bytes, bytes + size)});
    return D3D_OK;
}

HRESULT PrivateData::Get(REFGUID guid, void* data, DWORD* size) const {
    if (!size) return D3DERR_INVALIDCALL;
    for (const Entry& e : entries) {
        if (!(e.guid == guid)) continue;
        DWORD have = DWORD(e.bytes.size());
        // Null data is a size query: only *size is written.
        if (!data) {
            *size = have;
            return D3D_OK;
        }
        // A buffer that is too small gets no partial copy, only the size it needs. With 16 bytes
        // stored and *size at 8, *size becomes 16 and D3DERR_MOREDATA is returned.
        if (*size < have) {
            *size = have;
            return D3DERR_MOREDATA;
        }
        // An empty vector may give a null data(), which memcpy must not be handed even for zero
        // bytes.
        if (have) std::memcpy(data, e.bytes.data(), have);
        *size = have;
        return D3D_OK;
    }
    return D3DERR_NOTFOUND;
}

HRESULT PrivateData::Free(REFGUID guid) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->guid == guid) {
            entries.erase(it);
            return D3D_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

// Makes no GL object; Create does that, once the caller has set `samples`. There is one lock
// record per level, so a level must be checked against `levels` before it indexes `locks`.
TextureStorage::TextureStorage(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                               D3DFORMAT format, D3DPOOL pool)
    : TrackedResource(device, pool),
      width(width),
      height(height),
      levels(levels),
      usage(usage),
      format(format),
      info(LookUpFormat(format)),
      locks(levels) {}

TextureStorage::~TextureStorage() {
    if (texture && Bind()) {
        // The device must forget the name before it is deleted, because GL may give the same name
        // to the next texture and a remembered binding would then match the wrong one.
        device->ForgetTexture(texture.get());
        texture.Reset();
    } else {
        // Without a current context no GL call can be made, so the name is only dropped.
        texture.Abandon();
    }
}

bool TextureStorage::Create() {
    // Only the system-memory pool lives in processor memory. A managed texture's GL texture
    // outlives Reset (the context does), so it keeps no second copy: a lock reads it back.
    if (pool == D3DPOOL_SYSTEMMEM) {
        cpuLevels.resize(levels);
        for (UINT l = 0; l < levels; ++l)
            cpuLevels[l].assign(LevelBytes(info, Width(l), Height(l)), 0);
    }
    // System-memory textures need no context and leave `texture` empty. Later methods test for
    // that to skip GL work.
    if (pool == D3DPOOL_SYSTEMMEM) return true;
    if (!Bind()) return false;
    // Drains errors left by earlier calls, so that the checks below see only those of the
    // allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (samples > 1) {
        // Multisampled storage has a single level, and neither the mip limit nor the swizzle below
        // is set on it.
        texture = gl::Texture::CreateTexture(GL_TEXTURE_2D_MULTISAMPLE);
        glTextureStorage2DMultisample(texture.get(), GLsizei(samples), info.internalFormat,
                                      GLsizei(width), GLsizei(height), GL_TRUE);
        if (glGetError() != GL_NO_ERROR) {
            texture.Reset();
            return false;
        }
        return true;  // back buffers are cleared by their users before they are shown
    }
    texture = gl::Texture::CreateTexture(GL_TEXTURE_2D);
    glTextureStorage2D(texture.get(), GLsizei(levels), info.internalFormat, GLsizei(width),
                       GLsizei(height));
    if (glGetError() != GL_NO_ERROR) {
        texture.Reset();
        return false;
    }
    // The last level is an index, one less than the count: 4 levels give 3.
    glTextureParameteri(texture.get(), GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    if (!info.depth) {
        GLint swizzle[4] = {info.swizzle[0], info.swizzle[1], info.swizzle[2], info.swizzle[3]};
        glTextureParameteriv(texture.get(), GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    // Fresh GL storage has undefined contents, so every level is given a known start.
    ClearContents();
    return true;
}

// Neither binds the context nor tells the device to forget the name, as the destructor does; the
// caller, the device, must have its context current. CPU levels are kept.
void TextureStorage::ReleaseGl() { texture.Reset(); }

// The GL texture keeps its name and storage through Reset; only the contents of the default pool
// are cleared.
void TextureStorage::OnReset() {
    if (pool == D3DPOOL_DEFAULT) ClearContents();
}

void TextureStorage::ClearContents() {
    // The CPU copies come first, since a system-memory texture has no GL texture and leaves at the
    // next line.
    for (auto& level : cpuLevels) std::fill(level.begin(), level.end(), BYTE(0));
    if (!texture || samples > 1 || !Bind()) return;
    for (UINT l = 0; l < levels; ++l) {
        if (info.compressed) {
            // glClearTexImage does not accept compressed formats, so a level's worth of zero
            // blocks is uploaded instead.
            std::vector<BYTE> zeros(LevelBytes(info, Width(l), Height(l)), 0);
            glCompressedTextureSubImage2D(texture.get(), GLint(l), 0, 0, GLsizei(Width(l)),
                                          GLsizei(Height(l)), info.internalFormat,
                                          GLsizei(zeros.size()), zeros.data());
        } else if (info.depth) {
            // Depth starts at the far plane, as if cleared to 1.0.
            struct {
                float depth;
                std::uint32_t stencil;
            } far{1.0f, 0};
            // The struct matches the packed type: a 32-bit float, then a 32-bit word with the
            // stencil in its low 8 bits. A depth-only format takes just the float.
            if (info.uploadFormat == GL_DEPTH_STENCIL)
                glClearTexImage(texture.get(), GLint(l), GL_DEPTH_STENCIL,
                                GL_FLOAT_32_UNSIGNED_INT_24_8_REV, &far);
            else
                glClearTexImage(texture.get(), GLint(l), GL_DEPTH_COMPONENT, GL_FLOAT, &far.depth);
        } else {
            // A null data pointer makes GL clear the level to zeros.
            glClearTexImage(texture.get(), GLint(l), info.uploadFormat, info.uploadType, nullptr);
        }
    }
}

D3DSURFACE_DESC TextureStorage::Desc(UINT level, D3DRESOURCETYPE type) const {
    D3DSURFACE_DESC d{};
    d.Format = format;
    d.Type = type;
    d.Usage = usage;
    d.Pool = pool;
    d.MultiSampleType = samples > 1 ? D3DMULTISAMPLE_NONMASKABLE : D3DMULTISAMPLE_NONE;
    d.Width = Width(level);
    d.Height = Height(level);
    return d;
}

// Depth formats and render targets are refused in any pool. Otherwise only the default pool needs
// D3DUSAGE_DYNAMIC.
bool TextureStorage::Lockable() const {
    if (info.depth || (usage & D3DUSAGE_RENDERTARGET)) return false;
    return pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC);
}

// Hands out a pointer into the CPU level, or into a staging copy when the level lives in GL alone.
// UnlockRect sends the changes to GL. The outputs are cleared first, so a failed lock leaves a
// null pointer and pitch 0.
HRESULT TextureStorage::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                 DWORD flags) {
    if (!locked) return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->Pitch = 0;
    // The level is tested before it indexes `locks`. A level takes one lock at a time, even for
    // rectangles that do not overlap.
    if (level >= levels || !Lockable() || locks[level].locked) return D3DERR_INVALIDCALL;
    UINT w = Width(level), h = Height(level);
    RECT r = rect ? *rect : RECT{0, 0, LONG(w), LONG(h)};
    // Right and bottom are exclusive, and an empty rectangle is refused.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > LONG(w) ||
        r.bottom > LONG(h))
        return D3DERR_INVALIDCALL;
    if (info.compressed) {
        // Compressed data is addressed in 4x4 blocks, so edges must fall on multiples of 4, except
        // where they meet the edge of the level. In a level 10 wide, right may be 4, 8 or 10 but
        // not 6.
        auto aligned = [](LONG v, UINT edge) { return v % 4 == 0 || UINT(v) == edge; };
        if (r.left % 4 || r.top % 4 || !aligned(r.right, w) || !aligned(r.bottom, h))
            return D3DERR_INVALIDCALL;
    }
    LockState& lock = locks[level];
    BYTE* base;
    if (!cpuLevels.empty()) {
        base = cpuLevels[level].data();
    } else {
        if (!(flags & D3DLOCK_DISCARD)) {
            // The whole level is read even for a small rectangle, because the unlock uploads full
            // rows, including pixels outside the rectangle. If the read fails, the level stays
            // unlocked.
            if (!ReadLevel(level, lock.staging)) return D3DERR_INVALIDCALL;
        } else {
            lock.staging.assign(LevelBytes(info, w, h), 0);
        }
        base = lock.staging.data();
    }
    std::size_t pitch = RowPitch(info, w);
    // For uncompressed formats bytesPerBlock counts one pixel. With 8-byte blocks, left 8 and top
    // 4 give column 2 * 8 = 16 and row 1, so pBits is base + pitch + 16. The pitch is that of the
    // whole level, not of the rectangle.
    std::size_t column = info.compressed ? std::size_t(r.left / 4) * info.bytesPerBlock
                                         : std::size_t(r.left) * info.bytesPerBlock;
    std::size_t row = info.compressed ? std::size_t(r.top / 4) : std::size_t(r.top);
    locked->pBits = base + row * pitch + column;
    locked->Pitch = INT(pitch);
    lock.locked = true;
    lock.readOnly = (flags & D3DLOCK_READONLY) != 0;
    lock.rect = r;
    return D3D_OK;
}

HRESULT TextureStorage::UnlockRect(UINT level) {
    if (level >= levels || !locks[level].locked) return D3DERR_INVALIDCALL;
    LockState& lock = locks[level];
    lock.locked = false;
    // A read-only lock changes nothing, and a system-memory texture has no GL side, so neither
    // uploads.
    if (!lock.readOnly && texture) {
        const BYTE* data = cpuLevels.empty() ? lock.staging.data() : cpuLevels[level].data();
        Upload(level, lock.rect, data);
    }
    // Only after the upload, which reads from this buffer. clear alone would keep the capacity, so
    // a full level would stay allocated between locks.
    lock.staging.clear();
    lock.staging.shrink_to_fit();
    return D3D_OK;
}

// `levelData` points to the start of the level, not of the rectangle. Only top and bottom are
// used; the full width is sent.
void TextureStorage::Upload(UINT level, const RECT& rect, const BYTE* levelData) {
    if (!Bind()) return;
    UINT w = Width(level), h = Height(level);
    std::size_t pitch = RowPitch(info, w);
    // Whole rows of the locked band: the band is contiguous in the Direct3D layout.
    LONG top = rect.top, bottom = rect.bottom;
    if (info.compressed) {
        // Widens the band to whole block rows. For top 4 and bottom 10 in a level 10 high,
        // firstRow is 1, lastRow is 3, y is 4 and rows is min(10, 12) - 4 = 6, with two block rows
        // of data.
        UINT firstRow = UINT(top) / 4, lastRow = (UINT(bottom) + 3) / 4;
        UINT y = firstRow * 4, rows = std::min(h, lastRow * 4) - y;
        glCompressedTextureSubImage2D(texture.get(), GLint(level), 0, GLint(y), GLsizei(w),
                                      GLsizei(rows), info.internalFormat,
                                      GLsizei((lastRow - firstRow) * pitch),
                                      levelData + firstRow * pitch);
    } else {
        glTextureSubImage2D(texture.get(), GLint(level), 0, top, GLsizei(w), GLsizei(bottom - top),
                            info.uploadFormat, info.uploadType,
                            levelData + std::size_t(top) * pitch);
    }
}

// Fails for depth formats and for a level out of range. `out` is resized to fit, so the caller
// need not size it.
bool TextureStorage::ReadLevel(UINT level, std::vector<BYTE>& out) {
    if (level >= levels || info.depth) return false;
    std::size_t bytes = LevelBytes(info, Width(level), Height(level));
    if (!cpuLevels.empty() && !texture) {
        out = cpuLevels[level];
        return true;
    }
    if (!texture || !Bind()) return false;
    out.resize(bytes);
    if (samples > 1) {
        // GL cannot read a multisampled texture directly, so a single-sample copy is read.
        // `resolved` takes ownership of the name and deletes it on return.
        gl::Texture resolved(Resolve());
        if (!resolved) return false;
        glGetTextureImage(resolved.get(), 0, info.uploadFormat, info.uploadType, GLsizei(bytes),
                          out.data());
        return true;
    }
    if (info.compressed)
        glGetCompressedTextureImage(texture.get(), GLint(level), GLsizei(bytes), out.data());
    else
        glGetTextureImage(texture.get(), GLint(level), info.uploadFormat, info.uploadType,
                          GLsizei(bytes), out.data());
    return true;
}

GLuint TextureStorage::Resolve() {
    if (samples <= 1 || info.depth || !texture || !Bind()) return 0;
    gl::Texture single = gl::Texture::CreateTexture(GL_TEXTURE_2D);
    // A multisample resolve needs source and target areas of equal size, and the shared internal
    // format keeps the colour formats matched.
    glTextureStorage2D(single.get(), 1, info.internalFormat, GLsizei(width), GLsizei(height));
    gl::Framebuffer from = gl::Framebuffer::Create(), to = gl::Framebuffer::Create();
    glNamedFramebufferTexture(from.get(), GL_COLOR_ATTACHMENT0, texture.get(), 0);
    glNamedFramebufferTexture(to.get(), GL_COLOR_ATTACHMENT0, single.get(), 0);
    // Blits obey the scissor box, so the test must be off for the whole image to be copied. It is
    // still off on return.
    glDisable(GL_SCISSOR_TEST);
    glBlitNamedFramebuffer(from.get(), to.get(), 0, 0, GLint(width), GLint(height), 0, 0,
                           GLint(width), GLint(height), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GLuint name = single.get();
    // Gives up ownership so that `single` does not delete the texture on return; the name now
    // belongs to the caller.
    single.Abandon();
    return name;
}

// `data` must hold the complete level, as the copy takes its length from the level and not from
// the caller. A level out of range is ignored.
void TextureStorage::WriteLevel(UINT level, const BYTE* data) {
    if (level >= levels) return;
    if (!cpuLevels.empty()) std::memcpy(cpuLevels[level].data(), data, cpuLevels[level].size());
    if (texture) Upload(level, RECT{0, 0, LONG(Width(level)), LONG(Height(level))}, data);
}

// The container is a plain pointer, as the texture owns its surfaces and a counted reference back
// would keep both alive for good. publicRefs stays unused at 0, because counting goes to the
// texture.
Surface::Surface(Texture* container, UINT level, std::shared_ptr<TextureStorage> storage)
    : container(container), level(level), storage(std::move(storage)), publicRefs(0) {}

// Starts with one public reference, which belongs to whoever created the surface.
Surface::Surface(std::shared_ptr<TextureStorage> storage)
    : container(nullptr), level(0), storage(std::move(storage)), publicRefs(1) {}

HRESULT Surface::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IDirect3DSurface9::IID_ ||
        riid == IDirect3DResource9::IID_) {
        *ppvObject = static_cast<IDirect3DSurface9*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// A level surface lives as long as its texture and counts with it.
ULONG Surface::AddRef() {
    if (container) return container->AddRef();
    return ++publicRefs;
}

ULONG Surface::Release() {
    // This may destroy the texture and this surface with it, so no member is read afterwards.
    if (container) return container->Release();
    ULONG n = --publicRefs;
    // A standalone surface lives while either count is above zero: a private reference keeps it
    // after the last public one has gone. The new count is held in a local, since members are out
    // of reach after the delete.
    if (n == 0 && privateRefs.load() == 0) delete this;
    return n;
}

void Surface::AddRefPrivate() {
    if (container)
        container->AddRefPrivate();
    else
        ++privateRefs;
}

void Surface::ReleasePrivate() {
    if (container) {
        container->ReleasePrivate();
        // Leaves without touching a member, for the texture may have taken this surface with it.
        return;
    }
    if (--privateRefs == 0 && publicRefs.load() == 0) delete this;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    *pDesc = storage->Desc(level, D3DRTYPE_SURFACE);
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    return storage->LockRect(level, pLockedRect, pRect, Flags);
}

HRESULT Surface::UnlockRect() { return storage->UnlockRect(level); }

// Makes every level's surface up front, so a level has the same surface pointer for the texture's
// whole life. The loop reads the member `storage`, as the parameter `s` is empty after the move.
Texture::Texture(std::shared_ptr<TextureStorage> s) : storage(std::move(s)) {
    for (UINT l = 0; l < storage->levels; ++l)
        surfaces.push_back(std::make_unique<Surface>(this, l, storage));
}

Texture::~Texture() = default;

HRESULT Texture::QueryOtherInterface(REFIID riid, void** ppvObject) {
    if (riid == IDirect3DBaseTexture9::IID_ || riid == IDirect3DResource9::IID_) {
        *ppvObject = static_cast<IDirect3DTexture9*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) {
    // The level is described as a surface, not as a texture, just as its Surface would answer.
    if (!pDesc || Level >= storage->levels) return D3DERR_INVALIDCALL;
    *pDesc = storage->Desc(Level, D3DRTYPE_SURFACE);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface9** ppSurfaceLevel) {
    if (!ppSurfaceLevel) return D3DERR_INVALIDCALL;
    *ppSurfaceLevel = nullptr;
    if (Level >= storage->levels) return D3DERR_INVALIDCALL;
    // The reference lands on the texture's count, so holding a level surface keeps the whole
    // texture alive until the caller releases it.
    surfaces[Level]->AddRef();
    *ppSurfaceLevel = surfaces[Level].get();
    return D3D_OK;
}

// The lock state sits in the shared storage, so a level locked here is also locked for its
// Surface, and either one can unlock it.
HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) {
    return storage->LockRect(Level, pLockedRect, pRect, Flags);
}

HRESULT Texture::UnlockRect(UINT Level) { return storage->UnlockRect(Level); }

}  // namespace platform::d3d9
