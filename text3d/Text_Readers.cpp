// The readers of the text and 3D objects, filed under their class names at start-up.
#include "scene/IOF_Virtual_Reader.h"
#include "text3d/KVI_2DTex.h"
#include "text3d/KVI_3DTex.h"
#include "text3d/VX_3D_in_2D_array.h"
#include "text3d/VX_ButterflyConstructor.h"
#include "text3d/VX_ClockConstructor.h"
#include "text3d/VX_StaticText.h"

namespace {

// Nothing calls these objects: constructing them does the filing, under the quoted string rather
// than the variable's name.
IOF_Virtual_ReaderT<KVI_2DTex> text2D(u"KVI_2DTex");
IOF_Virtual_ReaderT<KVI_3DTex> text3D(u"KVI_3DTex");
IOF_Virtual_ReaderT<VX_3D_in_2D_array_Constructor> objects3D(u"VX_3D_in_2D_array_Constructor");
// TextSprite_Readers.cpp gives readers of other classes this name and the next two; the unnamed
// namespace keeps the definitions from clashing at link time.
IOF_Virtual_ReaderT<VX_StaticText> staticText(u"VX_StaticText");
IOF_Virtual_ReaderT<VX_ScrollingTex> scrollingText(u"VX_ScrollingTex");
IOF_Virtual_ReaderT<VX_TextLink> textLink(u"VX_TextLink");
IOF_Virtual_ReaderT<VX_ButterflyConstructor> butterfly(u"VX_ButterflyConstructor");
IOF_Virtual_ReaderT<VX_ClockConstructor> clock(u"VX_ClockConstructor");

}  // namespace
