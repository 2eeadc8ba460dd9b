// VX_ViewObjCtrl: the base of every scene object that lives inside a rectangle of the scene
// (the sprite systems, the FX sprite controls, the 3D objects). It keeps the rectangle as
// pixel edges and as fractions of the document's scene size, hands out random points inside
// it and runs a step clock of its own speed.
#pragma once

#include "platform/d3dx9/d3dx9math.h"
#include "player/QuadGeometry.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/MediaControlSet.h"
#include "scene/MediaRectangle.h"

struct SpriteRecord;

// The current document's scene size in pixels (0 by 0 without a document).
struct SceneSize {
    float w = 0.0f;
    float h = 0.0f;
};
SceneSize CurrentSceneSize();

// A uniform value in 0..1 from one draw of the process-wide generator.
float RandUnit();

class VX_ViewObjCtrl : public VX_ABObj_Constructor {
public:
    VX_ViewObjCtrl();
    // Copies the rectangle, the view speed, the flag and the fractions; the clock starts at 0
    // and the edge callbacks are bound to the copy.
    VX_ViewObjCtrl(const VX_ViewObjCtrl& other);
    VX_ViewObjCtrl& operator=(const VX_ViewObjCtrl&) = delete;

    // The view clock starts again; nothing else restarts.
    void Restart() override;
    virtual QuadGeometry GetViewQuad() const;
    virtual bool HitTest(float x, float y) { return false; }

    // The "VX_ViewObjCtrl" section: rectangle, fractions, flag, view speed (v >= 2), then the
    // scene-object section.
    bool Load(VX_IOF_Archive& archive, int version);

    // Pixel edges from the fractions, announced where they differ.
    void SyncEdges();
    // One step of the view clock on the object's running time t.
    virtual void StepClock(float t);

    // A random point of the view (x drawn first, then y).
    D3DXVECTOR3 RandomPointInView() const;
    // The same, kept half the sprite's size inside each edge.
    D3DXVECTOR3 RandomPointInViewInset(const SpriteRecord& sprite) const;

    // The view edges in scene pixels from the fractions.
    float LeftEdge() const { return CurrentSceneSize().w * leftFraction; }
    float RightEdge() const { return CurrentSceneSize().w * rightFraction; }
    float TopEdge() const { return CurrentSceneSize().h * topFraction; }
    float BottomEdge() const { return CurrentSceneSize().h * bottomFraction; }

    MediaRectangle view;
    MediaParamT<unsigned int> viewSpeed{50u};  // factor raw * 0.02
    bool flag = false;
    float leftFraction = 0.0f;
    float rightFraction = 1.0f;
    float topFraction = 0.0f;
    float bottomFraction = 1.0f;
    float viewStep = 0.0f;
    float viewTotal = 0.0f;
    float viewLastTime = 0.0f;

private:
    void BindEdges();
    void OnLeftChanged(int edge);
    void OnRightChanged(int edge);
    void OnTopChanged(int edge);
    void OnBottomChanged(int edge);

    MediaControlSet callbacks;
};
