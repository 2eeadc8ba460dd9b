// ParticleGeomArray: the quad mesh of one sprite system together with its sprite records,
// kept as many as the control's count, and the vertex fill with the sprite-sheet animation.
#pragma once

#include <vector>

#include "player/VX_SimpleMesh.h"
#include "scene/ShowAllowance.h"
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

    // Count callback: the sprite list grown or cut to n (at most VX_BaseSpriteProp::MaxSprites),
    // grown only as far as the show's allowance of live particles gives, and buffers for the
    // sprites made (unless n is 0).
    void OnCountChanged(unsigned int n);
    // Makes the sprites the allowance held back, once it has room for some; true when it made
    // any (the vertices are then to be written again).
    bool FillUp();
    // The base state of a new sprite: aspect, axes, position, scale (one draw), half sizes,
    // texture ranges.
    void InitSpriteBase(SpriteRecord& sprite) const;
    // The side-rule state, timers, alpha, pulse (one draw) and colour.
    void InitSpriteState(SpriteRecord& sprite) const;
    // Writes the four corners, colours and texture coordinates of every sprite; nothing when
    // the buffer does not hold 4 x the control's count (held at MaxSprites and at the sprites
    // made) or cannot be locked.
    void FillVertices();
    // Texture coordinates of every quad for the frame's extents (image source 2).
    void FillExtents(float uExtent, float vExtent);

    VX_BaseSpriteProp* control = nullptr;
    std::vector<SpriteRecord> sprites;
    float imageAspect = 1.0f;
    unsigned int sheetFrame = 0;
    float lastSheetSwitch = 0.0f;

private:
    // The sprites whose vertices are written: the control's count (held at MaxSprites), and
    // of the count last asked for, only the sprites made so far.
    unsigned int Drawn() const;
    // The count of the last callback (at most MaxSprites), and what the sprites hold of the
    // show's allowance.
    unsigned int asked = 0;
    ShowAllowance::Account account;
    MediaControlSet callbacks{this};
};
