// VX_FileLink3: names an image, mesh or effect either as a file on disk (path and
// modification time) or as a resource of a module (module file name and resource id).
// VX_ImageFileLink adds an undo control; VX_NamedFileLinkData is the named list of image
// links the texture sources are built on.
#pragma once

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "scene/MediaParam.h"
#include "scene/VX_FileBlob.h"
#include "scene/kvi_string.h"

class VX_IOF_Archive;

class VX_FileLink3 : public MediaParam {
public:
    VX_FileLink3() = default;
    // A file: the value is its modification time (0 when it cannot be examined).
    explicit VX_FileLink3(const kvi_string& path);
    // A module resource: the id sign-extended.
    VX_FileLink3(int id, const kvi_string& modulePath)
        : path(modulePath), value(std::int64_t(id)) {}
    VX_FileLink3(const kvi_string& path, std::int64_t value) : path(path), value(value) {}
    // The link of an embedded file: its module and id, or, without an id, its file name and
    // the next number of a process-wide counter, so unnamed embedded files are told apart.
    explicit VX_FileLink3(const VX_EmbeddedFile& file);
    VX_FileLink3(const VX_FileLink3& other) : MediaParam(), path(other.path), value(other.value) {}
    VX_FileLink3& operator=(const VX_FileLink3& other) {
        path = other.path;
        value = other.value;
        return *this;
    }

    void ApplyCommand(std::uint32_t command, MediaControl* source) override {}

    kvi_string GetPath() const { return path; }
    // The text after the last "\" of the path.
    kvi_string GetFileName() const;
    // From the last "." to the end, A to Z lowered; empty without a dot.
    kvi_string GetExtension() const;
    std::int64_t GetValue() const { return value; }
    // Assigns both without announcing.
    void Assign(const kvi_string& newPath, std::int64_t newValue) {
        path = newPath;
        value = newValue;
    }
    bool operator==(const VX_FileLink3& o) const { return path == o.path && value == o.value; }

    kvi_string path;
    std::int64_t value = 0;
};

// The link of an effect file.
class VX_HLSLEffectFile : public VX_FileLink3 {
public:
    using VX_FileLink3::VX_FileLink3;
};

// The link of an .X mesh.
class VX_MeshFile : public VX_FileLink3 {
public:
    using VX_FileLink3::VX_FileLink3;
};

class VX_ImageFileLink : public VX_FileLink3 {
public:
    // Keeps the link's path and value as last announced, with a history of earlier ones.
    class UndoImage final : public UndoCtrl {
    public:
        explicit UndoImage(VX_ImageFileLink* link) : link(link), cursor(history.end()) {}
        void Detach() override { link = nullptr; }
        void OnChange(MediaControl* source) override;
        void Undo() override;
        void Redo() override;
        void PushState() override;
        // Takes a copy of the link's path and value.
        void Capture();
        std::size_t HistorySize() const { return history.size(); }

    private:
        void WriteBack();
        VX_ImageFileLink* link;
        kvi_string savedPath;
        std::int64_t savedValue = 0;
        std::list<std::pair<kvi_string, std::int64_t>> history;
        std::list<std::pair<kvi_string, std::int64_t>>::iterator cursor;
    };

    VX_ImageFileLink();
    explicit VX_ImageFileLink(const kvi_string& path);
    explicit VX_ImageFileLink(const VX_FileLink3& link);
    VX_ImageFileLink(int id, const kvi_string& modulePath);
    VX_ImageFileLink(const kvi_string& path, std::int64_t value);
    VX_ImageFileLink(const VX_ImageFileLink& other);
    VX_ImageFileLink& operator=(const VX_ImageFileLink& other);
    ~VX_ImageFileLink() override;
    // A link whose path is a new GUID in registry form.
    static VX_ImageFileLink ConstructWithNewGuid();

    // A command asks for a new file, which the player never chooses: nothing changes.
    void ApplyCommand(std::uint32_t command, MediaControl* source) override;
    // Takes the link the current document makes for the path, announced with `source`;
    // an empty path changes nothing.
    void SetPath(const kvi_string& newPath, MediaControl* source);

    UndoImage& UndoControl() { return undo; }

private:
    void BindUndo();
    UndoImage undo{this};
};

// A named list of image links with the values the texture sources keep beside them.
struct VX_NamedFileLinkData {
    VX_NamedFileLinkData() = default;
    // Named after the first link's file name.
    explicit VX_NamedFileLinkData(const std::vector<VX_ImageFileLink>& links);

    MediaParamTB<kvi_string> name;
    std::vector<VX_ImageFileLink> links;
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    kvi_string path;
    std::int64_t value = 0;
    bool flag = false;
    std::uint32_t recordVersion = 3;

    bool operator==(const VX_NamedFileLinkData& o) const {
        return name.value == o.name.value && links == o.links && columns == o.columns &&
               rows == o.rows && path == o.path && value == o.value && flag == o.flag;
    }
};

// A parameter holding a named image list.
using VX_NamedFileLink = MediaParamT<VX_NamedFileLinkData>;

// The archive forms of the links are read by VX_IOF_Archive::ReadFileLink,
// ReadImageFileLink, ReadImageLinkVector and ReadNamedFileLinkData.
// Files `path` links to on disk: its modification time in seconds, 0 when it cannot be
// examined.
std::int64_t FileStamp(const kvi_string& path);
// Tests: restart the numbering of unnamed embedded files.
void ResetEmbeddedLinkCounterForTesting();
