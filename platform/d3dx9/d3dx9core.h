// What every part of D3DX shares: the "let D3DX choose" value, its data error code, and
// the byte buffers it hands out.
#pragma once

#include "platform/com/com.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;

constexpr HRESULT D3DXERR_INVALIDDATA = MakeHresult(0x88760B59u);

struct ID3DXBuffer : IUnknown {
    static const IID IID_;
    virtual LPVOID GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

namespace platform::d3dx9 {
// A buffer holding a copy of `size` bytes, with one reference; null when memory runs out.
ID3DXBuffer* CreateBuffer(const void* data, DWORD size);
}  // namespace platform::d3dx9
