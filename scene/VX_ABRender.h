// VX_ABRender: the rendering interface of a slide's 2D light layer, handed to every
// render object's Render and Draw. The layer implements it; render objects of every
// subsystem draw through it. The drawing operations join this interface with the layer.
#pragma once

class VX_ABRender {
public:
    // Hands the frame drawn so far over as the background texture ("Background" of the
    // shader effects) and draws on into a fresh target; `depth` counts the switches left.
    virtual void SwapTarget(int& depth, bool keep) = 0;
    // Width and height of the layer's picture in pixels.
    virtual unsigned int GetWidth() = 0;
    virtual unsigned int GetHeight() = 0;

protected:
    ~VX_ABRender() = default;
};
