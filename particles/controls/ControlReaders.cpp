// The readers of the particle controls an archive can name, filed under their class names at
// start-up.
#include "particles/controls/KVI_BurstPtclSys.h"
#include "particles/controls/KVI_ParticlePath.h"
#include "particles/controls/KVI_StaticObject.h"
#include "particles/controls/KVI_ThroughSpaceCtrl.h"
#include "particles/controls/VX_RayOfLight.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_ThroughSpaceCtrl> throughSpace(u"KVI_ThroughSpaceCtrl");
IOF_Virtual_ReaderT<KVI_ParticlePath> path(u"KVI_ParticlePath");
IOF_Virtual_ReaderT<KVI_ParticleTrace> trace(u"KVI_ParticleTrace");
IOF_Virtual_ReaderT<VX_RayOfLight> rayOfLight(u"VX_RayOfLight");
IOF_Virtual_ReaderT<KVI_StaticObject> staticObject(u"KVI_StaticObject");
IOF_Virtual_ReaderT<KVI_BurstPtclSys> burst(u"KVI_BurstPtclSys");
IOF_Virtual_ReaderT<KVI_FontainPtclSys> fountain(u"KVI_FontainPtclSys");

}  // namespace
