// Writers and readers of the pieces every layer and effect record is made of: the class
// header, runs of 32-bit values, file links, and the section of the base class that follows
// a record's own fields.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "player/VX_DocResManager.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Archive.h"
#include "scene/kvi_string.h"

// The class name and version that open a record.
inline void WriteRecordHeader(VX_IOF_Archive& archive, const char16_t* name, std::int32_t version) {
    const kvi_string text = name;
    archive.Stream()->WriteWString(&text);
    archive.Stream()->WriteInt(&version);
}

// Raw 32-bit values (the raws of scaled parameters, counts, angles).
inline void WriteUInts(VX_IOF_Archive& archive, std::initializer_list<std::uint32_t> values) {
    for (const std::uint32_t& v : values) archive.Stream()->WriteUInt(&v);
}

// Signed 32-bit values in the archive's "long" form (modes and switches).
inline void WriteLongs(VX_IOF_Archive& archive, std::initializer_list<std::int32_t> values) {
    for (const std::int32_t& v : values) archive.Stream()->WriteLong(&v);
}

// Signed 32-bit values in the archive's "int" form (colours, offsets).
inline void WriteInts(VX_IOF_Archive& archive, std::initializer_list<std::int32_t> values) {
    for (const std::int32_t& v : values) archive.Stream()->WriteInt(&v);
}

inline void WriteFloats(VX_IOF_Archive& archive, std::initializer_list<float> values) {
    for (const float& v : values) archive.Stream()->WriteFloat(&v);
}

// A picture's link, first registered with the current document so that the scene keeps the
// picture it names.
inline void WriteImageLink(VX_IOF_Archive& archive, const VX_ImageFileLink& link) {
    if (VX_DocResManager* document = GetCurrentResManager()) document->RegisterImageFileLink(link);
    archive.WriteFileLink(link);
}

// Scaled parameters read in order, each set from its raw 32-bit value.
template <class... Params>
void ReadRaws(VX_IOF_Archive& archive, Params&... params) {
    (params.SetValue(archive.ReadUInt()), ...);
}

// Plain parameters read in order, each value from a 32-bit word: unsigned, or signed in the
// archive's "long" or "int" form.
template <class... Params>
void ReadUIntValues(VX_IOF_Archive& archive, Params&... params) {
    ((params.value = archive.ReadUInt()), ...);
}

template <class... Params>
void ReadLongValues(VX_IOF_Archive& archive, Params&... params) {
    ((params.value = archive.ReadLong()), ...);
}

template <class... Params>
void ReadIntValues(VX_IOF_Archive& archive, Params&... params) {
    ((params.value = archive.ReadInt()), ...);
}

// The base class's section after a record's own fields: its header, then `load` with the
// section's version. False when the record was cut short before the section or in its
// header.
template <class Load>
bool LoadSectionAfter(VX_IOF_Archive& archive, Load load) {
    if (archive.Failed()) return false;
    const std::int32_t version = archive.ReadSectionHeader();
    return !archive.Failed() && load(version);
}
