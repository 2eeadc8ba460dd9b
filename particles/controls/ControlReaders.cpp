// The readers of every particle control an archive can name, filed under their class names at
// start-up.
#include "particles/controls/KVI_BrownAnimation.h"
#include "particles/controls/KVI_BurstPtclSys.h"
#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/controls/KVI_LineCtrl.h"
#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/KVI_ParticlePathCtrl.h"
#include "particles/controls/KVI_ShootingLine.h"
#include "particles/controls/KVI_SplashPtclSys.h"
#include "particles/controls/KVI_StaticObject.h"
#include "particles/controls/KVI_ThroughSpaceCtrl.h"
#include "particles/controls/KVI_VortexPtclSys.h"
#include "particles/controls/KVI_WavingLine.h"
#include "particles/controls/ParticlePresets.h"
#include "particles/controls/VX_RainOnGlass.h"
#include "particles/controls/VX_RayOfLight.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

// These objects matter only for what their constructors do during static initialisation, in the
// order written. The unnamed namespace hides them from other files, so a variable that looks
// unused still has to stay. For the same reason a linker may drop this object file if it is taken
// from a static library and nothing else pulls it in.
IOF_Virtual_ReaderT<KVI_ThroughSpaceCtrl> throughSpace(u"KVI_ThroughSpaceCtrl");
// The class and its key are given separately, and the compiler does not check that they agree.
// Keep a key's spelling exactly as archives store it, even when a class is renamed.
IOF_Virtual_ReaderT<KVI_ParticlePath> path(u"KVI_ParticlePath");
IOF_Virtual_ReaderT<KVI_ParticleTrace> trace(u"KVI_ParticleTrace");
IOF_Virtual_ReaderT<VX_RayOfLight> rayOfLight(u"VX_RayOfLight");
IOF_Virtual_ReaderT<KVI_StaticObject> staticObject(u"KVI_StaticObject");
IOF_Virtual_ReaderT<KVI_BurstPtclSys> burst(u"KVI_BurstPtclSys");
// Needs its own entry although it derives from KVI_BurstPtclSys: its record starts with the
// emission rate, which the burst's Load would take for part of the emitter's centre.
IOF_Virtual_ReaderT<KVI_FontainPtclSys> fountain(u"KVI_FontainPtclSys");

// The lines.
IOF_Virtual_ReaderT<KVI_GrovingLine> grovingLine(u"KVI_GrovingLine");
IOF_Virtual_ReaderT<KVI_SlidingLine> slidingLine(u"KVI_SlidingLine");
IOF_Virtual_ReaderT<KVI_WavingLine> wavingLine(u"KVI_WavingLine");
IOF_Virtual_ReaderT<KVI_ShootingLine> shootingLine(u"KVI_ShootingLine");
IOF_Virtual_ReaderT<KVI_Tears> tears(u"KVI_Tears");

// The field system and the single-object path.
IOF_Virtual_ReaderT<KVI_FieldPtclSys> field(u"KVI_FieldPtclSys");
IOF_Virtual_ReaderT<KVI_SigleObjectPath> singleObjectPath(u"KVI_SigleObjectPath");

// The rain on glass, the Brownian animation and the fireflies.
IOF_Virtual_ReaderT<VX_RainOnGlass> rainOnGlass(u"VX_RainOnGlass");
IOF_Virtual_ReaderT<KVI_BrownAnimation> brownAnimation(u"KVI_BrownAnimation");
// Also a derived class with a different record: the tracer block and a section header come before
// the Brownian fields.
IOF_Virtual_ReaderT<KVI_Firefly> firefly(u"KVI_Firefly");

// The splash, spray, vortex and stream systems and their presets.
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
