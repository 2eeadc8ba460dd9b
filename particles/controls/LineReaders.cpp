// The readers of the line controls an archive can name, filed under their class names at
// start-up.
#include "particles/controls/KVI_LineCtrl.h"
#include "particles/controls/KVI_ShootingLine.h"
#include "particles/controls/KVI_WavingLine.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_GrovingLine> grovingLine(u"KVI_GrovingLine");
IOF_Virtual_ReaderT<KVI_SlidingLine> slidingLine(u"KVI_SlidingLine");
IOF_Virtual_ReaderT<KVI_WavingLine> wavingLine(u"KVI_WavingLine");
IOF_Virtual_ReaderT<KVI_ShootingLine> shootingLine(u"KVI_ShootingLine");
IOF_Virtual_ReaderT<KVI_Tears> tears(u"KVI_Tears");

}  // namespace
