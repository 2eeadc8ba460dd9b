// OriginParticle: the particle of the origin generators (smoke, fireworks), a plain record
// with its life, motion, quad axes, size and alpha, and the behaviours applied to it every
// step. The behaviours are plain functions with their parameters, held in the particle.
#pragma once

#include <array>
#include <cstddef>

#include "platform/d3dx9/d3dx9math.h"

struct OriginParticle;

// One behaviour: a function and up to two float parameters.
struct ParticleBehaviour {
    using Function = void (*)(OriginParticle& p, float dt, const std::array<float, 2>& params);
    Function apply = nullptr;
    std::array<float, 2> params{0.0f, 0.0f};
};

struct OriginParticle {
    // The generators attach at most this many behaviours.
    static constexpr std::size_t MaxBehaviours = 8;

    // Every behaviour in list order with dt.
    void Apply(float dt);
    // Appends a behaviour; false (nothing added) once the list is full.
    bool AddBehaviour(ParticleBehaviour::Function function, float a = 0.0f, float b = 0.0f);
    std::size_t BehaviourCount() const { return behaviourCount; }

    // position += velocity dt + acceleration dt^2 / 2, then velocity += acceleration dt.
    static void Move(OriginParticle& p, float dt, const std::array<float, 2>& params);
    // size += rate dt.
    static void Grow(OriginParticle& p, float dt, const std::array<float, 2>& params);
    // alpha += rate dt while life > threshold.
    static void FadeIn(OriginParticle& p, float dt, const std::array<float, 2>& params);
    // alpha -= rate dt while life < threshold.
    static void FadeOut(OriginParticle& p, float dt, const std::array<float, 2>& params);
    // Both quad axes turn about z by rate dt degrees.
    static void Spin(OriginParticle& p, float dt, const std::array<float, 2>& params);

    float life = -1.0f;
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 velocity{0.0f, -200.0f, 0.0f};
    D3DXVECTOR3 acceleration{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 axisX{1.0f, 0.0f, 0.0f};
    D3DXVECTOR3 axisY{0.0f, 1.0f, 0.0f};
    float size = 100.0f;
    float alpha = 1.0f;
    std::array<ParticleBehaviour, MaxBehaviours> behaviours{};
    std::size_t behaviourCount = 0;
};
