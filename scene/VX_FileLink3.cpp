/*
 * Builds links from paths, resources and embedded files, lets image links change with undo and
 * redo, and moves links through the archive. SetPath pushes the saved state into the history,
 * assigns the new link and announces it; OnChange then refreshes the saved copy. Undo and Redo
 * swap the saved copy with a history entry and write it back to the link. The archive readers
 * assign path and value directly, without announcing or adding history.
 */
#include "scene/VX_FileLink3.h"

#include <sys/stat.h>

#include "platform/win32/files.h"
#include "scene/DocumentContext.h"
#include "scene/VX_IOF_Archive.h"

namespace {

std::int64_t embeddedLinkCounter = 0;

}  // namespace

std::int64_t FileStamp(const kvi_string& path) {
    std::string file;
    if (path.empty() || !platform::files::TranslatePath(path, &file)) return 0;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return 0;
    return std::int64_t(st.st_mtime);
}

void ResetEmbeddedLinkCounterForTesting() { embeddedLinkCounter = 0; }

// ---- VX_FileLink3 -----------------------------------------------------------------------

VX_FileLink3::VX_FileLink3(const kvi_string& path) : path(path), value(FileStamp(path)) {}

VX_FileLink3::VX_FileLink3(const VX_EmbeddedFile& file) {
    if (file.GetResourceId() != 0) {
        path = file.GetModule();
        // Going through uint32 zero-extends the id: -1 becomes 4294967295 here, while the
        // constructor taking an id and a module path keeps it as -1.
        value = std::int64_t(std::uint32_t(file.GetResourceId()));
    } else {
        path = file.GetFileName();
        value = embeddedLinkCounter++;
    }
}

kvi_string VX_FileLink3::GetFileName() const {
    std::size_t cut = path.rfind(u'\\');
    return cut == kvi_string::npos ? path : path.substr(cut + 1);
}

kvi_string VX_FileLink3::GetExtension() const {
    std::size_t dot = path.rfind(u'.');
    if (dot == kvi_string::npos) return {};
    // The dot stays in the result: "a\PIC.JPG" gives ".jpg".
    kvi_string ext = path.substr(dot);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return ext;
}

// ---- VX_ImageFileLink -------------------------------------------------------------------

VX_ImageFileLink::VX_ImageFileLink() { BindUndo(); }
VX_ImageFileLink::VX_ImageFileLink(const kvi_string& path) : VX_FileLink3(path) { BindUndo(); }
VX_ImageFileLink::VX_ImageFileLink(const VX_FileLink3& link) : VX_FileLink3(link) { BindUndo(); }
VX_ImageFileLink::VX_ImageFileLink(int id, const kvi_string& modulePath)
    : VX_FileLink3(id, modulePath) {
    BindUndo();
}
VX_ImageFileLink::VX_ImageFileLink(const kvi_string& path, std::int64_t value)
    : VX_FileLink3(path, value) {
    BindUndo();
}
VX_ImageFileLink::VX_ImageFileLink(const VX_ImageFileLink& other) : VX_FileLink3(other) {
    BindUndo();
}

// The undo control is not assigned, because it is registered by address and points back to its own
// link. This link keeps its history; only the saved copy is refreshed, so an assignment is no undo
// step.
VX_ImageFileLink& VX_ImageFileLink::operator=(const VX_ImageFileLink& other) {
    VX_FileLink3::operator=(other);
    undo.Capture();
    return *this;
}

// The undo control leaves the list before it is destroyed.
VX_ImageFileLink::~VX_ImageFileLink() { RemoveControl(&undo); }

// Each constructor must call this once. The control is registered by address, so a copied link has
// to register its own and starts with an empty history. Capturing here gives the first PushState
// the initial path and value to save.
void VX_ImageFileLink::BindUndo() {
    AddControl(&undo);
    undo.Capture();
}

VX_ImageFileLink VX_ImageFileLink::ConstructWithNewGuid() {
    GUID g{};
    if (CoCreateGuid(&g) != S_OK) throw HresultError(E_FAIL, "no GUID for a new image link");
    WCHAR text[64];
    StringFromGUID2(g, text, 64);
    // The path constructor also looks for a file of that name, so the value is 0 unless one
    // exists.
    return VX_ImageFileLink(kvi_string(text));
}

void VX_ImageFileLink::ApplyCommand(std::uint32_t, MediaControl* source) {
    SetPath(kvi_string(), source);
}

void VX_ImageFileLink::SetPath(const kvi_string& newPath, MediaControl* source) {
    if (newPath.empty()) return;
    // Must come before Assign and the announcement: it files the saved copy, which still holds the
    // old link. Setting the path the link already has adds an entry too.
    undo.PushState();
    KVI_DocResManager* document = GetCurrentDocument();
    ImageLinkMaker maker = GetImageLinkMaker();
    // The maker fills a temporary link, from which only path and value are taken, so this link's
    // controls and history stay as they are.
    VX_ImageFileLink made;
    if (document && maker)
        maker(*document, made, newPath);
    else
        made.Assign(newPath, FileStamp(newPath));
    Assign(made.path, made.value);
    NotifyChanged(source);
}

void VX_ImageFileLink::UndoImage::Capture() {
    if (!link) return;
    savedPath = link->path;
    savedValue = link->value;
}

// No undo manager exists in the player, so a change only refreshes the saved copy.
void VX_ImageFileLink::UndoImage::OnChange(MediaControl*) {
    // The link is null once detached. After WriteBack the link already equals the saved copy, so
    // announcing an undo or redo changes nothing here.
    if (!link || (link->path == savedPath && link->value == savedValue)) return;
    Capture();
}

void VX_ImageFileLink::UndoImage::PushState() {
    // Entries before the cursor are redo steps, those from the cursor on are undo steps. A new
    // change drops the redo steps, puts the old state in front and, past the limit, discards the
    // oldest entry.
    history.erase(history.begin(), cursor);
    history.emplace_front(savedPath, savedValue);
    if (history.size() > UndoHistoryLimit) history.pop_back();
    cursor = history.begin();
}

// The swap leaves the undone state in the entry, where Redo finds it. After A, B, C the saved copy
// is C and the history is [B, A]; one Undo makes them B and [C, A] with the cursor on A, and Redo
// swaps C back.
void VX_ImageFileLink::UndoImage::Undo() {
    if (cursor != history.end()) {
        std::swap(savedPath, cursor->first);
        std::swap(savedValue, cursor->second);
        ++cursor;
    }
    // Runs even with no step left; the link is then set to the saved copy and announced again.
    WriteBack();
}

void VX_ImageFileLink::UndoImage::Redo() {
    if (cursor != history.begin()) {
        --cursor;
        std::swap(savedPath, cursor->first);
        std::swap(savedValue, cursor->second);
    }
    WriteBack();
}

void VX_ImageFileLink::UndoImage::WriteBack() {
    if (!link) return;
    link->Assign(savedPath, savedValue);
    link->NotifyChanged(this);
}

// ---- VX_NamedFileLinkData ---------------------------------------------------------------

VX_NamedFileLinkData::VX_NamedFileLinkData(const std::vector<VX_ImageFileLink>& links)
    : links(links) {
    name.value = links.empty() ? kvi_string() : links.front().GetFileName();
}

// ---- Archive forms ----------------------------------------------------------------------

void VX_IOF_Archive::ReadFileLink(VX_FileLink3& link) {
    kvi_string path = ReadWString();
    std::int64_t value = ReadInt64();
    link.Assign(path, value);
}

void VX_IOF_Archive::WriteFileLink(const VX_FileLink3& link) {
    const kvi_string path = link.GetPath();
    const std::int64_t value = link.GetValue();
    stream->WriteWString(&path);
    stream->WriteInt64(&value);
}

void VX_IOF_Archive::ReadImageFileLink(VX_ImageFileLink& link) { ReadFileLink(link); }

void VX_IOF_Archive::ReadImageLinkVector(std::vector<VX_ImageFileLink>& links) {
    links.clear();
    // A link takes at least a 4-byte empty string and its 8-byte value.
    const std::int32_t count = ReadCount(12);
    // ReadCount has already bounded the count by the bytes left, so the reservation stays in
    // proportion to the stream. It also spares the links being copied, and their undo controls
    // registered anew, as the vector grows.
    links.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        links.emplace_back();
        ReadImageFileLink(links.back());
    }
}

// Name, links, record version, then by version the two values, path and value, flag; older
// records take the path and value of their first link. The object keeps version 3.
void VX_IOF_Archive::ReadNamedFileLinkData(VX_NamedFileLinkData& data) {
    data.name.value = ReadWString();
    ReadImageLinkVector(data.links);
    const std::uint32_t version = ReadUInt();
    // A version 0 record has neither number, so columns and rows keep what the object held, 1 and
    // 1 in a fresh one. The flag likewise stays as it was below version 3.
    if (version != 0) {
        data.columns = ReadUInt();
        data.rows = ReadUInt();
    }
    if (version >= 2) {
        data.path = ReadWString();
        data.value = ReadInt64();
    } else {
        data.path = data.links.empty() ? kvi_string() : data.links.front().path;
        data.value = data.links.empty() ? 0 : data.links.front().value;
    }
    if (version > 2) data.flag = ReadBool();
}
