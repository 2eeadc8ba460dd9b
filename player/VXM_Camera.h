// VXM_Camera: the camera of a 2D light layer. It pans (and on a path zooms) over the slide's
// picture by steering the view state's zoom once per frame, and picks the nominal size at
// which the picture is laid out so that a moving camera has picture beyond the view's edges.
// Modes: 0 static, 1 random wander, 2 ping-pong along a path of timed points.
#pragma once

#include <cstddef>

#include "platform/d3dx9/d3dx9math.h"
#include "scene/MediaParam.h"
#include "scene/SmartPath.h"
#include "scene/UINTSclaleTo.h"
#include "scene/VX_FileLink3.h"
#include "scene/VX_IOF_Item.h"

struct QuadGeometry;
struct TextureInfo;

class VXM_Camera : public VX_IOF_Item {
public:
    VXM_Camera();
    ~VXM_Camera() override = default;

    void Store(VX_IOF_Archive& archive) const override { Save(archive); }

    // Advances the camera clock to t (seconds) and sets the view state's zoom.
    void Update(float t);
    // Starts over from the view centre, or from the path's first point in mode 2.
    void Reset();
    // Begins the next move (or pause) at camera time T.
    void NextSegment(float T);
    // Lays the picture out into the placement with the view state, at the nominal size the
    // mode asks for.
    void LayoutForTarget(const QuadGeometry& placement, const TextureInfo& picture, int mode,
                         bool keepTarget);
    // Extent := 80 % of the size, each announced when it changes.
    void SetTargetExtent(unsigned int width, unsigned int height);
    bool Load(VX_IOF_Archive& archive, int version);
    void CopyValues(const VXM_Camera& other);
    void Save(VX_IOF_Archive& archive) const;

    // The focus point and scale the camera asks of the view for camera time T (the clock
    // already advanced): the eased position between the segment's ends, and the path zoom.
    struct Step {
        D3DXVECTOR3 position;
        float scale;
        bool on;
    };
    Step Evaluate() const;
    // The size LayoutForTarget lays a picture of w x h out at in placement mode m.
    void NominalSize(unsigned int& w, unsigned int& h, int m) const;
    // The zoom a wander uses: the zoom value, or 1 when it is not above 0.
    float WanderZoom() const;

    // Stored fields.
    MediaParamT<int> mode{0};
    UINTSclaleTo<float> zoom{0.01f, 0.0f, 120};
    // The camera clock: step = last dt, running = camera time T, elapsed = last frame time.
    MediaSpeedParam speed;
    MediaParamTB<int> running{0};
    VX_ImageFileLink imageLink;
    MediaParamT<unsigned int> extentWidth{0u};
    MediaParamT<unsigned int> extentHeight{0u};
    CameraPath path;

    // Run-time state.
    D3DXVECTOR3 from{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 to{0.0f, 0.0f, 0.0f};
    float fromZoom = 1.0f;
    float toZoom = 1.0f;
    float segmentStart = 0.0f;
    float segmentEnd = 0.0f;
    unsigned int viewWidth = 0;
    unsigned int viewHeight = 0;
    std::size_t cursor = 0;  // index into the path's points
    bool forward = true;
};

// Reads a camera section (class name not compared, version) into a new camera; null when the
// archive failed.
VXM_Camera* ReadCamera(VX_IOF_Archive& archive);
