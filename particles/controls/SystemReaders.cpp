// The readers of the splash, spray, vortex and stream particle systems, filed under their class names at start-up.
#include "particles/controls/KVI_SplashPtclSys.h"
#include "particles/controls/KVI_VortexPtclSys.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_SplashPtclSys> splash(u"KVI_SplashPtclSys");
IOF_Virtual_ReaderT<KVI_SprayPtclSys> spray(u"KVI_SprayPtclSys");
IOF_Virtual_ReaderT<KVI_VortexPtclSys> vortex(u"KVI_VortexPtclSys");
IOF_Virtual_ReaderT<VX_StreamPtclSys> stream(u"VX_StreamPtclSys");

}  // namespace
