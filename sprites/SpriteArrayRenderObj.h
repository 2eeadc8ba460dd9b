// SpriteArrayRenderObj: the render object of the plain sprite systems. It owns the copy of
// its system and the system's quad array, steps the clocks and sprites, switches the texture
// frames on the sprite clock, and has the layer draw the quads with the current frame (and
// the second texture, when the system has one) through the layer's sprite-array interface.
#pragma once

#include "player/TextureFrames.h"
#include "sprites/ParticleGeomArray.h"
#include "sprites/VX_SpriteArrayObj.h"

class SpriteArrayRenderObj : public VX_SpriteArrayObj {
public:
    // Takes the copy of the system: frames of its image, all sprites, its second texture.
    explicit SpriteArrayRenderObj(VX_BaseSpriteProp* copy);
    SpriteArrayRenderObj(const SpriteArrayRenderObj&) = delete;
    SpriteArrayRenderObj& operator=(const SpriteArrayRenderObj&) = delete;
    ~SpriteArrayRenderObj() override;

    void Draw(VX_ABRender* renderer) override;
    // The time line, the view clock and the sprites' timers start again.
    void Restart() override;
    void Update(float localTime) override;
    void NotifyConstructor() override { control->SyncEdges(); }
    bool TestPoint(const POINT& point, int reserved) override {
        return control->HitTest(float(point.x), float(point.y));
    }
    // The axis-aligned rectangle of each sprite's corners.
    void CollectBounds(std::vector<BoundsRect>& bounds) override;
    SpriteArrayDraw GetDrawData() override;

    VX_BaseSpriteProp& Control() { return *control; }
    ParticleGeomArray& Array() { return array; }
    const TextureFrames& Frames() const { return frames; }
    unsigned int FrameIndex() const { return frameIndex; }

private:
    VX_BaseSpriteProp* control;  // owned by the VX_ABObj part
    TextureFrames frames;
    unsigned int frameIndex = 0;
    float lastSwitch = 0.0f;
    ComHolder<IDirect3DTexture9> secondTexture;
    // Declared last: its sprites go before the frames and the control.
    ParticleGeomArray array;
};
