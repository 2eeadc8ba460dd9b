/*
 * Moves a focus point and a zoom over a picture in timed, eased segments. LayoutForTarget records
 * the picture size that the other methods measure from, Reset puts the camera at its start, and
 * Update then advances the clock each frame, calls NextSegment once the current segment has run
 * out and passes the result of Evaluate to the view state. NominalSize and the wander in
 * NextSegment share one zoom, so the two must change together. Save writes the fields in the order
 * in which Load reads them.
 */
#include "player/VXM_Camera.h"

#include <cmath>
#include <cstdint>

#include "platform/win32/crt_random.h"
#include "player/TextureInfo.h"
#include "player/VX_DocResManager.h"
#include "player/ViewState.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"

namespace {

// A truncated size that stays within the unsigned range.
unsigned int TruncSize(double v) {
    // The negated test also sends NaN to 0; converting a value outside the unsigned range would be
    // undefined.
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<unsigned int>(v);
}

float RandUnit() { return static_cast<float>(platform::Rand()) / 32767.0f; }

void WriteLink(VX_IOF_Archive& archive, const VX_ImageFileLink& link) {
    kvi_string p = link.GetPath();
    std::int64_t v = link.GetValue();
    archive.Stream()->WriteWString(&p);
    archive.Stream()->WriteInt64(&v);
}

}  // namespace

VXM_Camera::VXM_Camera() : imageLink(6, u"common_res.dll") { speed.Configure(0.02f, 0.0f, 50); }

float VXM_Camera::WanderZoom() const {
    const float z = zoom.Derived();
    return z > 0.0f ? z : 1.0f;
}

VXM_Camera::Step VXM_Camera::Evaluate() const {
    Step s{from, 1.0f, false};
    if (mode.value == 0 || running.value != 1) return s;
    s.on = true;
    // A segment without length (a path point of duration 0, a path too short to move on)
    // stands at its end.
    float e = 1.0f;
    const float length = segmentEnd - segmentStart;
    if (length > 0.0f) {
        // Half a cosine wave gives a slow start and stop: in a segment from 10 to 14 at clock 11,
        // u is a quarter of pi and e is about 0.15.
        const float u = (speed.running - segmentStart) * 3.1415927f / length;
        e = static_cast<float>((1.0 - std::cos(static_cast<double>(u))) * 0.5);
    }
    s.position = from + (to - from) * e;
    if (mode.value == 2 && path.points.size() >= 2) s.scale = fromZoom + (toZoom - fromZoom) * e;
    return s;
}

void VXM_Camera::Update(float t) {
    // Time that jumps back gives a dt of 0, and the cap below turns a gap of 3 seconds into 0.2,
    // so the camera does not leap.
    if (t < speed.elapsed) speed.elapsed = t;
    float dt = t - speed.elapsed;
    speed.elapsed = t;
    if (dt > 0.2f) dt = 0.2f;
    dt = dt * speed.Derived();
    speed.step = dt;
    speed.running += dt;

    // Reset leaves segmentEnd at 0, so the first running frame after it starts a segment. A new
    // segment starts at the current clock, so time past the old end is not made up.
    if (mode.value != 0 && running.value == 1 && speed.running >= segmentEnd)
        NextSegment(speed.running);
    const Step s = Evaluate();
    if (ViewState* view = GetCurrentViewState())
        view->SetZoom(static_cast<float>(viewWidth), static_cast<float>(viewHeight), s.position.x,
                      s.position.y, s.scale, s.on);
}

void VXM_Camera::Reset() {
    segmentStart = 0.0f;
    segmentEnd = 0.0f;
    fromZoom = toZoom = 1.0f;
    from = to = D3DXVECTOR3(viewWidth * 0.5f, viewHeight * 0.5f, 0.0f);
    cursor = 0;
    if (mode.value == 2 && !path.points.empty()) {
        const DX_CamPathPnt& first = *path.points.front();
        from = to = first.value;
        fromZoom = toZoom = first.scalePercent.value * 0.01f;
    }
    forward = true;
}

void VXM_Camera::NextSegment(float T) {
    from = to;
    fromZoom = toZoom;
    segmentStart = T;
    if (mode.value == 1) {
        if (platform::Rand() % 2 == 0) {
            segmentEnd = segmentStart + 0.5f;  // a pause: to equals from
            return;
        }
        const float x = WanderZoom();
        const float r1 = RandUnit();
        const float r2 = RandUnit();
        const float r3 = RandUnit();
        // The focus strays from the centre by at most half the difference between the picture and
        // its nominal size. For a width of 1000 and a zoom of 1.25, NominalSize gives 800 and x
        // lies from 400 to 600, so a window 800 wide around it stays within 0 to 1000.
        to.x = ((1.0f - x) * (2.0f * r1 - 1.0f) / x + 1.0f) * viewWidth * 0.5f;
        to.y = ((2.0f * r2 - 1.0f) * (1.0f - x) / x + 1.0f) * viewHeight * 0.5f;
        segmentEnd = 2.0f * r3 + 5.0f + segmentStart;
        return;
    }
    const std::size_t n = path.points.size();
    if (mode.value != 2 || n < 2 || cursor >= n) return;
    if (forward) {
        // The leg between points k and k + 1 takes the duration of point k in both directions, so
        // the backward branch steps the cursor before it reads.
        segmentEnd = T + path.points[cursor]->travelTime.value;
        ++cursor;
    } else {
        --cursor;
        segmentEnd = segmentStart + path.points[cursor]->travelTime.value;
    }
    // Past the last point the move turns round. With 3 points the targets run 1, 2, 1, 0, 1; with
    // 2 points the cursor falls straight to 0, and the test below must follow so that the next
    // move goes forward instead of taking the unsigned cursor below 0.
    if (cursor == n) {
        forward = false;
        cursor = n - 2;
        segmentEnd = segmentStart + path.points[cursor]->travelTime.value;
    }
    if (cursor == 0) forward = true;
    to = path.points[cursor]->value;
    toZoom = path.points[cursor]->scalePercent.value * 0.01f;
}

void VXM_Camera::NominalSize(unsigned int& w, unsigned int& h, int m) const {
    if (running.value == 0 || m == 3) return;
    if (mode.value == 1) {
        const float x = WanderZoom();
        w = TruncSize(static_cast<float>(w) / x);
        h = TruncSize(static_cast<float>(h) / x);
    } else if (mode.value == 2) {
        w = extentWidth.value;
        h = extentHeight.value;
    }
}

void VXM_Camera::LayoutForTarget(const QuadGeometry& placement, const TextureInfo& picture, int m,
                                 bool keepTarget) {
    viewWidth = picture.width;
    viewHeight = picture.height;
    unsigned int w = picture.width;
    unsigned int h = picture.height;
    NominalSize(w, h, m);
    if (ViewState* view = GetCurrentViewState())
        view->LayoutPicture(placement, picture.width, picture.height, static_cast<float>(w),
                            static_cast<float>(h), m, keepTarget);
}

void VXM_Camera::SetTargetExtent(unsigned int width, unsigned int height) {
    extentWidth.SetValue(TruncSize(width * 0.8));
    extentHeight.SetValue(TruncSize(height * 0.8));
}

bool VXM_Camera::Load(VX_IOF_Archive& archive, int version) {
    if (version < 3) {
        mode.SetValue(archive.ReadInt() != 0 ? 1 : 0);
    } else {
        mode.AssignValue(archive.ReadInt());
        extentWidth.AssignValue(archive.ReadUInt());
        extentHeight.AssignValue(archive.ReadUInt());
        ClearSafePtrList(path.points);
        // Each point takes at least its tag, position and duration.
        const std::int32_t count = archive.ReadCount(4 + 4 * 4);
        for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
            VX_SafePtr<DX_CamPathPnt> point(new DX_CamPathPnt());
            const std::int32_t tag = archive.ReadLong();
            point->value.x = archive.ReadFloat();
            point->value.y = archive.ReadFloat();
            point->value.z = archive.ReadFloat();
            point->travelTime.value = archive.ReadFloat();
            // A point whose tag is not above 0 has no stored scale and keeps the one from its
            // constructor.
            if (tag > 0) point->scalePercent.value = archive.ReadUInt();
            path.points.push_back(std::move(point));
        }
    }
    zoom.SetValue(archive.ReadUInt());
    speed.SetValue(archive.ReadUInt());
    if (version >= 2) archive.ReadImageFileLink(imageLink);
    return !archive.Failed();
}

void VXM_Camera::CopyValues(const VXM_Camera& other) {
    mode.SetValue(other.mode.value);
    zoom.SetValue(other.zoom.value);
    speed.SetValue(other.speed.value);
    speed.step = other.speed.step;
    // The clock and the segment are copied too, so the copy goes on from the middle of a move.
    speed.running = other.speed.running;
    speed.elapsed = other.speed.elapsed;
    running.value = other.running.value;
    imageLink = other.imageLink;
    extentWidth.SetValue(other.extentWidth.value);
    extentHeight.SetValue(other.extentHeight.value);
    path.points = other.path.points;
    from = other.from;
    to = other.to;
    fromZoom = other.fromZoom;
    toZoom = other.toZoom;
    segmentStart = other.segmentStart;
    segmentEnd = other.segmentEnd;
    viewWidth = other.viewWidth;
    viewHeight = other.viewHeight;
    cursor = other.cursor;
    forward = other.forward;
}

void VXM_Camera::Save(VX_IOF_Archive& archive) const {
    auto* out = archive.Stream();
    kvi_string name = u"VXM_Camera";
    std::int32_t version = 3;
    out->WriteWString(&name);
    out->WriteInt(&version);
    out->WriteInt(&mode.value);
    out->WriteUInt(&extentWidth.value);
    out->WriteUInt(&extentHeight.value);
    std::int32_t count = static_cast<std::int32_t>(path.points.size());
    out->WriteInt(&count);
    for (const auto& point : path.points) WriteCamPathPnt(archive, *point);
    out->WriteUInt(&zoom.value);
    out->WriteUInt(&speed.value);
    if (VX_DocResManager* document = GetCurrentResManager())
        document->RegisterImageFileLink(imageLink);
    WriteLink(archive, imageLink);
}

VXM_Camera* ReadCamera(VX_IOF_Archive& archive) {
    archive.ReadWString();
    const std::int32_t version = archive.ReadInt();
    auto* camera = new VXM_Camera();
    // A failed Load leaves the camera half filled, so it is deleted; otherwise the caller owns the
    // result.
    if (!camera->Load(archive, version)) {
        delete camera;
        return nullptr;
    }
    return camera;
}
