// VX_BaseSpriteProp: a view-object control that owns a number of identical textured quads,
// the sprites, each with its own position, size, orientation, alpha and timers. It holds the
// appearance (count, size, colour, transparency, alpha pulse, random scale, two images, sheet
// animation, mirrors, blend, speed) and its archive; the concrete system says how a sprite
// starts (InitSprite) and moves (UpdateSprite). SpriteRecord is one sprite's state.
// VX_ParticleSystemCtrl is the abstract step between this base and the concrete systems.
#pragma once

#include <list>
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "scene/SmartCOLORREF.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileBlob.h"
#include "scene/VX_FileLink3.h"
#include "sprites/VX_ViewObjCtrl.h"

struct SpriteRecord {
    float signX = 0.0f;  // multiplies the horizontal motion; negated by bounces
    float signY = 0.0f;
    float kindA[3] = {0, 0, 0};
    float wobble = 0.0f;
    D3DXVECTOR3 position{100.0f, 100.0f, 0.0f};
    float scale = 1.0f;
    float kindB[16] = {};
    float vRange[2] = {0.0f, 1.0f};  // v at the quad's lower and upper edge
    float uRange[2] = {0.0f, 1.0f};  // u at its left and right edge
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float aspect = 1.0f;                  // height / width of one frame
    D3DXVECTOR3 axisA{1.0f, 0.0f, 0.0f};  // direction of the quad's width
    D3DXVECTOR3 axisB{0.0f, 1.0f, 0.0f};  // direction of its height
    float alpha = 1.0f;                   // multiplies the alpha byte
    float wobbleTime = 0.0f;
    float spareTime = 0.0f;
    int activeSide = -1;  // the side rule dealing with the sprite, or -1
    int fadingIn = 0;
    float pauseEnd = 0.0f;
    float pauseClock = 0.0f;
    bool frozen = false;  // a frozen sprite is not moved by the flow family
    D3DCOLOR colour = 0xFFFFFFFFu;
    float pulse = 0.0f;  // alpha change per second of the view clock
};

// A D3DCOLOR from an alpha byte and a COLORREF tint (red in its low byte).
inline D3DCOLOR SpriteColour(unsigned int alpha, COLORREF tint) {
    return D3DCOLOR_ARGB(alpha & 0xFFu, GetRValue(tint), GetGValue(tint), GetBValue(tint));
}

class VX_BaseSpriteProp : public VX_ViewObjCtrl {
public:
    // The most sprites one system holds: what a mesh with 16-bit indices can draw.
    static constexpr unsigned int MaxSprites = 16383;

    VX_BaseSpriteProp();
    VX_BaseSpriteProp(const VX_BaseSpriteProp& other);

    // The "VX_BaseSpriteProp" section: its base section first, then its own fields.
    bool Load(VX_IOF_Archive& archive, int version);

    // Appends a copy of the image link.
    void CollectImages(std::vector<VX_ImageFileLink>& images) override;

    // Only the sprite export reads it.
    virtual bool ExceedsGroupLimit(int* counter) { return *counter > 10; }
    virtual void InitSprite(SpriteRecord& sprite) {}
    virtual void UpdateSprite(SpriteRecord& sprite) {}
    virtual unsigned int NextFrame(unsigned int index) { return (index + 1) % SheetColumns(); }
    virtual unsigned int GetSpriteCount() { return spriteCount.value; }
    // The colour with its alpha byte scaled by the time line's fade.
    virtual D3DCOLOR ApplyAlpha(D3DCOLOR colour);

    // The view clock, then the sprite clock (the speed parameter's).
    void StepClock(float t) override;
    // Alpha factor moved by the pulse; at the minimum the sprite starts over when `reinit`.
    void PulseAlpha(SpriteRecord& sprite, bool reinit);
    // The fade of the current time line (1 without one).
    float Fade() const;
    // Half sizes from the sprite's aspect, the sprite size and its scale.
    void SetHalfSizes(SpriteRecord& sprite) const;
    // Sheet columns, never below 1.
    unsigned int SheetColumns() const { return sheetColumns ? sheetColumns : 1u; }

    // The legacy images become document image links (when the image link has no path).
    void ConvertLegacyImages();
    // ConvertLegacyImages, then the plain sprite render object on a copy.
    KVI_RenderObj* CreateSpriteRenderObject();

    MediaParamT<unsigned int> spriteCount{1u};
    MediaParamT<unsigned int> spriteSize{0u};
    MediaParamT<int> blend{0};         // 0 alpha blending, 1 additive
    SmartCOLORREF colour{0x00FFFFFF};  // its transparency is the alpha byte
    float pulseSpeed = 0.0f;
    float minAlpha = 0.0f;
    float maxAlpha = 1.0f;
    float minScale = 1.0f;
    float maxScale = 1.0f;
    VX_ImageFileLink image;
    VX_ImageFileLink secondImage;
    unsigned int storedCount = 1;
    float storedValue = 0.0f;
    unsigned int sheetColumns = 1;
    float sheetRate = 0.0f;
    bool sheetFlag = false;
    int imageSource = 0;  // 0 animated texture, 1 module sequence, 2 image textures
    MediaParamT<int> verticalMirror{0};
    MediaParamT<int> horizontalMirror{0};
    MediaParamT<int> staticVertices{0};
    std::vector<float> legacyDelays;
    std::list<VX_EmbeddedFile> legacyImages;
    VX_EmbeddedFile legacySecondImage;
    // Time scale of the sprite clock (raw 100 is 1.0).
    UINTSclaleTo<float> spriteSpeed{0.01f, 0.0f, 100u};
    float spriteStep = 0.0f;
    float spriteTotal = 0.0f;
    float spriteLastTime = 0.0f;
    // Cleared before each update; the flow family sets it while a sprite is frozen.
    unsigned char waiting = 0;
};

class VX_ParticleSystemCtrl : public VX_BaseSpriteProp {
public:
    // A copy of the concrete system.
    virtual VX_ParticleSystemCtrl* Clone() const = 0;
};
