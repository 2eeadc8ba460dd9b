/*
 * Looks up a colour by position, either blended between gradient stops or picked from a discrete
 * list, and archives both sources together with the mode that chooses between them. Both lists are
 * stored whichever mode is active, so the reader and writer must keep the same field order.
 */
#include "scene/SmartGradientColor.h"

#include <cmath>

#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

SmartGradientColor::SmartGradientColor() {
    Add(GradientStop(0.0f, 0x00FFFFFFu));
    Add(GradientStop(0.5f, 0x007F7F7Fu));
    Add(GradientStop(1.0f, 0x00000000u));
}

ULONG SmartGradientColor::ColorAt(float t) const {
    if (t < 0.0f || t > 1.0f) return 0;
    const std::vector<GradientStop>& stops = Elements();
    if (stops.size() < 2) return 0;
    // Finds the first stop strictly beyond t, so a t exactly on a stop starts from that stop's
    // colour. This relies on the stops being in ascending order.
    std::size_t k = 1;
    while (k < stops.size() && !(stops[k].first > t)) ++k;
    if (k == stops.size()) return 0;
    const GradientStop& from = stops[k - 1];
    const GradientStop& to = stops[k];
    // Equal positions below t give an infinite or undefined fraction; the conversion below has a
    // defined result for those.
    const float f = (t - from.first) / (to.first - from.first);
    ULONG result = 0;
    for (int j = 0; j < 3; ++j) {
        const int c0 = static_cast<int>((from.second >> (8 * j)) & 0xFFu);
        const int c1 = static_cast<int>((to.second >> (8 * j)) & 0xFFu);
        // Default stops at t = 0.25: f = 0.5, each channel goes from 255 to 127, and -128 * 0.5 +
        // 255 = 191, giving 0x00BFBFBF.
        const int channel = TruncToInt(static_cast<float>(c1 - c0) * f + static_cast<float>(c0));
        result |= (static_cast<ULONG>(channel) & 0xFFu) << (8 * j);
    }
    return result;
}

ColorSetParams::ColorSetParams() { colours.Add(0x00FFFFFFu); }

ULONG ColorSetParams::ColorAt(float t) const {
    if (mode.value == 1) return gradient.ColorAt(t);
    const std::vector<ULONG>& list = colours.Elements();
    // The size becomes a signed int before the subtraction, so an empty list gives -1 instead of
    // wrapping. With three colours, t = 0.25 scales to 0.5 and picks index 1.
    const float scaled = static_cast<float>(static_cast<int>(list.size()) - 1) * t;
    const int index = TruncToInt(std::floor(static_cast<double>(scaled) + 0.5));
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return 0;
    return list[static_cast<std::size_t>(index)];
}

void ReadColorSetParams(VX_IOF_Archive& archive, ColorSetParams& params) {
    archive.ReadInt();
    params.mode.value = archive.ReadInt();
    ReadColorList(archive, params.colours.value.second);
    archive.ReadInt();
    ReadGradientStops(archive, params.gradient.value.second);
}

void WriteColorSetParams(VX_IOF_Archive& archive, const ColorSetParams& params) {
    const std::int32_t version = 1;
    archive.Stream()->WriteInt(&version);
    archive.Stream()->WriteInt(&params.mode.value);
    WriteColorList(archive, params.colours.Elements());
    archive.Stream()->WriteInt(&version);
    WriteGradientStops(archive, params.gradient.Elements());
}
