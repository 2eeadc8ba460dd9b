/*
 * Puts one textured quad on layer 0 and, for the static object, recolours and turns it on each
 * update. Binding writes the corners and texture coordinates; Update then repacks the colour and
 * rotates through the layer's world matrix, not through the vertices.
 */
#include "particles/controls/KVI_StaticObject.h"

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

void KVI_SingleParticle::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    mech->SetLayerQuadCount(0, 1, params.FirstFrames(), params);
    WriteQuad();
}

void KVI_SingleParticle::WriteQuad() {
    // May be called before a render object is bound, and then does nothing.
    if (!renderObject || renderObject->LayerCount() == 0) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    mech.SetLayerQuadCount(0, 1, params.FirstFrames(), params);
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    const std::array<float, 8>& base = mech.BaseUV(0);
    static constexpr int Corner[4] = {1, 0, 3, 2};
    for (int k = 0; k < 4; ++k) {
        const D3DXVECTOR3& p = quad.Corner(std::size_t(Corner[k]));
        v[k].x = p.x;
        v[k].y = p.y;
        v[k].z = p.z;
        v[k].u = base[2 * k];
        v[k].v = base[2 * k + 1];
    }
    mech.UnlockLayer(0);
}

KVI_StaticObject::KVI_StaticObject() { spinSpeed.Configure(0.4f, 0.0f, 1u); }

void KVI_StaticObject::Update(float t) {
    params.AdvanceClocks(t);
    // The clocks above advance even with nothing bound; the rest needs a layer.
    if (!renderObject || renderObject->LayerCount() == 0) return;
    KVI_ParticleSystemMech& mech = *renderObject;
    if (DX_V::PCT* v = mech.LockLayer(0)) {
        mech.PackQuadColour(TimeLineFade(), v);
        mech.UnlockLayer(0);
    }
    if (spinSpeed.value == 0) {
        // Speed 0 sets the quad upright again instead of freezing it at its last angle.
        angle = 0.0f;
    } else {
        const float step = AdvanceSpeedClock(spinSpeed, t);
        angle += direction.value == 0 ? step : -step;
    }
    // Corners 0 and 3 are diagonal, so their midpoint is the centre: (0, 0) and (200, 100) give
    // (100, 50).
    const D3DXVECTOR3& c0 = quad.Corner(0);
    const D3DXVECTOR3& c3 = quad.Corner(3);
    D3DXMATRIX m;
    MatrixRotationAboutPoint(&m, D3DXVECTOR3((c0.x + c3.x) / 2, (c0.y + c3.y) / 2, 0), angle,
                             D3DXVECTOR3(0, 0, 1));
    mech.Layer(0).UpdateWorld(&m);
}

bool KVI_StaticObject::Load(VX_IOF_Archive& archive, int) {
    spinSpeed.SetValue(archive.ReadUInt());
    direction.value = archive.ReadInt();
    // Read for its place in the stream; its value is not used.
    archive.ReadSectionHeader();
    ReadMediaQuad(archive, quad);
    if (archive.Failed()) return false;
    return LoadSection(archive);
}
