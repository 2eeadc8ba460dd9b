#include "scene/RenderContext.h"

#include "platform/win32/tls.h"

namespace {

DWORD RenderContextSlot() {
    static const DWORD slot = TlsAlloc();
    return slot;
}

// The slot exists from start-up on, as the other thread-local slot does.
const DWORD allocatedAtStartUp = RenderContextSlot();

}  // namespace

RenderContext::RenderContext() {
    D3DXMatrixIdentity(&inverseView);
    D3DXMatrixIdentity(&inverseWorld);
}

RenderContext* GetRenderContext() {
    return static_cast<RenderContext*>(TlsGetValue(RenderContextSlot()));
}

void SetRenderContext(RenderContext* context) { TlsSetValue(RenderContextSlot(), context); }
