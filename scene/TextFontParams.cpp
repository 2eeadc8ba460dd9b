/*
 * Reads and writes a text object's font record. Both functions must keep the same field order,
 * since the fields carry no tags.
 */
#include "scene/TextFontParams.h"

#include "scene/VX_IOF_Archive.h"

void ReadTextFontParams(VX_IOF_Archive& archive, TextFontParams& record) {
    // The kind must still be consumed, or every later field would be read from the wrong place.
    archive.ReadInt();
    record.face.value = archive.ReadWString();
    record.height.value = archive.ReadUInt();
    record.weight.value = archive.ReadLong();
    record.style.value = archive.ReadLong();
    record.colour.value = static_cast<COLORREF>(archive.ReadInt());
    // Unlike the direct stores above, this must go through SetValue so that Alpha() matches the
    // new raw value.
    record.colour.transparency.SetValue(archive.ReadUInt());
}

void WriteTextFontParams(VX_IOF_Archive& archive, const TextFontParams& record) {
    VX_IOF_Virtual& out = *archive.Stream();
    const std::int32_t colour = static_cast<std::int32_t>(record.colour.value);
    out.WriteInt(&record.kind);
    out.WriteWString(&record.face.value);
    out.WriteUInt(&record.height.value);
    out.WriteLong(&record.weight.value);
    out.WriteLong(&record.style.value);
    out.WriteInt(&colour);
    out.WriteUInt(&record.colour.transparency.value);
}
