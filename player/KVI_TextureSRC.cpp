/*
 * Reads and writes the kinds of texture source a document can store. A record consists of the
 * concrete class's header, that class's own fields, and then a nested KVI_TextureSRC section with
 * the fields common to all. Each Store writes the whole record, while the matching Load starts
 * after the first header, which must already have been consumed. Load and Store carry no field
 * tags, so their order and types have to change together.
 */
#include "player/KVI_TextureSRC.h"

#include "scene/IOF_Virtual_Reader.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// These names must equal the ones the Store methods pass to StoreHeader, letter for letter,
// including the spelling of KVI_TextTexure; otherwise a stored record no longer finds its reader.
IOF_Virtual_ReaderT_II<KVI_ResIDTex, KVI_TextureSRC> resIdReader(u"KVI_ResIDTex");
IOF_Virtual_ReaderT_II<KVI_ImgFileTex, KVI_TextureSRC> imgFileReader(u"KVI_ImgFileTex");
IOF_Virtual_ReaderT_II<KVI_SoftCircleTex, KVI_TextureSRC> softCircleReader(u"KVI_SoftCircleTex");
IOF_Virtual_ReaderT_II<KVI_TextTexure, KVI_TextureSRC> textReader(u"KVI_TextTexure");
IOF_Virtual_ReaderT_II<KVI_PolygonTex, KVI_TextureSRC> polygonReader(u"KVI_PolygonTex");

void WriteWString(VX_IOF_Archive& archive, const kvi_string& s) {
    archive.Stream()->WriteWString(&s);
}

}  // namespace

ReaderMap<KVI_TextureSRC>& GetTextureSrcReaderRegistry() {
    return ReaderRegistry<KVI_TextureSRC>();
}

KVI_TextureSRC* ReadTextureSrc(VX_IOF_Archive& archive) { return archive.ReadTextureSource(); }

// ---- KVI_TextureSRC ---------------------------------------------------------------------

KVI_TextureSRC::KVI_TextureSRC() {
    // A new source starts with one default link, so front() is valid on the next lines and path
    // and value begin equal to that link's.
    links.emplace_back();
    path = links.front().path;
    value = links.front().value;
}

// Expects the archive to stand at the nested base section, so each Load calls it last, after its
// own fields.
void KVI_TextureSRC::LoadBase(VX_IOF_Archive& archive) {
    archive.ReadSectionHeader();
    archive.ReadNamedFileLinkData(*this);
}

void KVI_TextureSRC::StoreHeader(VX_IOF_Archive& archive, const char16_t* className) {
    archive.WriteSectionHeader(className);
}

void KVI_TextureSRC::Store(VX_IOF_Archive& archive) const {
    VX_IOF_Virtual& out = *archive.Stream();
    archive.WriteSectionHeader(u"KVI_TextureSRC");
    out.WriteWString(&name.value);
    // The count goes ahead of the links to tell a reader how many pairs follow: two links give 2,
    // path, value, path, value.
    archive.WriteInt(std::int32_t(links.size()));
    for (const VX_ImageFileLink& link : links) {
        out.WriteWString(&link.path);
        out.WriteInt64(&link.value);
    }
    archive.WriteUInt(recordVersion);
    archive.WriteUInt(columns);
    archive.WriteUInt(rows);
    // The source's own path and value are written besides those in the link list, and after the
    // grid fields.
    out.WriteWString(&path);
    out.WriteInt64(&value);
    out.WriteBool(&flag);
}

// ---- the concrete sources ---------------------------------------------------------------

bool KVI_ResIDTex::Load(VX_IOF_Archive& archive, int) {
    LoadBase(archive);
    return true;
}
void KVI_ResIDTex::Store(VX_IOF_Archive& archive) const {
    StoreHeader(archive, u"KVI_ResIDTex");
    KVI_TextureSRC::Store(archive);
}

bool KVI_ImgFileTex::Load(VX_IOF_Archive& archive, int) {
    LoadBase(archive);
    return true;
}
void KVI_ImgFileTex::Store(VX_IOF_Archive& archive) const {
    StoreHeader(archive, u"KVI_ImgFileTex");
    KVI_TextureSRC::Store(archive);
}

bool KVI_SoftCircleTex::Load(VX_IOF_Archive& archive, int) {
    // The circle's fields precede the base section, as in Store; the third is signed, the first
    // two are not.
    circleValue1.value = archive.ReadUInt();
    circleValue2.value = archive.ReadUInt();
    circleValue3.value = archive.ReadInt();
    LoadBase(archive);
    return true;
}
void KVI_SoftCircleTex::Store(VX_IOF_Archive& archive) const {
    StoreHeader(archive, u"KVI_SoftCircleTex");
    archive.WriteUInt(circleValue1.value);
    archive.WriteUInt(circleValue2.value);
    archive.WriteInt(circleValue3.value);
    KVI_TextureSRC::Store(archive);
}

bool KVI_PolygonTex::Load(VX_IOF_Archive& archive, int) {
    polygonValue1.value = archive.ReadUInt();
    polygonValue2.value = archive.ReadUInt();
    // Third in the record, between the two unsigned values and the two signed ones; Store writes
    // its raw value at the same place.
    polygonScale.SetValue(archive.ReadUInt());
    polygonValue4.value = archive.ReadInt();
    polygonValue5.value = archive.ReadInt();
    LoadBase(archive);
    return true;
}
void KVI_PolygonTex::Store(VX_IOF_Archive& archive) const {
    StoreHeader(archive, u"KVI_PolygonTex");
    archive.WriteUInt(polygonValue1.value);
    archive.WriteUInt(polygonValue2.value);
    archive.WriteUInt(polygonScale.value);
    archive.WriteInt(polygonValue4.value);
    archive.WriteInt(polygonValue5.value);
    KVI_TextureSRC::Store(archive);
}

bool KVI_TextTexure::Load(VX_IOF_Archive& archive, int) {
    // Text, font and effect are read in exactly the order Store writes them. The font and effect
    // helpers consume their own parts, so a change in either needs its writing counterpart changed
    // too.
    text.value = archive.ReadWString();
    ReadTextFontParams(archive, font);
    ReadTextEffectParams(archive, effect);
    LoadBase(archive);
    return true;
}
void KVI_TextTexure::Store(VX_IOF_Archive& archive) const {
    StoreHeader(archive, u"KVI_TextTexure");
    WriteWString(archive, text.value);
    WriteTextFontParams(archive, font);
    WriteTextEffectParams(archive, effect);
    KVI_TextureSRC::Store(archive);
}
