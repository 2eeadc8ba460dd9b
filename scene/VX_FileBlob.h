// VX_FileBlob: a named block of bytes a scene carries (an image list, mesh, effect or
// sound); VX_EmbeddedFile adds the resource id and module the data came from, so it
// can be fetched again from that module (loaded as data through a process-wide cache).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/types.h"
#include "scene/kvi_string.h"

class VX_FileBlob {
public:
    VX_FileBlob() = default;
    VX_FileBlob(const VX_FileBlob&) = default;  // the name and a fresh copy of the data
    VX_FileBlob& operator=(const VX_FileBlob&) = default;
    VX_FileBlob(VX_FileBlob&&) noexcept = default;
    VX_FileBlob& operator=(VX_FileBlob&&) noexcept = default;
    virtual ~VX_FileBlob() = default;

    const kvi_string& GetFileName() const { return fileName; }
    // A different name drops the data; the same name keeps it.
    void SetFileName(const kvi_string& name);
    void SetData(const void* bytes, std::uint32_t size);
    void TakeData(std::vector<std::uint8_t>&& bytes) { data = std::move(bytes); }
    const std::uint8_t* Data() const { return data.empty() ? nullptr : data.data(); }
    std::uint32_t Size() const { return std::uint32_t(data.size()); }
    bool HasData() const { return !data.empty(); }

protected:
    kvi_string fileName;
    std::vector<std::uint8_t> data;
};

class VX_EmbeddedFile : public VX_FileBlob {
public:
    VX_EmbeddedFile() = default;
    VX_EmbeddedFile(int resourceId, const kvi_string& module)
        : resourceId(resourceId), module(module) {}
    explicit VX_EmbeddedFile(const kvi_string& file) { fileName = file; }

    // Fetches the data from the module: type "DDS", then RT_RCDATA, then "DDS" again; a
    // module that cannot be loaded leaves the program's own resources to be searched.
    // True when found; otherwise the old data stays.
    bool LoadFromResource();

    int GetResourceId() const { return resourceId; }
    const kvi_string& GetModule() const { return module; }
    void SetResourceId(int id) { resourceId = id; }
    void SetModule(const kvi_string& m) { module = m; }

private:
    int resourceId = 0;
    kvi_string module;
};

// The text after the last "\" of a path, or the whole path when it has none.
kvi_string FileNamePart(const kvi_string& path);

// The module whose file-name part is cached, or the module loaded (as data only) from
// `path` and filed under its file-name part; null, not filed, when it cannot be loaded.
HMODULE LoadResourceModule(const kvi_string& path);
// Tests: forget the modules filed so far.
void ClearResourceModuleCacheForTesting();
