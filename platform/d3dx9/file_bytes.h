// Reading the whole of a file that D3DX loads from disk (images, meshes), within a size bound.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform::d3dx9 {

// Files larger than this are not images or meshes we load.
constexpr std::uintmax_t MaxFileBytes = std::uintmax_t(256) << 20;

// The bytes of the file named by name into *bytes: D3DERR_NOTFOUND when it is missing or
// cannot be read, D3DXERR_INVALIDDATA when it is empty or larger than MaxFileBytes. Throws
// std::bad_alloc when its bytes cannot be held.
HRESULT ReadFileBytes(LPCWSTR name, std::vector<BYTE>* bytes);

// What load(data, size) gives for the bytes of the file named by name, as a function that
// loads from a file hands them to its in-memory form; ReadFileBytes's failure, or
// E_OUTOFMEMORY when the bytes cannot be held.
template <class Load>
HRESULT LoadFileBytes(LPCWSTR name, Load&& load) {
    try {
        std::vector<BYTE> bytes;
        HRESULT hr = ReadFileBytes(name, &bytes);
        if (FAILED(hr)) return hr;
        return load(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::d3dx9
