/*
 * Keeps named byte blocks and refills them from the resources of modules loaded as data.
 * VX_EmbeddedFile::LoadFromResource gets a module handle from LoadResourceModule and lets
 * CopyResource copy the bytes into the blob through SetData. The handles stay in one process-wide
 * map, so later loads from the same module reuse them.
 */
#include "scene/VX_FileBlob.h"

#include <map>

#include "platform/win32/files.h"
#include "platform/win32/resources.h"

void VX_FileBlob::SetFileName(const kvi_string& name) {
    if (name == fileName) return;
    data.clear();
    fileName = name;
}

void VX_FileBlob::SetData(const void* bytes, std::uint32_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // A null pointer empties the block, whatever size says.
    data.assign(p, p + (p ? size : 0));
}

kvi_string FileNamePart(const kvi_string& path) {
    std::size_t cut = path.rfind(u'\\');
    return cut == kvi_string::npos ? path : path.substr(cut + 1);
}

namespace {

std::map<kvi_string, HMODULE>& ModuleCache() {
    static std::map<kvi_string, HMODULE> cache;
    return cache;
}

bool CopyResource(HMODULE module, int id, LPCWSTR type, VX_FileBlob& blob) {
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(UINT_PTR(id)), type);
    if (!r) return false;
    DWORD size = SizeofResource(module, r);
    HGLOBAL h = LoadResource(module, r);
    const void* bytes = h ? LockResource(h) : nullptr;
    if (!bytes) return false;
    blob.SetData(bytes, size);
    return true;
}

}  // namespace

HMODULE LoadResourceModule(const kvi_string& path) {
    // The key is the bare file name: once C:\a\x.dll is filed, a request for D:\b\x.dll returns
    // that first module.
    kvi_string key = PathFindFileNameW(path.c_str());
    auto& cache = ModuleCache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    if (h) cache[key] = h;
    return h;
}

void ClearResourceModuleCacheForTesting() { ModuleCache().clear(); }

bool VX_EmbeddedFile::LoadFromResource() {
    static const WCHAR DdsType[] = u"DDS";
    if (CopyResource(LoadResourceModule(module), resourceId, DdsType, *this)) return true;
    if (CopyResource(LoadResourceModule(module), resourceId, RT_RCDATA, *this)) return true;
    // Goes past the cache and drops the exclusive flag, so a module the exclusive load refused can
    // still be searched.
    HMODULE again = LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    return CopyResource(again, resourceId, DdsType, *this);
}
