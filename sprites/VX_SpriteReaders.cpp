// The readers of the sprite systems, filed under their class names at start-up.
#include "scene/IOF_Virtual_Reader.h"
#include "sprites/VX_DischargeFXConstructor.h"
#include "sprites/VX_ExplosionConstructor.h"
#include "sprites/VX_FishConstructor.h"
#include "sprites/VX_FlowConstructor.h"
#include "sprites/VX_FogConstructor.h"
#include "sprites/VX_SparkleConstructor.h"
#include "sprites/VX_StatObjConstructor.h"

namespace {

// These objects are built during static initialisation, and that construction is their whole
// effect: the variables are not used again here. Their order relative to statics in other source
// files is unspecified, so code running that early can't count on these entries.
IOF_Virtual_ReaderT<VX_FlowConstructor> flow(u"VX_FlowConstructor");
IOF_Virtual_ReaderT<VX_RainConstructor> rain(u"VX_RainConstructor");
IOF_Virtual_ReaderT<VX_SparkleConstructor> sparkle(u"VX_SparkleConstructor");
IOF_Virtual_ReaderT<VX_GodRayConstructor> godRay(u"VX_GodRayConstructor");
IOF_Virtual_ReaderT<VX_FishConstructor> fish(u"VX_FishConstructor");
IOF_Virtual_ReaderT<VX_GhostConstructor> ghost(u"VX_GhostConstructor");
IOF_Virtual_ReaderT<VX_BirdConstructor> bird(u"VX_BirdConstructor");
IOF_Virtual_ReaderT<VX_FogConstructor> fog(u"VX_FogConstructor");
IOF_Virtual_ReaderT<VX_LightingConstructor> lighting(u"VX_LightingConstructor");
IOF_Virtual_ReaderT<VX_GrassConstructor> grass(u"VX_GrassConstructor");
IOF_Virtual_ReaderT<VX_StatObjConstructor> statObj(u"VX_StatObjConstructor");
IOF_Virtual_ReaderT<VX_FlowerConstructor> flower(u"VX_FlowerConstructor");
// The template argument and the string are independent, so a mismatched pair still compiles. Take
// care with this class and VX_DischargeFXConstructor, whose names differ by two letters.
IOF_Virtual_ReaderT<VX_DischargeConstructor> discharge(u"VX_DischargeConstructor");
IOF_Virtual_ReaderT<VX_ExplosionConstructor> explosion(u"VX_ExplosionConstructor");
IOF_Virtual_ReaderT<VX_DischargeFXConstructor> dischargeGlow(u"VX_DischargeFXConstructor");

}  // namespace
