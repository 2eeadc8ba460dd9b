/*
 * Holds a rectangle in two forms that drive each other: fractions of the current scene size, and
 * pixel edges. A changed edge reaches its handler, which recomputes the matching fraction, while
 * SyncEdges turns the fractions back into edges. The quad and the random points are computed from
 * the fractions and the scene size of the moment, not from the stored edges. The step clock is
 * separate from the rectangle and keeps its own time between calls.
 */
#include "sprites/VX_ViewObjCtrl.h"

#include <cmath>

#include "platform/win32/crt_random.h"
#include "player/KVI_DocResManager.h"
#include "scene/NumericConvert.h"
#include "scene/VX_IOF_Archive.h"
#include "sprites/VX_BaseSpriteProp.h"

SceneSize CurrentSceneSize() {
    const DocView& doc = GetCurrentDocView();
    return {float(doc.sceneWidth), float(doc.sceneHeight)};
}

float RandUnit() { return float(platform::Rand()) / float(platform::RandMax); }

VX_ViewObjCtrl::VX_ViewObjCtrl() : callbacks(this) {
    // The edges are filled before the handlers are bound, so the starting fractions stay exact
    // instead of being recomputed from truncated pixels.
    SyncEdges();
    BindEdges();
}

VX_ViewObjCtrl::VX_ViewObjCtrl(const VX_ViewObjCtrl& other)
    : VX_ABObj_Constructor(other),
      view(other.view),
      viewSpeed(other.viewSpeed),
      flag(other.flag),
      leftFraction(other.leftFraction),
      rightFraction(other.rightFraction),
      topFraction(other.topFraction),
      bottomFraction(other.bottomFraction),
      callbacks(this) {
    SyncEdges();
    BindEdges();
}

void VX_ViewObjCtrl::BindEdges() {
    callbacks.BindValue(view.left, &VX_ViewObjCtrl::OnLeftChanged);
    callbacks.BindValue(view.right, &VX_ViewObjCtrl::OnRightChanged);
    callbacks.BindValue(view.top, &VX_ViewObjCtrl::OnTopChanged);
    callbacks.BindValue(view.bottom, &VX_ViewObjCtrl::OnBottomChanged);
}

// An edge over a scene size of 0 (no document) says nothing about the fraction, which then
// stays as it was rather than becoming a division by zero.
void VX_ViewObjCtrl::OnLeftChanged(int edge) {
    if (const float w = CurrentSceneSize().w; w != 0.0f) leftFraction = float(edge) / w;
}
void VX_ViewObjCtrl::OnRightChanged(int edge) {
    if (const float w = CurrentSceneSize().w; w != 0.0f) rightFraction = float(edge) / w;
}
void VX_ViewObjCtrl::OnTopChanged(int edge) {
    if (const float h = CurrentSceneSize().h; h != 0.0f) topFraction = float(edge) / h;
}
void VX_ViewObjCtrl::OnBottomChanged(int edge) {
    if (const float h = CurrentSceneSize().h; h != 0.0f) bottomFraction = float(edge) / h;
}

void VX_ViewObjCtrl::Restart() {
    viewStep = 0.0f;
    viewTotal = 0.0f;
    // The next StepClock measures from time 0, so a first t of 5 adds a capped step of 0.2 before
    // the speed factor.
    viewLastTime = 0.0f;
}

QuadGeometry VX_ViewObjCtrl::GetViewQuad() const {
    QuadGeometry quad;
    quad.Reset();
    const float l = LeftEdge(), r = RightEdge(), t = TopEdge(), b = BottomEdge();
    // The corners zigzag, bottom before top on the left and then on the right, rather than running
    // round the outline.
    const float corners[4][2] = {{l, b}, {l, t}, {r, b}, {r, t}};
    for (int i = 0; i < 4; ++i) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    return quad;
}

bool VX_ViewObjCtrl::Load(VX_IOF_Archive& archive, int version) {
    ReadMediaRectangle(archive, view);
    leftFraction = archive.ReadFloat();
    rightFraction = archive.ReadFloat();
    topFraction = archive.ReadFloat();
    bottomFraction = archive.ReadFloat();
    flag = archive.ReadBool();
    // A version 1 section stores no speed, so the object keeps the one it has, 50 unless changed.
    if (version >= 2) viewSpeed.value = archive.ReadUInt();
    return VX_ABObj_Constructor::Load(archive, archive.ReadSectionHeader());
}

void VX_ViewObjCtrl::SyncEdges() {
    const SceneSize size = CurrentSceneSize();
    // Converted as the unsigned edge the rectangle stores; out-of-range products give the
    // truncation's defined value.
    auto edge = [](float v) { return int(unsigned(TruncToInt(v))); };
    // Fractions are cut to whole pixels: 0.3337 of a width of 1000 gives edge 333. With the
    // handlers bound, a changed edge then sets its fraction to 0.333.
    view.left.SetValue(edge(size.w * leftFraction));
    view.right.SetValue(edge(size.w * rightFraction));
    view.top.SetValue(edge(size.h * topFraction));
    view.bottom.SetValue(edge(size.h * bottomFraction));
}

// Time running backwards also advances the clock, by its absolute difference. At speed 100 the
// factor is 2, so a move from 1.0 to 1.1 adds 0.2, and a jump from 1.0 to 5.0 is capped at 0.2 and
// adds 0.4. The uncapped t is remembered, so the excess is dropped, not caught up later.
void VX_ViewObjCtrl::StepClock(float t) {
    float step = std::fabs(t - viewLastTime);
    if (step > 0.2f) step = 0.2f;
    viewLastTime = t;
    viewStep = step * (float(viewSpeed.value) * 0.02f);
    viewTotal += viewStep;
}

D3DXVECTOR3 VX_ViewObjCtrl::RandomPointInView() const {
    const float l = LeftEdge(), r = RightEdge(), t = TopEdge(), b = BottomEdge();
    const float x = RandUnit() * (r - l) + l;
    const float y = RandUnit() * (b - t) + t;
    return {x, y, 0.0f};
}

// Where the view is narrower than the sprite the bounds swap: a view from 0 to 10 with a half
// width of 8 gives x between 2 and 8.
D3DXVECTOR3 VX_ViewObjCtrl::RandomPointInViewInset(const SpriteRecord& sprite) const {
    const float l = LeftEdge() + sprite.halfWidth, r = RightEdge() - sprite.halfWidth;
    const float t = TopEdge() + sprite.halfHeight, b = BottomEdge() - sprite.halfHeight;
    const float x = RandUnit() * (r - l) + l;
    const float y = RandUnit() * (b - t) + t;
    return {x, y, 0.0f};
}
