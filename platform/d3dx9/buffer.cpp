/*
 * Copies a caller's bytes into a COM object whose storage is never resized, so the pointer it
 * hands out stays valid while the object lives.
 */
#include <new>
#include <vector>

#include "platform/d3dx9/d3dx9core.h"

const IID ID3DXBuffer::IID_ = {
    0x7884B0D3, 0x7EEF, 0x4861, {0xA4, 0xD5, 0xC9, 0xE5, 0xA7, 0x95, 0x2A, 0x18}};

namespace platform::d3dx9 {
namespace {

class Buffer final : public com::ComObject<ID3DXBuffer> {
public:
    Buffer(const void* data, DWORD size)
        : bytes(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}
    // May be null when the size is 0.
    LPVOID GetBufferPointer() override { return bytes.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes.size()); }

private:
    std::vector<BYTE> bytes;
};

}  // namespace

ID3DXBuffer* CreateBuffer(const void* data, DWORD size) {
    try {
        // Both the object and its vector may fail to allocate; if the vector does, new frees the
        // object before the handler runs.
        return new Buffer(data, size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace platform::d3dx9
