// ParticleGeomArray: the quad mesh of one sprite system together with its sprite records,
// kept as many as the control's count, and the vertex fill with the sprite-sheet animation.
#pragma once

#include <vector>

#include "player/VX_SimpleMesh.h"
#include "scene/MediaControlSet.h"
#include "sprites/VX_BaseSpriteProp.h"

class ParticleGeomArray : public VX_IndexedMesh<DX_V::PCT> {
public:
    ParticleGeomArray() = default;
    ParticleGeomArray(const ParticleGeomArray&) = delete;
    ParticleGeomArray& operator=(const ParticleGeomArray&) = delete;

    // Binds the array to its control and makes all sprites through the count callback;
    // `aspect` is the image's height over width.
    void Bind(VX_BaseSpriteProp* owner, float aspect);

    // Count callback: buffers for n quads (unless n is 0) and the sprite list grown or cut
    // to n (at most VX_BaseSpriteProp::MaxSprites).
    void OnCountChanged(unsigned int n);
    // The base state of a new sprite: aspect, axes, position, scale (one draw), half sizes,
    // texture ranges.
    void InitSpriteBase(SpriteRecord& sprite) const;
    // The side-rule state, timers, alpha, pulse (one draw) and colour.
    void InitSpriteState(SpriteRecord& sprite) const;
    // Writes the four corners, colours and texture coordinates of every sprite; nothing when
    // the buffer does not hold 4 x the control's count (held at MaxSprites) or cannot be
    // locked.
    void FillVertices();
    // Texture coordinates of every quad for the frame's extents (image source 2).
    void FillExtents(float uExtent, float vExtent);

    VX_BaseSpriteProp* control = nullptr;
    std::vector<SpriteRecord> sprites;
    float imageAspect = 1.0f;
    unsigned int sheetFrame = 0;
    float lastSheetSwitch = 0.0f;

private:
    MediaControlSet callbacks{this};
};
