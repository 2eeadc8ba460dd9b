// KVI_RenderObjData: the part every scene object shares: its timing, GUID and keep-GUID
// flag. VX_ABObj_Constructor: the base of every scene object, the serializable description
// (name, value parameter, timing, GUID) from which a slide builds its render object.
#pragma once

#include <vector>

#include "platform/com/com.h"
#include "scene/KVI_SmartTiming.h"
#include "scene/MediaParam.h"
#include "scene/VX_IOF_Item.h"
#include "scene/kvi_string.h"

class KVI_RenderObj;
class VX_ImageFileLink;

// A rectangle in picture pixels, as bounds are collected.
struct BoundsRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// The preview an object offers an editor: no image in the player.
struct PreviewImage {
    const VX_ImageFileLink* image = nullptr;
    int width = 0;
    int height = 0;
    float scale = 1.0f;
};

class KVI_RenderObjData : public VX_IOF_Item {
public:
    KVI_RenderObjData() = default;
    KVI_RenderObjData(const KVI_RenderObjData& other) = default;
    KVI_RenderObjData& operator=(const KVI_RenderObjData&) = delete;

    void Store(VX_IOF_Archive& archive) const override {}
    // Fits a random time line to the object's own length (the sound objects do).
    virtual bool AdjustTimeLine(KVI_Timing* timeLine, int reserved) { return false; }
    // Called when the render object restarts.
    virtual void Restart() {}
    // Creates device-dependent resources for the current device.
    virtual void PrepareDevice() {}
    virtual void ReleaseDevice() {}

    // The "KVI_RenderObjData" section: header (ignored), GUID, then the timing section.
    bool LoadBase(VX_IOF_Archive& archive);

    KVI_SmartTiming timing;
    GUID id{};
    bool keepGuid = true;
};

class VX_ABObj_Constructor : public KVI_RenderObjData {
public:
    VX_ABObj_Constructor();
    VX_ABObj_Constructor(const VX_ABObj_Constructor& other);

    virtual void Reserved1() {}
    // The text link shows a hand cursor over itself.
    virtual int OnMouseMove(int x, int y) { return 0; }
    virtual void OnMouseClick(int x, int y) {}
    virtual int GetCategory() { return 3; }
    virtual PreviewImage GetPreviewImage(int reserved) { return {}; }
    virtual void Reserved2(int value) {}
    // Appends the whole picture of the current view.
    virtual void CollectBounds(std::vector<BoundsRect>& bounds);
    // Sprites and generators add the image links they draw.
    virtual void CollectImages(std::vector<VX_ImageFileLink>& images) {}
    // A new render object built on a copy of this object (which it owns).
    virtual KVI_RenderObj* CreateRenderObject() = 0;
    virtual void RenewId() {}
    virtual int GetKindFlag() { return 1; }
    virtual void Reserved3(int value) {}
    virtual void Reserved4() {}
    virtual kvi_string GetPresetFolder() { return u"\\Aniamtions Presets\\"; }
    virtual void Reserved5(int value) {}
    virtual int Reserved6(int value) { return 0; }
    virtual int Reserved7(KVI_RenderObj* renderObject) { return 0; }

    // Reads the scene-object section for the stored version (the class name before it
    // has been read by the subclass).
    bool Load(VX_IOF_Archive& archive, int version);

    MediaParamT<unsigned int> valueParam;  // the parallax percent, 100 by default
    kvi_string name;
    int reserved = 0;
};
