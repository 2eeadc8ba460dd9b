// The readers of the splash, spray, vortex and stream particle systems and their presets, filed under their class names at start-up.
#include "particles/controls/KVI_SplashPtclSys.h"
#include "particles/controls/ParticlePresets.h"
#include "particles/controls/KVI_VortexPtclSys.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_SplashPtclSys> splash(u"KVI_SplashPtclSys");
IOF_Virtual_ReaderT<KVI_SprayPtclSys> spray(u"KVI_SprayPtclSys");
IOF_Virtual_ReaderT<KVI_VortexPtclSys> vortex(u"KVI_VortexPtclSys");
IOF_Virtual_ReaderT<VX_StreamPtclSys> stream(u"VX_StreamPtclSys");
IOF_Virtual_ReaderT<VX_PtclFog> fog(u"VX_PtclFog");
IOF_Virtual_ReaderT<VX_PtclFire> fire(u"VX_PtclFire");
IOF_Virtual_ReaderT<VX_WaterJet> waterJet(u"VX_WaterJet");
IOF_Virtual_ReaderT<VX_BokehLights> bokeh(u"VX_BokehLights");
IOF_Virtual_ReaderT<VX_LightBeams> lightBeams(u"VX_LightBeams");
IOF_Virtual_ReaderT<VX_PtclSmoke> smoke(u"VX_PtclSmoke");
IOF_Virtual_ReaderT<VX_PtclFireStream> fireStream(u"VX_PtclFireStream");
IOF_Virtual_ReaderT<VX_PtclSmoke2> smoke2(u"VX_PtclSmoke2");
IOF_Virtual_ReaderT<VX_PtclSmoke3> smoke3(u"VX_PtclSmoke3");
IOF_Virtual_ReaderT<VX_Shimmer> shimmer(u"VX_Shimmer");

}  // namespace
