/*
 * Drives one sprite system from its image to the data the layer draws. The constructor loads the
 * texture frames first, because the quad array needs their aspect when it is bound and makes its
 * sprites. Update then tops up the sprites, steps the clock, moves the sprites, picks the texture
 * frame and rewrites the vertices if needed. GetDrawData hands out the resulting mesh, textures
 * and blend mode.
 */
#include "sprites/SpriteArrayRenderObj.h"

#include <algorithm>

#include "player/VX_DocResManager.h"

namespace {

// The frames of the control's image by its image source; the document's fallback picture
// when the image gives no texture.
TextureFrames FramesOf(const VX_BaseSpriteProp& control) {
    VX_DocResManager* document = GetCurrentResManager();
    // Without a current document there are no frames at all, not even the fallback picture.
    if (!document) return {};
    TextureFrames frames;
    switch (control.imageSource) {
        case 1:
            frames = TextureFrames::FromAnimatedTexture(
                document->GetModuleImageSequence(control.image));
            break;
        case 2:
            frames = document->GetImageTextures(control.image, D3DX_FILTER_NONE);
            break;
        default:
            frames = TextureFrames::FromAnimatedTexture(document->GetAnimatedTexture(control.image));
            break;
    }
    return frames.HasTexture() ? frames : document->GetFallbackFrames();
}

}  // namespace

SpriteArrayRenderObj::SpriteArrayRenderObj(VX_BaseSpriteProp* copy)
    : VX_SpriteArrayObj(copy), control(copy) {
    frames = FramesOf(*control);
    array.Bind(control, frames.aspect);
    if (!control->secondImage.GetPath().empty())
        if (VX_DocResManager* document = GetCurrentResManager()) {
            TextureInfo first = document->GetAnimatedTexture(control->secondImage).GetFirstFrame();
            // Only the first frame is taken, so this texture stays the same while the main image
            // animates.
            secondTexture = first.texture;
        }
}

SpriteArrayRenderObj::~SpriteArrayRenderObj() = default;

void SpriteArrayRenderObj::Draw(VX_ABRender* renderer) { renderer->DrawMeshObject(*this); }

void SpriteArrayRenderObj::Restart() {
    if (KVI_Timing* line = control->timing.Current()) line->Reset();
    // The qualified name calls exactly this base version, bypassing any override in the control's
    // own class.
    control->VX_ViewObjCtrl::Restart();
    // Only timers are cleared; position, scale and colour carry on from where they were.
    for (SpriteRecord& s : array.sprites) {
        s.wobbleTime = 0.0f;
        s.spareTime = 0.0f;
        s.pauseEnd = 0.0f;
        s.pauseClock = 0.0f;
    }
}

void SpriteArrayRenderObj::Update(float t) {
    // Sprites the show's allowance held back join once it has room; their vertices are new.
    const bool filledUp = array.FillUp();
    // Cleared before the sprites are updated, so each step starts again from zero.
    control->waiting = 0;
    control->StepClock(t);
    for (SpriteRecord& s : array.sprites) control->UpdateSprite(s);
    bool frameChanged = false;
    if (!frames.delays.empty()) {
        // Guards the lookup in delays against an index past its end.
        if (frameIndex >= frames.delays.size()) frameIndex = 0;
        if (control->spriteTotal - lastSwitch >= frames.delays[frameIndex]) {
            // The switch time is the present clock, so any overshoot is dropped. With a delay of
            // 0.1 and a step to 0.25, one frame is advanced and the next delay counts from 0.25.
            lastSwitch = control->spriteTotal;
            frameIndex = unsigned((frameIndex + 1) % frames.delays.size());
            frameChanged = true;
        }
    }
    // With static vertices the buffer is rewritten only for a new frame or for sprites that have
    // just joined, whose vertices do not exist yet.
    if (control->staticVertices.value == 0 || frameChanged || filledUp) {
        array.FillVertices();
        // Must follow FillVertices, which writes its own texture coordinates over the same
        // vertices.
        if (control->imageSource == 2) array.FillExtents(frames.uExtent, frames.vExtent);
    }
}

void SpriteArrayRenderObj::CollectBounds(std::vector<BoundsRect>& bounds) {
    for (const SpriteRecord& s : array.sprites) {
        // The axes may be turned, so all four corners are compared. Unturned, a sprite at (100,
        // 100) with half sizes 10 and 5 gives left 90, top 95, width 20, height 10.
        const D3DXVECTOR3 w = s.axisA * (2.0f * s.halfWidth);
        const D3DXVECTOR3 h = s.axisB * (2.0f * s.halfHeight);
        const D3DXVECTOR3 q = s.position - s.axisA * s.halfWidth - s.axisB * s.halfHeight;
        const D3DXVECTOR3 c[4] = {q + h, q, q + w + h, q + w};
        float l = c[0].x, r = c[0].x, t = c[0].y, b = c[0].y;
        for (const D3DXVECTOR3& p : c) {
            l = std::min(l, p.x);
            r = std::max(r, p.x);
            t = std::min(t, p.y);
            b = std::max(b, p.y);
        }
        bounds.push_back({l, t, r - l, b - t});
    }
}

SpriteArrayDraw SpriteArrayRenderObj::GetDrawData() {
    SpriteArrayDraw d;
    d.mesh = &array;
    // The frame index follows the delays, so it is checked against the textures separately.
    d.frameTexture = frameIndex < frames.textures.size() ? frames.textures[frameIndex].Get()
                                                         : frames.CurrentTexture();
    d.secondTexture = secondTexture;
    d.blendMode = control->blend.value;
    // Never more quads than the buffers hold.
    d.spriteCount =
        std::min<unsigned int>(control->GetSpriteCount(), unsigned(array.vertices.vertexCount / 4));
    return d;
}
