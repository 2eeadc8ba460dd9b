// KVI_PtclSys_Constructor: the scene object of a node-based particle system, a tree of nodes under
// one root with a speed; KVI_PtclSys_Builder the second archive class of the same object.
// KVI_PtclSys_Obj, its render object, turns the slide's clock into steps, lets the tree emit and
// move its particles and has every picture node fill and draw one counted mesh.
#pragma once

#include <vector>

#include "particles/engine/CountedMesh.h"
#include "particles/engine/KVI_PtclSys_Node.h"
#include "scene/KVI_RenderObj.h"
#include "scene/KVI_RenderObjData.h"
#include "scene/UINTSclaleTo.h"

class KVI_PtclSys_Constructor : public VX_ABObj_Constructor {
public:
    KVI_PtclSys_Constructor();
    // Shares the node tree; copies the speed and the clock.
    KVI_PtclSys_Constructor(const KVI_PtclSys_Constructor& other);

    void Store(VX_IOF_Archive& archive) const override;
    // Every node clears its particles, then the first generation is spawned again.
    void Restart() override;
    KVI_RenderObj* CreateRenderObject() override;
    virtual KVI_PtclSys_Constructor* Clone() const { return new KVI_PtclSys_Constructor(*this); }
    bool Load(VX_IOF_Archive& archive, int version);

    // The root node; empty when the stored root was of another class.
    VX_SafePtr<KVI_PtclSysNode_Root> root;
    // Multiplies every step: raw 100 = 1.0.
    UINTSclaleTo<float> speed{0.01f, 0.0f, 100u};
    float step = 0.0f;
    float runningTime = 0.0f;
    float lastTime = 0.0f;

protected:
    void StoreConstructorSection(VX_IOF_Archive& archive) const;
};

class KVI_PtclSys_Builder : public KVI_PtclSys_Constructor {
public:
    KVI_PtclSys_Builder() = default;
    KVI_PtclSys_Builder(const KVI_PtclSys_Builder&) = default;
    void Store(VX_IOF_Archive& archive) const override;
    KVI_PtclSys_Constructor* Clone() const override { return new KVI_PtclSys_Builder(*this); }
    bool Load(VX_IOF_Archive& archive, int version);
};

class KVI_PtclSys_Obj : public VX_ABObj {
public:
    // Takes the clone of the scene object.
    explicit KVI_PtclSys_Obj(KVI_PtclSys_Constructor* clone);

    void Draw(VX_ABRender*) override {}
    void Render(VX_ABRender* renderer, int& depth) override;
    bool NeedsScreenCopy() override { return false; }
    // One frame at the object's local time: a step of at most 0.2 s times the speed.
    void Update(float total) override;

    KVI_PtclSys_Constructor* system;
    // One per picture node reached in the last update, in the tree's visiting order.
    std::vector<CountedMesh> meshes;
};
