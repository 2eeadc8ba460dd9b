// Builds without a window module: every device renders offscreen.
#include "platform/d3d9/gl/context.h"

namespace platform::d3d9::gl {

std::unique_ptr<Context> CreateWindowContext(HWND, std::string*) { return nullptr; }

}  // namespace platform::d3d9::gl
