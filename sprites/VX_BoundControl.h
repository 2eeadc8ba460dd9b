// VX_BoundControl: what happens to a sprite at one side of its system's view: wrap to the
// opposite side with a fade and a pause (mode 0), bounce inside (mode 1), or bounce once
// wholly outside after a pause (mode 2). Archived inside its owner's section.
#pragma once

#include "scene/MediaParam.h"
#include "scene/VX_IOF_Item.h"

class VX_ViewObjCtrl;
struct SpriteRecord;

class VX_BoundControl : public VX_IOF_Item {
public:
    enum Side { Top = 0, Bottom = 1, Left = 2, Right = 3 };
    enum Mode { Wrap = 0, Bounce = 1, BouncePause = 2 };

    VX_BoundControl() = default;
    VX_BoundControl(const VX_BoundControl& other);
    VX_BoundControl& operator=(const VX_BoundControl& other);

    void Store(VX_IOF_Archive& archive) const override {}
    // Header (ignored), then mode, fade-out, fade-in, minimum and maximum pause.
    void LoadSection(VX_IOF_Archive& archive);

    // Binds the record to its side and to the system whose view it watches.
    void Init(int side, const VX_ViewObjCtrl* owner);
    // The side rule for one sprite in the owner's current view-clock step; true when this
    // side dealt with the sprite (the owner then skips the remaining sides).
    bool Apply(SpriteRecord& sprite) const;

    // The sprite lies wholly beyond the side.
    bool Leaves(const SpriteRecord& sprite) const;
    // The sprite's outer edge has crossed the side.
    bool Touches(const SpriteRecord& sprite) const;

    int side = -1;
    MediaParamT<int> mode{0};
    MediaParamT<unsigned int> fadeOutTime{0u};  // milliseconds
    MediaParamT<unsigned int> fadeInTime{0u};
    MediaParamT<unsigned int> minPause{0u};
    MediaParamT<unsigned int> maxPause{0u};

private:
    bool ApplyInactive(SpriteRecord& sprite) const;
    bool ApplyActive(SpriteRecord& sprite) const;
    // A random pause in seconds between the minimum and maximum.
    float RandomPause() const;
    // The sprite's sign across this side's axis.
    float& CrossSign(SpriteRecord& sprite) const;

    const VX_ViewObjCtrl* owner = nullptr;
};
