// KVI_RenderObj: the root of everything a layer draws. It points at its scene object's
// data, files itself by the data's GUID, turns the slide clock into the object's running
// time through the data's time line, and draws through the layer (VX_ABRender).
// VX_ABObj: the render object of a scene object, owning the copy it draws.
#pragma once

#include <memory>

#include "platform/com/com.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/VX_ABRender.h"

class KVI_DocResManager;

class KVI_RenderObj {
public:
    // Gives the data a fresh GUID when it has none or does not keep its own, and files this
    // object under it (replacing an object filed under the same GUID in the same document).
    explicit KVI_RenderObj(KVI_RenderObjData* data);
    KVI_RenderObj(const KVI_RenderObj&) = delete;
    KVI_RenderObj& operator=(const KVI_RenderObj&) = delete;
    // Removes its own entry from the GUID map if it still names this object.
    virtual ~KVI_RenderObj();

    virtual void Draw(VX_ABRender* renderer) {}
    // Objects that read the frame drawn below them have the layer swap targets first.
    virtual void Render(VX_ABRender* renderer, int& depth);
    virtual bool NeedsScreenCopy() { return false; }
    // Whether the object is of a kind that reads the frame drawn below it, visible or not
    // (NeedsScreenCopy answers for the frame at hand): its slide's layer keeps off-screen
    // targets while the slide is current.
    virtual bool ReadsFrameBelow() { return false; }
    virtual bool IsSpareTargetMode() { return false; }
    virtual void SetVisible(bool on) { visible = on; }
    virtual void Restart();
    virtual KVI_SmartTiming* GetTiming();
    // Animates to the given running time in seconds.
    virtual void Update(float localTime) = 0;

    // Called every frame with the seconds since the slide became current.
    void Advance(float slideTime);
    void StartTiming();
    void ReleaseDevice();

    bool IsVisible() const { return visible; }
    KVI_RenderObjData* Data() const { return data; }

protected:
    bool visible = true;
    int reserved = 0;
    KVI_RenderObjData* data;      // owned by VX_ABObj, not by this class
    KVI_DocResManager* document;  // the document the object was filed in
    GUID filedId{};               // the GUID it was filed under (the data may go first)
};

class VX_ABObj : public KVI_RenderObj {
public:
    // Takes ownership of the copy of the scene object.
    explicit VX_ABObj(VX_ABObj_Constructor* copy);
    // Removes the GUID map entry of the copy's GUID, whichever object it names, then
    // deletes the copy.
    ~VX_ABObj() override;

    virtual void Hook1(int a, int b) {}
    virtual void Hook2() {}
    virtual int GetCategory() { return constructor->GetCategory(); }
    virtual bool TestPoint(const POINT& point, int reserved) { return false; }
    virtual void NotifyConstructor() { constructor->Reserved7(this); }
    virtual void CollectBounds(std::vector<BoundsRect>& bounds) {
        constructor->CollectBounds(bounds);
    }
    virtual void CollectImages(std::vector<VX_ImageFileLink>& images) {
        constructor->CollectImages(images);
    }
    virtual void Hook3(int a, int b) {}
    // Would write the object as a preset; the archive opens nothing here, so nothing is
    // written. Returns what Open returned.
    virtual int ExportPreset(VX_IOF_Archive& archive, const kvi_string& folder,
                             const kvi_string& name);

    VX_ABObj_Constructor* Constructor() const { return constructor.get(); }

protected:
    int value = 0;
    std::unique_ptr<VX_ABObj_Constructor> constructor;
};

// The render object filed under the GUID in the current document, or null.
KVI_RenderObj* FindRenderObject(const GUID& id);
// The render object filed under the GUID in the given document, or null.
KVI_RenderObj* FindRenderObjectIn(const KVI_DocResManager* document, const GUID& id);
// Removes the entry of the GUID in the given document, whatever object it names.
void UnfileRenderObject(KVI_DocResManager* document, const GUID& id);
