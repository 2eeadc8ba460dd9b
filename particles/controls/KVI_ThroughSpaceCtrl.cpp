/*
 * Moves particles along z and does the perspective on the CPU: Update ages, moves and steps them,
 * then WriteQuads scales every corner about centre by a bounded 1 / z. The flight and the turn
 * have separate clocks, so flightSpeed drives the particles while turnSpeed affects only the
 * layer's matrix. The list is kept from far to near, and the quads are written in that order.
 */
#include "particles/controls/KVI_ThroughSpaceCtrl.h"

#include <algorithm>
#include <cmath>

#include "particles/controls/KVI_ParticleSystemMech.h"
#include "particles/controls/ParticleRoutines.h"
#include "particles/engine/EngineCommon.h"
#include "scene/VX_Frame.h"
#include "scene/VX_IOF_Archive.h"

KVI_ThroughSpaceCtrl::KVI_ThroughSpaceCtrl() {
    turnSpeed.Configure(0.4f, 0.0f, 1u);
    flightSpeed.Configure(0.01f, 0.0f, 1u);
}

void KVI_ThroughSpaceCtrl::BindRenderObject(KVI_ParticleSystemMech* mech) {
    KVI_ParticleSystemCtrl::BindRenderObject(mech);
    mech->SetLayerCount(1);
    if (keepGuid) return;
    FitToStage(area.area);
    const D3DXVECTOR3& p0 = area.area.Corner(0);
    const D3DXVECTOR3& p3 = area.area.Corner(3);
    // The vanishing point starts in the middle of the birth rectangle, taken from two diagonal
    // corners.
    centre.value = D3DXVECTOR3((p0.x + p3.x) / 2, (p0.y + p3.y) / 2, 0);
}

RoutineParticleList KVI_ThroughSpaceCtrl::EmitParticles(float dt) {
    RoutineParticleList born = area.Emit(Births(rate.Count(dt * TimeLineFade())));
    for (ParticleHolder& p : born) {
        p->AddRoutine(RoutineHolder(new IPR_Kinematic()), false);
        // A life of 5 at a depth speed of 0.2 covers 5 * 0.2 = 1, so a particle ends its life as
        // it reaches the other end of the 0 to 1 depth range.
        params.InitParticle(p, RoutineHolder(new IPR_ConstantAge(5.0f)));
        p->position.z = outwards ? 0.0f : 1.0f;
        p->velocity.z = outwards ? 0.2f : -0.2f;
    }
    // Outwards, newborns at z = 0 are the nearest and go last; inwards, newborns at z = 1 are the
    // farthest and go first. Either way the list stays ordered from far to near.
    if (outwards) {
        for (ParticleHolder& p : born) particles.Append(p);
    } else {
        particles.items.insert(particles.items.begin(), born.items.begin(), born.items.end());
    }
    return born;
}

void KVI_ThroughSpaceCtrl::Update(float t) {
    const float sf = AdvanceSpeedClock(flightSpeed, t);
    const float st = AdvanceSpeedClock(turnSpeed, t);
    params.AdvanceClocks(t);
    // Particles fly on the scaled step sf, not on t, so flightSpeed changes their ageing and their
    // travel together.
    particles.Update(sf);
    Step(sf);
    turn += turnBackwards.value != 0 ? -st : st;
    // The simulation above runs without a render object; only the matrix and the quads need one.
    if (!renderObject || renderObject->LayerCount() == 0) return;
    VX_Frame& frame = renderObject->Layer(0);
    MatrixRotationAboutPoint(&frame.local, centre.value, turn, D3DXVECTOR3(0, 0, 1));
    frame.UpdateWorld(nullptr);
    WriteQuads();
}

void KVI_ThroughSpaceCtrl::WriteQuads() {
    KVI_ParticleSystemMech& mech = *renderObject;
    const TextureFrames* first = params.FirstFrames();
    mech.SetLayerQuadCount(0, std::uint32_t(std::min<std::size_t>(particles.Size(), UINT32_MAX)),
                           first, params);
    // The count is taken back from the mech, not from the list, so the loop writes no more quads
    // than the layer holds.
    const std::uint32_t n = mech.QuadCount(0);
    if (n == 0) return;
    DX_V::PCT* v = mech.LockLayer(0);
    if (!v) return;
    const std::array<float, 8>& base = mech.BaseUV(0);
    const float size = float(params.size.value);
    const float aspect = first ? first->aspect : 1.0f;
    // Cells are fractions of the picture, which covers its texture's extents.
    const float cellU = first ? first->uExtent : 1.0f, cellV = first ? first->vExtent : 1.0f;
    const D3DXVECTOR3 c = centre.value;
    const bool spinning = params.rotationMode.value == 2 && params.spinSpeed.value != 0;
    for (std::uint32_t i = 0; i < n; ++i, v += 4) {
        const RoutineParticle& p = *particles[i];
        // 1 / z, held finite near and behind the viewer.
        float k = p.position.z > 0.0f ? 1.0f / p.position.z : MaxDepthScale;
        // Depth 0.5 gives a scale of 2; depth 0.005 would give 200 and is held to 100.
        k = std::min(k, MaxDepthScale);
        D3DXMATRIX M = p.orientation;
        if (spinning) {
            // All particles share one running angle, and each scales it by its own spin factor.
            const float angle = p.values[ValueSpin] * params.spinSpeed.running;
            if (angle != 0.0f) {
                D3DXMATRIX r;
                D3DXMatrixRotationZ(&r, angle);
                D3DXMatrixMultiply(&M, &M, &r);
            }
        } else if (params.rotationMode.value == 1) {
            // Mode 1 turns the quad by its direction from the vanishing point, so particles on
            // different sides are turned differently.
            const D3DXVECTOR3 d(p.position.x - c.x, p.position.y - c.y, p.position.z - c.z);
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A particle exactly on the vanishing point has no direction; dividing by its zero
            // length would put NaN into the matrix.
            if (l > 0.0f) {
                D3DXMATRIX r;
                MatrixRotationBetweenUnitVectors(&r, d.x / l, d.y / l, d.z / l, 1, 0, 0);
                D3DXMatrixMultiply(&M, &M, &r);
            }
        }
        D3DXVECTOR3 U, V;
        const D3DXVECTOR3 u0(size, 0, 0), v0(0, size * aspect, 0);
        D3DXVec3TransformCoord(&U, &u0, &M);
        D3DXVec3TransformCoord(&V, &v0, &M);
        // The corner signs follow the order of the base texture coordinates, so the two must
        // change together. U and V are whole sides, hence the halving: an unturned quad of size 20
        // and aspect 1 at (100, 100) has corner 0 at (90, 110).
        const float du[4] = {-1, -1, 1, 1}, dv[4] = {1, -1, 1, -1};
        for (int q = 0; q < 4; ++q) {
            const float x = p.position.x + du[q] * U.x / 2 + dv[q] * V.x / 2;
            const float y = p.position.y + du[q] * U.y / 2 + dv[q] * V.y / 2;
            const float z = p.position.z + du[q] * U.z / 2 + dv[q] * V.z / 2;
            // Scales the corner's offset from the vanishing point: with c at the origin and k = 2,
            // (90, 110) lands on (180, 220). A point at c itself stays put.
            v[q].x = (x - c.x) * k + c.x;
            v[q].y = (y - c.y) * k + c.y;
            v[q].z = (z - c.z) * k + c.z;
            // cell holds the u and v scales first, then the u and v offsets in fractions of the
            // picture.
            v[q].u = p.cell[0] * base[2 * q] + p.cell[2] * cellU;
            v[q].v = p.cell[1] * base[2 * q + 1] + p.cell[3] * cellV;
        }
        mech.PackQuadColour(params.OpacityFactor(p), v);
    }
    mech.UnlockLayer(0);
}

bool KVI_ThroughSpaceCtrl::Load(VX_IOF_Archive& archive, int version) {
    rate.rate.SetValue(archive.ReadUInt());
    ReadMediaQuad(archive, area.area);
    turnSpeed.SetValue(archive.ReadUInt());
    turnBackwards.value = archive.ReadInt();
    centre.value = ptcl::ReadVector(archive);
    outwards = archive.ReadByte() != 0;
    if (version >= 2) flightSpeed.SetValue(archive.ReadUInt());
    // The opacity limits depend on outwards, so this has to come after that byte is read.
    if (version <= 2) {
        params.sizeEnvelope[0].SetValue(0u);
        params.sizeEnvelope[1].SetValue(100u);
        params.opacityEnvelope[0].SetValue(outwards ? 0u : 10u);
        params.opacityEnvelope[1].SetValue(outwards ? 90u : 100u);
    }
    if (archive.Failed()) return false;
    if (!LoadSection(archive)) return false;
    // Waits for LoadSection so that it copies params as the section left them. The speed and its
    // clock state move together, and frameSpeed is reset only after both are copied.
    if (version == 1) {
        // The oldest objects kept their flight speed in the picture-animation speed.
        flightSpeed.Configure(params.frameSpeed.Scale(), params.frameSpeed.Offset(),
                              params.frameSpeed.value);
        flightSpeed.step = params.frameSpeed.step;
        flightSpeed.running = params.frameSpeed.running;
        flightSpeed.elapsed = params.frameSpeed.elapsed;
        params.frameSpeed.SetValue(100u);
    }
    return true;
}
