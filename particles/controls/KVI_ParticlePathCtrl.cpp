/*
 * Moves one sprite back and forth on a path of control points, without any particles. Binding
 * supplies a default path where needed, rebuilds it and puts the walker at the start; each Update
 * then moves the walker on, takes its position and direction, and writes the four corners of the
 * only quad. The distance and direction live in the path object, so Restart has to reset them
 * there.
 */
#include "particles/controls/KVI_ParticlePathCtrl.h"

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "scene/KVI_SmartVector.h"
#include "scene/VX_IOF_Archive.h"

// ---- KVI_ParticlePathCtrl -------------------------------------------------------------------

KVI_ParticlePathCtrl::KVI_ParticlePathCtrl(const KVI_ParticlePathCtrl& o)
    : KVI_ParticleSystemCtrl(o), path(o.path) {}

void KVI_ParticlePathCtrl::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    if (!keepGuid) {
        const auto [w, h] = CurrentStage();
        // Any points already held are replaced by two at half height: a view of 1200 by 800 gets
        // (400, 400) and (800, 400). Without a view both fall on the origin.
        ClearSafePtrList(path.points);
        for (float x : {w / 3, 2 * w / 3}) {
            auto* p = new DX_SmartPnt();
            p->value = D3DXVECTOR3(x, h / 2, 0);
            path.points.push_back(VX_SafePtr<DX_SmartPnt>(p));
        }
    }
    path.Rebuild();
    ResetWalker();
}

void KVI_ParticlePathCtrl::ResetWalker() {
    path.ResetWalker();
    path.walkerDirection = D3DXVECTOR3(0, 0, 0);
}

bool KVI_ParticlePathCtrl::LoadPath(VX_IOF_Archive& archive) {
    ReadSmartPointVector(archive, path.points);
    if (archive.Failed()) return false;
    return LoadSection(archive);
}

// ---- KVI_SigleObjectPath --------------------------------------------------------------------

KVI_SigleObjectPath::KVI_SigleObjectPath() { pathSpeed.Configure(0.1f, 0.0f, 1u); }

void KVI_SigleObjectPath::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticlePathCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    mech->SetLayerQuadCount(0, 1, params.FirstFrames(), params);
}

void KVI_SigleObjectPath::Restart() {
    preWarmSteps = 0;
    ResetWalker();
}

void KVI_SigleObjectPath::Update(float t) {
    // Comes before the early returns, so the picture's frames keep running while there is no layer
    // to write.
    params.AdvanceClocks(t);
    if (!renderObject || renderObject->LayerCount() == 0) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    // The same distance every update, whatever the time step.
    path.walkerDistance += pathSpeed.Derived();
    D3DXVECTOR3 P;
    path.WalkPingPong(&P);
    const D3DXVECTOR3 D = path.walkerDirection;
    D3DXVECTOR3 A(1, 0, 0), B(0, 1, 0);
    if (orientation.value == AlongMotion) {
        A = D;
        B = D3DXVECTOR3(D.y, -D.x, 0);
    }
    if (orientation.value == MirrorGoingLeft && D.x < 0) A = D3DXVECTOR3(-1, 0, 0);
    if (orientation.value == MirrorGoingDown && D.y > 0) B = D3DXVECTOR3(0, -1, 0);
    const TextureFrames* first = params.FirstFrames();
    const float size = float(params.size.value);
    // The size is a percentage of the picture's own pixels: 50 with a picture of 200 by 100 gives
    // a quad of 100 by 50. Without a picture the quad shrinks to a point.
    const float w = first ? size * float(first->imageWidth) / 100.0f : 0.0f;
    const float h = first ? size * float(first->imageHeight) / 100.0f : 0.0f;
    const D3DXVECTOR3 a = A * (w / 2), b = B * (h / 2);
    // The corner order must match the pairs in BaseUV, or the picture would appear twisted.
    const D3DXVECTOR3 corners[4] = {P - a + b, P - a - b, P + a + b, P + a - b};
    const std::array<float, 8>& base = mech.BaseUV(0);
    for (int k = 0; k < 4; ++k) {
        v[k].x = corners[k].x;
        v[k].y = corners[k].y;
        v[k].z = corners[k].z;
        v[k].u = base[2 * k];
        v[k].v = base[2 * k + 1];
    }
    mech.PackQuadColour(1.0f, v);
    mech.UnlockLayer(0);
}

bool KVI_SigleObjectPath::Load(VX_IOF_Archive& archive, int) {
    pathSpeed.SetValue(archive.ReadUInt());
    orientation.value = archive.ReadLong();
    // The header of the path's section is read just to move past it, since LoadPath takes no
    // version.
    archive.ReadSectionHeader();
    if (archive.Failed()) return false;
    return LoadPath(archive);
}
