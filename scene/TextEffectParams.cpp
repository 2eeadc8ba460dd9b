/*
 * Reads and writes the fields of one text effect in a fixed order, with no version or count of its
 * own.
 */
#include "scene/TextEffectParams.h"

#include "scene/VX_IOF_Archive.h"

void ReadTextEffectParams(VX_IOF_Archive& archive, TextEffectParams& record) {
    record.switchValue.value = archive.ReadLong();
    record.colour.value = static_cast<COLORREF>(archive.ReadInt());
    // SetValue lets the derived alpha follow the raw percentage: raw 50 gives 127.5, kept as 127.
    record.colour.transparency.SetValue(archive.ReadUInt());
    record.amount.value = archive.ReadUInt();
}

void WriteTextEffectParams(VX_IOF_Archive& archive, const TextEffectParams& record) {
    VX_IOF_Virtual& out = *archive.Stream();
    const std::int32_t colour = static_cast<std::int32_t>(record.colour.value);
    out.WriteLong(&record.switchValue.value);
    out.WriteInt(&colour);
    out.WriteUInt(&record.colour.transparency.value);
    out.WriteUInt(&record.amount.value);
}
