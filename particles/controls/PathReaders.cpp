// The readers of the field particle system and the single-object path, filed under their class
// names at start-up.
#include "particles/controls/KVI_FieldPtclSys.h"
#include "particles/controls/KVI_ParticlePathCtrl.h"
#include "scene/IOF_Virtual_Reader.h"

namespace {

IOF_Virtual_ReaderT<KVI_FieldPtclSys> field(u"KVI_FieldPtclSys");
IOF_Virtual_ReaderT<KVI_SigleObjectPath> singleObjectPath(u"KVI_SigleObjectPath");

}  // namespace
