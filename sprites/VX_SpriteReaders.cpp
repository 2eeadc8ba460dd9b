// The readers of the sprite systems, filed under their class names at start-up.
#include "scene/IOF_Virtual_Reader.h"
#include "sprites/VX_FlowConstructor.h"

namespace {

IOF_Virtual_ReaderT<VX_FlowConstructor> flow(u"VX_FlowConstructor");
IOF_Virtual_ReaderT<VX_RainConstructor> rain(u"VX_RainConstructor");

}  // namespace
