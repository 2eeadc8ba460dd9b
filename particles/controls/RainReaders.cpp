// The readers of the rain on glass, the Brownian animation and the fireflies, filed under their
// class names at start-up.
#include "particles/controls/KVI_BrownAnimation.h"
#include "particles/controls/VX_RainOnGlass.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<VX_RainOnGlass> rainOnGlass(u"VX_RainOnGlass");
IOF_Virtual_ReaderT<KVI_BrownAnimation> brownAnimation(u"KVI_BrownAnimation");
IOF_Virtual_ReaderT<KVI_Firefly> firefly(u"KVI_Firefly");

}  // namespace
