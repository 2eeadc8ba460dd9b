// VX_SlideShow_Light: the document root: the slides, the music playlist, and the black
// overlay that fades each slide in and out. It keeps one slide current, gives way to the next
// (wrapping to the first) once the current one's fade-in, display and fade-out times have
// passed, and hands the current slide the time since it became current.
#pragma once

#include <memory>
#include <vector>

#include "player/QuadGeometry.h"
#include "player/ScreenQuad.h"
#include "player/VX_AudioFile.h"
#include "player/VX_SlideContainer.h"
#include "scene/MediaParam.h"
#include "scene/VX_IOF_Item.h"
#include "scene/VX_SafePtr.h"

class VX_SlideShow_Light : public VX_IOF_Item {
public:
    VX_SlideShow_Light() = default;
    ~VX_SlideShow_Light() override;
    VX_SlideShow_Light(const VX_SlideShow_Light&) = delete;
    VX_SlideShow_Light& operator=(const VX_SlideShow_Light&) = delete;

    // Class name and version 2, the slides, the playlist and the value.
    void Store(VX_IOF_Archive& archive) const override;
    // The current slide through its layer, then the overlay over it unless it is fully
    // transparent. Nothing without slides.
    virtual void Draw(int argument);
    // Device loss: every slide releases its device objects.
    virtual int ReleaseSlides();
    // After a device reset: the current slide's layer sets its states again (nothing before
    // the first update has made a slide current).
    virtual int RestoreCurrentSlide();
    // t: application time in seconds. Nothing without slides.
    virtual int Update(float t);
    virtual void StartCurrentSlide();
    // Builds the first slide whose render objects are not made yet and gives its layer the
    // picture mode; a slide that is not the one to play lets go of its picture again. A show
    // of many slides builds the first at load and the others one a frame after the first
    // frame (and a slide about to play at once), so that its first picture comes soon and
    // only the playing slide's picture is held. False when every slide is built.
    bool BuildNextSlide();
    // The saver's picture position (0 stretch, 1 fit, 2 fill) for every slide, now and as
    // they are built.
    void SetPictureMode(int mode);
    // The back-buffer quad.
    virtual QuadGeometry GetScreenQuad();

    // The overlay's alpha as the last update set it (0 transparent, 1 black).
    float OverlayAlpha() const { return overlayAlpha; }
    float SlideStart() const { return slideStart; }
    int NextSlide() const { return nextSlide; }

    VX_SafePtr<VX_SlideContainer> current;
    std::vector<VX_SafePtr<VX_SlideContainer>> slides;
    std::vector<VX_SafePtr<VX_AudioFile>> playlist;
    MediaParamT<int> value{1};

private:
    void BuildSlide(VX_SlideContainer& slide);
    // The current slide's layer laid out over the back buffer.
    void ApplyCurrentView();

    int pictureMode = 0;
    float slideStart = 0.0f;
    int nextSlide = 1;
    std::unique_ptr<ScreenQuad> overlay;
    float lastTime = 0.0f;
    float overlayAlpha = 0.0f;
    float writtenAlpha = 0.0f;  // the alpha in the overlay's buffer
};
