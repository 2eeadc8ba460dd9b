// Vertex and index buffers over BufferStorage: a CPU copy in the Direct3D layout that
// Lock hands out, sent to the GL buffer at Unlock.
#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d9/device.h"
#include "platform/d3d9/resource.h"

namespace platform::d3d9 {

BufferStorage::BufferStorage(Device* device, UINT size, DWORD usage, D3DPOOL pool)
    : TrackedResource(device, pool), size(size), usage(usage) {}

BufferStorage::~BufferStorage() {
    // The device forgets the buffer before its name is released, since GL may hand the same name
    // to a later buffer. If Bind fails, no GL call is made here and the handle is abandoned.
    if (buffer && Bind()) {
        device->ForgetBuffer(buffer.get());
        buffer.Reset();
    } else {
        buffer.Abandon();
    }
}

bool BufferStorage::Create() {
    shadow.assign(size, 0);
    if (!Bind()) return false;
    // Drains errors left by earlier calls, so that the check after the upload reports this
    // allocation alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    buffer = gl::Buffer::Create();
    glNamedBufferData(buffer.get(), GLsizeiptr(size), shadow.data(),
                      (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
        buffer.Reset();
        return false;
    }
    return true;
}

// The shadow copy stays, so Lock keeps working; Unlock skips the upload while there is no GL
// buffer.
void BufferStorage::ReleaseGl() { buffer.Reset(); }

HRESULT BufferStorage::Lock(UINT offset, UINT bytes, void** data, DWORD flags) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (bytes == 0 && offset == 0) bytes = size;
    // Compares against size - offset because offset + bytes could wrap: 40 + 0xFFFFFFE0 gives 8
    // and would pass for a 100-byte buffer.
    if (offset > size || bytes > size - offset) return D3DERR_INVALIDCALL;
    // Zero bytes at a nonzero offset means everything up to the end.
    if (bytes == 0) bytes = size - offset;
    UINT end = offset + bytes;
    if (!(flags & D3DLOCK_READONLY)) {
        // The first writable lock starts the dirty range, even inside read-only ones; further ones
        // widen it. Locks of 0 to 16 and 64 to 80 together leave 0 to 80.
        if (lockCount == 0 || readOnlyLock) {
            dirtyBegin = offset;
            dirtyEnd = end;
        } else {
            dirtyBegin = std::min(dirtyBegin, offset);
            dirtyEnd = std::max(dirtyEnd, end);
        }
        readOnlyLock = false;
        // The caller can now change any index, so the next MaxIndex has to scan again.
        maxIndexValid = false;
    } else if (lockCount == 0) {
        readOnlyLock = true;
    }
    ++lockCount;
    *data = shadow.data() + offset;
    return D3D_OK;
}

HRESULT BufferStorage::Unlock() {
    if (lockCount == 0) return D3DERR_INVALIDCALL;
    // Nested locks upload once, at the last Unlock, and not at all when every one of them was
    // read-only.
    if (--lockCount > 0 || readOnlyLock) return D3D_OK;
    readOnlyLock = true;
    if (!buffer || !Bind()) return D3D_OK;
    if (dirtyBegin == 0 && dirtyEnd == size) {
        // A whole rewrite gets fresh storage, so the GL never waits on draws still reading it.
        glNamedBufferData(buffer.get(), GLsizeiptr(size), shadow.data(),
                          (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    } else if (dirtyEnd > dirtyBegin) {
        glNamedBufferSubData(buffer.get(), GLintptr(dirtyBegin), GLsizeiptr(dirtyEnd - dirtyBegin),
                             shadow.data() + dirtyBegin);
    }
    return D3D_OK;
}

// The storage is not told its index width until asked, so one scan of the whole shadow caches the
// maximum for both. The bytes 01 00 02 00 give 2 as 16-bit indices and 0x00020001 as a 32-bit one.
// An empty buffer gives 0.
UINT BufferStorage::MaxIndex(UINT indexSize) {
    if (!maxIndexValid) {
        maxIndex16 = 0;
        maxIndex32 = 0;
        for (std::size_t i = 0; i + 2 <= shadow.size(); i += 2) {
            std::uint16_t v;
            // Copying the bytes out avoids reading the byte array through a pointer of another
            // type.
            std::memcpy(&v, &shadow[i], 2);
            maxIndex16 = std::max<UINT>(maxIndex16, v);
        }
        for (std::size_t i = 0; i + 4 <= shadow.size(); i += 4) {
            std::uint32_t v;
            std::memcpy(&v, &shadow[i], 4);
            maxIndex32 = std::max<UINT>(maxIndex32, v);
        }
        maxIndexValid = true;
    }
    return indexSize == 2 ? maxIndex16 : maxIndex32;
}

template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

namespace {

// The fields a vertex and an index buffer describe alike: format, type, usage, pool, size.
template <class Desc>
void DescribeBuffer(const BufferStorage& storage, D3DFORMAT format, D3DRESOURCETYPE type,
                    Desc* desc) {
    desc->Format = format;
    desc->Type = type;
    desc->Usage = storage.usage;
    desc->Pool = storage.pool;
    desc->Size = storage.size;
}

}  // namespace

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    DescribeBuffer(*storage, D3DFMT_UNKNOWN, D3DRTYPE_VERTEXBUFFER, pDesc);
    pDesc->FVF = fvf;
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* pDesc) {
    if (!pDesc) return D3DERR_INVALIDCALL;
    // The format reported here is the index buffer's own, which tells the caller the index width.
    DescribeBuffer(*storage, format, D3DRTYPE_INDEXBUFFER, pDesc);
    return D3D_OK;
}

}  // namespace platform::d3d9
