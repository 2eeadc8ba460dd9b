/*
 * Advances a particle by calling the functions stored in its own behaviour list. AddBehaviour
 * fills the list from the front, and Apply runs it in that order on the same record, so a later
 * behaviour sees what an earlier one changed. The static functions are what the list can point at;
 * each reads its rate or threshold from the two stored floats.
 */
#include "sprites/OriginParticle.h"

void OriginParticle::Apply(float dt) {
    for (std::size_t i = 0; i < behaviourCount; ++i)
        if (behaviours[i].apply) behaviours[i].apply(*this, dt, behaviours[i].params);
}

bool OriginParticle::AddBehaviour(ParticleBehaviour::Function function, float a, float b) {
    if (behaviourCount >= MaxBehaviours) return false;
    behaviours[behaviourCount++] = ParticleBehaviour{function, {a, b}};
    return true;
}

void OriginParticle::Move(OriginParticle& p, float dt, const std::array<float, 2>&) {
    // Position uses the velocity from before this step, so the two lines keep their order. With
    // velocity -200, acceleration 100 and dt 0.1, position moves by -20 + 0.5 = -19.5 and velocity
    // becomes -190.
    p.position += p.velocity * dt + p.acceleration * (dt * dt / 2.0f);
    p.velocity += p.acceleration * dt;
}

void OriginParticle::Grow(OriginParticle& p, float dt, const std::array<float, 2>& params) {
    p.size += params[0] * dt;
}

void OriginParticle::FadeIn(OriginParticle& p, float dt, const std::array<float, 2>& params) {
    if (p.life > params[1]) p.alpha += params[0] * dt;
}

void OriginParticle::FadeOut(OriginParticle& p, float dt, const std::array<float, 2>& params) {
    if (p.life < params[1]) p.alpha -= params[0] * dt;
}

void OriginParticle::Spin(OriginParticle& p, float dt, const std::array<float, 2>& params) {
    D3DXMATRIX turn;
    // The rate is in degrees, the matrix takes radians: 90 over dt 0.5 turns 45 degrees, about
    // 0.785.
    D3DXMatrixRotationZ(&turn, params[0] * dt * 3.14159265f / 180.0f);
    D3DXVECTOR3 x = p.axisX;
    D3DXVECTOR3 y = p.axisY;
    D3DXVec3TransformCoord(&p.axisX, &x, &turn);
    D3DXVec3TransformCoord(&p.axisY, &y, &turn);
}
