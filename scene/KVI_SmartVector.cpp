/*
 * Reads and writes lists as a 32-bit count followed by the elements, in matching pairs except for
 * the integer parameters, which are only read. Readers empty the target first, so a load replaces
 * the old contents, and they pass ReadCount the bytes one element takes in the stream. A change to
 * an element's layout must therefore be made in the reader, the writer and that size together.
 */
#include "scene/KVI_SmartVector.h"

#include "scene/DX_SmartPnt.h"
#include "scene/VX_IOF_Archive.h"

void ReadIntParamVector(VX_IOF_Archive& archive, std::vector<MediaParamT<int>>& values) {
    values.clear();
    const std::int32_t count = archive.ReadCount(4);
    values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        MediaParamT<int> value;
        // Stored directly in a local parameter, so reading announces nothing.
        value.value = archive.ReadLong();
        values.push_back(value);
    }
}

void ReadSmartPointVector(VX_IOF_Archive& archive, std::vector<VX_SafePtr<DX_SmartPnt>>& points) {
    ClearSafePtrList(points);
    const std::int32_t count = archive.ReadCount(12);
    // Twelve bytes are the three floats of one point.
    points.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        VX_SafePtr<DX_SmartPnt> holder(new DX_SmartPnt());
        holder->value.x = archive.ReadFloat();
        holder->value.y = archive.ReadFloat();
        holder->value.z = archive.ReadFloat();
        points.push_back(std::move(holder));
    }
}

void WriteSmartPointVector(VX_IOF_Archive& archive,
                           const std::vector<VX_SafePtr<DX_SmartPnt>>& points) {
    const std::int32_t count = static_cast<std::int32_t>(points.size());
    archive.Stream()->WriteInt(&count);
    // The reader expects exactly x, y and z for each point, so WriteSmartPnt has to keep to that
    // layout. Each holder is dereferenced and must not be empty.
    for (const VX_SafePtr<DX_SmartPnt>& point : points) WriteSmartPnt(archive, *point);
}

void ReadColorList(VX_IOF_Archive& archive, std::vector<ULONG>& colours) {
    colours.clear();
    const std::int32_t count = archive.ReadCount(4);
    colours.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        colours.push_back(static_cast<ULONG>(archive.ReadInt()));
}

void WriteColorList(VX_IOF_Archive& archive, const std::vector<ULONG>& colours) {
    const std::int32_t count = static_cast<std::int32_t>(colours.size());
    archive.Stream()->WriteInt(&count);
    for (ULONG colour : colours) {
        // The signed detour keeps all 32 bits: 0xFFFFFFFF is written as -1 and becomes 0xFFFFFFFF
        // again on reading.
        const std::int32_t raw = static_cast<std::int32_t>(colour);
        archive.Stream()->WriteInt(&raw);
    }
}

void ReadGradientStops(VX_IOF_Archive& archive, std::vector<GradientStop>& stops) {
    stops.clear();
    const std::int32_t count = archive.ReadCount(8);
    stops.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Separate statements fix the order of the two reads; as arguments of one call they could
        // be evaluated in either order.
        const float position = archive.ReadFloat();
        const ULONG colour = archive.ReadUInt();
        stops.emplace_back(position, colour);
    }
}

void WriteGradientStops(VX_IOF_Archive& archive, const std::vector<GradientStop>& stops) {
    const std::int32_t count = static_cast<std::int32_t>(stops.size());
    archive.Stream()->WriteInt(&count);
    for (const GradientStop& stop : stops) {
        // Position before colour, as the reader takes them; three stops fill 24 bytes after the
        // count.
        archive.Stream()->WriteFloat(&stop.first);
        archive.Stream()->WriteUInt(&stop.second);
    }
}
