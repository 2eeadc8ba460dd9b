// RenderContext: what the scene reads of the view state of the monitor being drawn, held in a
// thread-local slot while that monitor is current. In the player the slot holds the monitor's
// ViewState, which is a RenderContext with the rest of the view.
#pragma once

#include "platform/d3dx9/d3dx9math.h"

struct RenderContext {
    RenderContext();

    // Back-buffer pixels to scene units.
    D3DXMATRIX inverseView;
    // Applied after inverseView by hit tests; the identity unless a view sets another.
    D3DXMATRIX inverseWorld;
    // The picture size last laid out.
    float pictureWidth = 0.0f;
    float pictureHeight = 0.0f;
};

// The current thread's render context; null while no monitor is current.
RenderContext* GetRenderContext();
void SetRenderContext(RenderContext* context);
