// The readers of the text sprites, filed under their class names at start-up.
#include "scene/IOF_Virtual_Reader.h"
#include "text3d/VX_StaticTextConstructor.h"

namespace {

IOF_Virtual_ReaderT<VX_StaticTextConstructor> staticText(u"VX_StaticTextConstructor");
IOF_Virtual_ReaderT<VX_ScrollingTextConstructor> scrollingText(u"VX_ScrollingTextConstructor");
IOF_Virtual_ReaderT<VX_TextLinkConstructor> textLink(u"VX_TextLinkConstructor");

}  // namespace
