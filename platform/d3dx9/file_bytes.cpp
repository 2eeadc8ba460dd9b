/*
 * Loads a whole file into the caller's vector, checking the size on disk first so that an empty or
 * too large file is refused before memory is taken for it.
 */
#include "platform/d3dx9/file_bytes.h"

#include <filesystem>
#include <fstream>

#include "platform/d3dx9/d3dx9core.h"
#include "platform/win32/wstring.h"

namespace platform::d3dx9 {

HRESULT ReadFileBytes(LPCWSTR name, std::vector<BYTE>* bytes) {
    std::filesystem::path path(platform::Utf16ToUtf8(platform::WideOf(name)));
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return D3DERR_NOTFOUND;
    if (size == 0 || size > MaxFileBytes) return D3DXERR_INVALIDDATA;
    bytes->assign(static_cast<std::size_t>(size), 0);
    std::ifstream in(path, std::ios::binary);
    // Reading fewer bytes than asked for fails the stream, so a file that shrank since its size
    // was taken is reported too.
    if (!in.read(reinterpret_cast<char*>(bytes->data()), std::streamsize(bytes->size())))
        return D3DERR_NOTFOUND;
    return S_OK;
}

}  // namespace platform::d3dx9
