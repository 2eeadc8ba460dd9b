/*
 * Reads and copies the settings that systems of textured quads share, and supplies the helpers
 * that age, fade and size one sprite. Images of a version 1 archive stay embedded after Load until
 * CreateSpriteRenderObject turns them into document links and gives a clone of the system to the
 * render object. Two clocks run side by side: PulseAlpha moves by the view clock's step, while
 * spriteStep and spriteTotal follow the sprite speed.
 */
#include "sprites/VX_BaseSpriteProp.h"

#include <algorithm>

#include "player/VX_DocResManager.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/SpriteArrayRenderObj.h"

VX_BaseSpriteProp::VX_BaseSpriteProp() = default;

// Copies the settings but not spriteStep, spriteTotal, spriteLastTime or waiting, so a copy starts
// its sprite clock from zero. A new setting must be added to this list by hand, or clones silently
// fall back to its default.
VX_BaseSpriteProp::VX_BaseSpriteProp(const VX_BaseSpriteProp& o)
    : VX_ViewObjCtrl(o),
      spriteCount(o.spriteCount),
      spriteSize(o.spriteSize),
      blend(o.blend),
      colour(o.colour),
      pulseSpeed(o.pulseSpeed),
      minAlpha(o.minAlpha),
      maxAlpha(o.maxAlpha),
      minScale(o.minScale),
      maxScale(o.maxScale),
      image(o.image),
      secondImage(o.secondImage),
      storedCount(o.storedCount),
      storedValue(o.storedValue),
      sheetColumns(o.sheetColumns),
      sheetRate(o.sheetRate),
      sheetFlag(o.sheetFlag),
      imageSource(o.imageSource),
      verticalMirror(o.verticalMirror),
      horizontalMirror(o.horizontalMirror),
      staticVertices(o.staticVertices),
      legacyDelays(o.legacyDelays),
      legacyImages(o.legacyImages),
      legacySecondImage(o.legacySecondImage),
      spriteSpeed(o.spriteSpeed) {}

// Fields are read strictly in archive order, so each version test must match what that version
// stored; one read too many or too few shifts everything after it. Fields that an older version
// lacks keep their defaults.
bool VX_BaseSpriteProp::Load(VX_IOF_Archive& archive, int version) {
    if (!VX_ViewObjCtrl::Load(archive, archive.ReadSectionHeader())) return false;
    // A mesh with 16-bit indices draws at most MaxSprites quads; a larger stored count is
    // held there rather than growing a sprite list the buffers cannot show.
    spriteCount.value = std::min(archive.ReadUInt(), MaxSprites);
    // Versions 1 and 2 keep the view speed in this section, between the count and the size.
    if (version < 3) viewSpeed.value = archive.ReadUInt();
    spriteSize.value = archive.ReadUInt();
    colour.transparency.SetValue(archive.ReadUInt());
    blend.value = archive.ReadLong();
    colour.value = COLORREF(archive.ReadInt());
    pulseSpeed = archive.ReadFloat();
    minAlpha = archive.ReadFloat();
    maxAlpha = archive.ReadFloat();
    minScale = archive.ReadFloat();
    maxScale = archive.ReadFloat();
    if (version == 1) {
        archive.ReadEmbeddedFileList(legacyImages);
        archive.ReadEmbeddedFile(legacySecondImage);
    } else {
        archive.ReadImageFileLink(image);
        archive.ReadImageFileLink(secondImage);
    }
    storedCount = archive.ReadUInt();
    storedValue = archive.ReadFloat();
    sheetColumns = archive.ReadUInt();
    sheetRate = archive.ReadFloat();
    sheetFlag = archive.ReadBool();
    // A version 1 section ends with the frame delays, which belong to the embedded images read
    // above.
    if (version == 1) {
        archive.Read32BitVector(legacyDelays);
        return !archive.Failed();
    }
    if (version >= 4) imageSource = archive.ReadLong();
    if (version >= 5) {
        verticalMirror.value = archive.ReadLong();
        horizontalMirror.value = archive.ReadLong();
    }
    if (version >= 6) staticVertices.value = archive.ReadLong();
    if (version >= 7) spriteSpeed.SetValue(archive.ReadUInt());
    return !archive.Failed();
}

void VX_BaseSpriteProp::CollectImages(std::vector<VX_ImageFileLink>& images) {
    images.push_back(image);
}

// Only the alpha byte changes, and the product is truncated: a fade of 0.5 on alpha 255 gives 127.
D3DCOLOR VX_BaseSpriteProp::ApplyAlpha(D3DCOLOR c) {
    const unsigned int alpha = unsigned(TruncToInt(Fade() * float(c >> 24)));
    return (c & 0x00FFFFFFu) | (D3DCOLOR(alpha & 0xFFu) << 24);
}

float VX_BaseSpriteProp::Fade() const {
    const KVI_Timing* line = timing.Current();
    return line ? line->GetFade() : 1.0f;
}

void VX_BaseSpriteProp::StepClock(float t) {
    VX_ViewObjCtrl::StepClock(t);
    // When time runs backwards, as on a replay, the step becomes 0 instead of negative.
    if (spriteLastTime > t) spriteLastTime = t;
    float step = t - spriteLastTime;
    spriteLastTime = t;
    // A long gap counts as 0.2 seconds at most, so sprites don't leap after a stall: going from
    // 1.0 to 1.5 at raw speed 50 gives a spriteStep of 0.1.
    if (step > 0.2f) step = 0.2f;
    spriteStep = step * spriteSpeed.Derived();
    spriteTotal += spriteStep;
}

void VX_BaseSpriteProp::PulseAlpha(SpriteRecord& sprite, bool reinit) {
    sprite.alpha += viewStep * sprite.pulse;
    if (sprite.alpha < minAlpha) {
        // InitSprite has to come first: the alpha it sets is replaced by the minimum, and the
        // pulse it leaves is the one negated below.
        if (reinit) InitSprite(sprite);
        sprite.alpha = minAlpha;
        sprite.pulse = -sprite.pulse;
    } else if (sprite.alpha > maxAlpha) {
        sprite.alpha = maxAlpha;
        sprite.pulse = -sprite.pulse;
    }
}

// The longer side of the quad gets the full size and the other follows the aspect. Size 50 at
// scale 1 gives halves of 25 by 12.5 for aspect 0.5, and 12.5 by 25 for aspect 2. An aspect of 0
// takes the first branch, so the division never meets it.
void VX_BaseSpriteProp::SetHalfSizes(SpriteRecord& sprite) const {
    const float s = float(spriteSize.value) * sprite.scale * 0.5f;
    if (sprite.aspect < 1.0f) {
        sprite.halfWidth = s;
        sprite.halfHeight = s * sprite.aspect;
    } else {
        sprite.halfHeight = s;
        sprite.halfWidth = s / sprite.aspect;
    }
}

void VX_BaseSpriteProp::ConvertLegacyImages() {
    // A link that already has a path wins, and the embedded images are then left alone.
    if (!image.GetPath().empty()) return;
    if (VX_DocResManager* document = GetCurrentResManager()) {
        const std::vector<VX_EmbeddedFile> frames(legacyImages.begin(), legacyImages.end());
        document->MakeImageSequenceLink(image, frames, legacyDelays);
        if (legacySecondImage.HasData()) document->MakeImageLink(secondImage, legacySecondImage);
    }
    legacyImages.clear();
    legacyDelays.clear();
}

KVI_RenderObj* VX_BaseSpriteProp::CreateSpriteRenderObject() {
    // Runs before the clone is made, so that the copy carries the finished links.
    ConvertLegacyImages();
    // Clone exists only from VX_ParticleSystemCtrl on; for any other object the cast fails and the
    // result is null.
    auto* copy = dynamic_cast<VX_ParticleSystemCtrl*>(this);
    return copy ? new SpriteArrayRenderObj(copy->Clone()) : nullptr;
}
