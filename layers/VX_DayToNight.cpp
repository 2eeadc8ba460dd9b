/*
 * Grades the frame through a shader, turning the stored colours, the desaturation and the eased
 * fade into its constants on each draw. Load reads the fields in the order Store writes them, so
 * the two must change together.
 */
#include "layers/VX_DayToNight.h"

#include <cmath>
#include <cstdint>

#include "scene/VX_IOF_Archive.h"

float VX_DayToNight::EasedFade() const {
    // The curve rises fastest at the start: a fade of 0.5 already gives about 0.707.
    const long double x = static_cast<long double>(Fade()) * 1.5707964L;
    return float(std::sin(double(x)));
}

void VX_DayToNight::Draw(VX_ABRender* renderer) {
    ID3DXEffect* fx = BindCommonParameters(renderer);
    if (!fx) return;
    const COLORREF c = multiplyColour.value;
    // Channels run from 0 to 255, so 255 becomes 1.0 and 51 becomes 0.2; alpha is fixed at 1.
    const float mul[4] = {float(GetRValue(c)) / 255.0f, float(GetGValue(c)) / 255.0f,
                          float(GetBValue(c)) / 255.0f, 1.0f};
    fx->SetFloatArray("mul_color", mul, 4);
    const SmartColorHSB& s = softLightColour;
    const float soft[4] = {s.r, s.g, s.b, s.a};
    fx->SetFloatArray("soft_light_color", soft, 4);
    fx->SetFloat("Fade", EasedFade());
    fx->SetFloat("Disaturate", desaturation.Derived());
    DrawGridOrScreen(renderer);
}

bool VX_DayToNight::Load(VX_IOF_Archive& archive, int) {
    multiplyColour.value = COLORREF(std::uint32_t(archive.ReadInt()));
    ReadSmartColorHSB(archive, softLightColour);
    desaturation.SetValue(archive.ReadUInt());
    return LoadBaseSection(archive);
}

void VX_DayToNight::Store(VX_IOF_Archive& archive) const {
    WriteRecordHeader(archive, ClassName(), 1);
    WriteInts(archive, {std::int32_t(std::uint32_t(multiplyColour.value))});
    WriteSmartColorHSB(archive, softLightColour);
    WriteUInts(archive, {desaturation.value});
    Save(archive);
}
