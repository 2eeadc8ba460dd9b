// The readers of the area-spawning particle systems, filed under their class names at start-up.
#include "particles/controls/KVI_SplashPtclSys.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_SplashPtclSys> splash(u"KVI_SplashPtclSys");
IOF_Virtual_ReaderT<KVI_SprayPtclSys> spray(u"KVI_SprayPtclSys");

}  // namespace
