// VX_SlideContainer: one slide of the show: its timing (mode, fade-in, fade-out and display
// times), its name, its 2D light layer and two lists of scene objects. Once loaded it turns
// them into render objects and keeps only those: the first list is started, drawn through the
// layer and told of device loss; the second list only runs and is shown or hidden with the
// slide.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "player/VX_2D_Light.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaParam.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"
#include "scene/kvi_string.h"

class VX_SlideContainer : public VX_IOF_Item {
public:
    VX_SlideContainer();
    ~VX_SlideContainer() override;
    VX_SlideContainer(const VX_SlideContainer&) = delete;
    VX_SlideContainer& operator=(const VX_SlideContainer&) = delete;

    // Class name and version 6, then the timing, the stored integer, the name, the layer and the
    // scene-object copies of both render-object lists.
    void Store(VX_IOF_Archive& archive) const override;
    // Device loss: the first list's render objects, then the layer.
    virtual void ReleaseDevice();

    // The fields after the class name and version. Fails at the first object (the layer or a
    // scene object) that has no reader or cannot be read: the objects read so far are freed
    // with the slide.
    bool Load(VX_IOF_Archive& archive, int version);

    // Turns the scene objects into render objects (the first list's time lines started) and
    // deletes the scene objects; once only.
    void BuildRenderObjects();
    bool Built() const { return built; }
    // Draws the first list through the layer (off-screen when an object reads the frame
    // below it or the layer asks for it).
    void Draw(int argument);
    // t: seconds since the slide became current.
    void Update(float t);
    // Restarts the first list, tells the layer whether any of its objects reads the frame
    // below (the layer keeps off-screen targets only then) and resets the layer's states.
    void StartObjects();
    void SetVisibleAll(bool visible);
    // The saver's picture position (0 stretch, 1 fit, 2 fill) for the layer.
    void SetPictureMode(int mode);
    // Ends the rest of the slide's layer (VX_2D_Light::Rest): the layer is made whole as at
    // the slide's making, in the picture position `mode`. A layer that is not resting is left.
    void WakeLayer(int mode);
    VX_SafePtr<VX_2D_Light> GetLayer() const { return layer; }

    MediaParamT<int> mode{0};  // 1 keeps the slide current for ever
    MediaParamT<float> fadeIn{0.0f};
    MediaParamT<float> fadeOut{0.0f};
    MediaParamT<float> display{0.0f};
    MediaParamT<int> storedInteger{0};
    MediaParamTB<kvi_string> name;
    VX_SafePtr<VX_2D_Light> layer;
    std::vector<VX_SafePtr<KVI_RenderObj>> firstObjects;
    std::vector<VX_SafePtr<KVI_RenderObj>> secondObjects;
    std::list<std::unique_ptr<VX_ABObj_Constructor>> firstScene;
    std::list<std::unique_ptr<VX_ABObj_Constructor>> secondScene;

private:
    // The layer's device resources (RestoreForSlide) and its view over the unit square.
    void RestoreLayer();

    bool built = false;
};
