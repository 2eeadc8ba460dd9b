// The readers of the shader effects, filed under their class names at start-up, and the
// effect files of ours that serve each class when a scene's link holds bytes of another
// effect language. A class that is built adds its line to both tables.
#include <cstring>
#include <map>

#include "layers/VX_BackgroundCopy.h"
#include "layers/VX_BlureFX.h"
#include "layers/VX_BumpFX.h"
#include "layers/VX_CloudFX.h"
#include "layers/VX_DayToNight.h"
#include "layers/VX_ExpandFX.h"
#include "layers/VX_FireFX.h"
#include "layers/VX_HeatDistortion.h"
#include "layers/VX_KestrelFX.h"
#include "layers/VX_LightFX.h"
#include "layers/VX_MoveFX.h"
#include "layers/VX_PatternBrush.h"
#include "layers/VX_StretchFX.h"
#include "layers/VX_WaterFX.h"
#include "layers/VX_WavesFX.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

// In the order the classes are filed.
IOF_Virtual_ReaderT<VX_BackgroundCopy> backgroundCopy(u"VX_BackgroundCopy");
IOF_Virtual_ReaderT<VX_WavesFX> waves(u"VX_WavesFX");
IOF_Virtual_ReaderT<VX_LightFX> light(u"VX_LightFX");
IOF_Virtual_ReaderT<VX_PatternBrush> patternBrush(u"VX_PatternBrush");
IOF_Virtual_ReaderT<VX_PatternBrushC> patternBrushC(u"VX_PatternBrushC");
IOF_Virtual_ReaderT<VX_WaterFX> water(u"VX_WaterFX");
IOF_Virtual_ReaderT<VX_FireFX> fire(u"VX_FireFX");
IOF_Virtual_ReaderT<VX_LightFX_II> light2(u"VX_LightFX_II");
IOF_Virtual_ReaderT<VX_DayToNight> dayToNight(u"VX_DayToNight");
IOF_Virtual_ReaderT<VX_HeatDistortion> heatDistortion(u"VX_HeatDistortion");
IOF_Virtual_ReaderT<VX_BumpFX> bump(u"VX_BumpFX");
IOF_Virtual_ReaderT<VX_LightWaveFX> lightWave(u"VX_LightWaveFX");
IOF_Virtual_ReaderT<VX_BlureFX> blur(u"VX_BlureFX");
IOF_Virtual_ReaderT<VX_MoveFX> move(u"VX_MoveFX");
IOF_Virtual_ReaderT<VX_ExpandFX> expand(u"VX_ExpandFX");
IOF_Virtual_ReaderT<VX_RadialWaveFX> radialWave(u"VX_RadialWaveFX");
IOF_Virtual_ReaderT<VX_RotationFX> rotation(u"VX_RotationFX");
IOF_Virtual_ReaderT<VX_WaterfallFX> waterfall(u"VX_WaterfallFX");
IOF_Virtual_ReaderT<VX_BendFX> bend(u"VX_BendFX");
IOF_Virtual_ReaderT<VX_CloudFX> cloud(u"VX_CloudFX");
IOF_Virtual_ReaderT<VX_PerspectiveFX> perspective(u"VX_PerspectiveFX");
IOF_Virtual_ReaderT<VX_KestrelLinear> kestrelLinear(u"VX_KestrelLinear");
IOF_Virtual_ReaderT<VX_StretchFX> stretch(u"VX_StretchFX");
IOF_Virtual_ReaderT<VX_KestrelRadial> kestrelRadial(u"VX_KestrelRadial");
IOF_Virtual_ReaderT<VX_KestrelVortical> kestrelVortical(u"VX_KestrelVortical");

struct EffectFile {
    const char16_t* className;
    int resourceId;  // in common_res.dll
};

// VX_UnderwaterFX has no reader; it lives inside the fake-underwater layer.
constexpr EffectFile EffectFiles[] = {
    {u"VX_BackgroundCopy", 75},
    {u"VX_WavesFX", 77},
    {u"VX_PatternBrush", 78},
    {u"VX_PatternBrushC", 78},
    {u"VX_UnderwaterFX", 88},
    {u"VX_WaterFX", 90},
    {u"VX_LightFX", 76},
    {u"VX_FireFX", 92},
    {u"VX_LightFX_II", 190},
    {u"VX_LightWaveFX", 241},
    {u"VX_BlureFX", 242},
    {u"VX_DayToNight", 243},
    {u"VX_HeatDistortion", 244},
    {u"VX_BumpFX", 245},
    // The direction, centre and line effects.
    {u"VX_MoveFX", 91},
    {u"VX_ExpandFX", 102},
    {u"VX_RadialWaveFX", 103},
    {u"VX_RotationFX", 250},
    {u"VX_BendFX", 251},
    {u"VX_CloudFX", 252},
    {u"VX_WaterfallFX", 253},
    {u"VX_KestrelLinear", 254},
    {u"VX_KestrelRadial", 255},
    {u"VX_KestrelVortical", 256},
    {u"VX_StretchFX", 257},
    {u"VX_PerspectiveFX", 258},
};

}  // namespace

const VX_FileLink3* FallbackEffectFile(const char16_t* className) {
    static const std::map<kvi_string, VX_FileLink3> links = [] {
        std::map<kvi_string, VX_FileLink3> made;
        for (const EffectFile& file : EffectFiles)
            made.emplace(file.className, VX_FileLink3(file.resourceId, VX_FX_Constructor::Module));
        return made;
    }();
    if (!className) return nullptr;
    auto it = links.find(className);
    return it == links.end() ? nullptr : &it->second;
}
