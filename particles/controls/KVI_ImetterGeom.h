// Emitter shapes (KVI_ImetterGeom: point, circle, sector, rectangle, a list of positions) that
// make a number of new particles at random places, and emission counters (KVI_ImetterCaunter:
// a steady rate, random intervals) that turn elapsed time into a number of particles.
#pragma once

#include <cstdint>
#include <vector>

#include "particles/controls/RoutineParticle.h"
#include "scene/MediaDirection.h"
#include "scene/MediaParam.h"
#include "scene/MediaQuad.h"
#include "scene/UINTSclaleTo.h"

class VX_IOF_Archive;

// Counts asked of a shape or given by a counter in one call are held to this: a hostile rate or
// interval cannot make one step allocate without bound.
inline constexpr std::int32_t MaxEmissionPerCall = 4096;

class KVI_ImetterGeom {
public:
    virtual ~KVI_ImetterGeom() = default;
    // count new particles at their start positions, each in a holder of its own (none for
    // count <= 0); they are not put anywhere else.
    virtual RoutineParticleList Emit(std::int32_t count);

protected:
    virtual D3DXVECTOR3 StartPosition() = 0;
};

class KVI_PointImitter : public KVI_ImetterGeom {
public:
    // The centre of the current view, announced.
    void CenterInView();

    MediaParamT<D3DXVECTOR3> centre{D3DXVECTOR3(0, 0, 0)};

protected:
    D3DXVECTOR3 StartPosition() override { return centre.value; }
};

// Uniform angle, radius r * diameter / 2 with r drawn first.
class KVI_CircleImitter : public KVI_PointImitter {
public:
    float diameter = 0.0f;

protected:
    D3DXVECTOR3 StartPosition() override;
};


// Radius r * R with r drawn first, direction within d -+ w / 2 of the sector.
class KVI_SectorImitter : public KVI_PointImitter {
public:
    MediaSector sector;
    MediaParamT<unsigned int> radius{0u};

protected:
    D3DXVECTOR3 StartPosition() override;
};

// Uniform in the axis-aligned box of the diagonal corners P0 and P3 (y drawn first), z 0.
class KVI_RectImitter : public KVI_ImetterGeom {
public:
    MediaQuad area;

protected:
    D3DXVECTOR3 StartPosition() override;
};

class KVI_PosArrImitter;

// Keeps a position of a KVI_PosArrImitter occupied while its particle lives; when the particle
// goes, the position is free again. Once detached by its owner it ends the particle instead.
class IPR_ArrayPtclDeath final : public InnerParticleRoutine {
public:
    IPR_ArrayPtclDeath(std::int32_t entry, KVI_PosArrImitter* owner) : entry(entry), owner(owner) {}
    ~IPR_ArrayPtclDeath() override;
    bool Update(float, RoutineParticle&) override { return !detached; }

    std::int32_t entry;
    KVI_PosArrImitter* owner;
    bool detached = false;
};

// A fixed set of positions, each taken by at most one particle at a time.
class KVI_PosArrImitter : public KVI_ImetterGeom {
public:
    struct Entry {
        float x = 0, y = 0, z = 0;
        IPR_ArrayPtclDeath* routine = nullptr;  // of the particle occupying it
    };

    KVI_PosArrImitter() = default;
    // The positions, all free: the particles of the other emitter stay its own.
    KVI_PosArrImitter(const KVI_PosArrImitter& other);
    KVI_PosArrImitter& operator=(const KVI_PosArrImitter&) = delete;
    // Detaches the routines of occupied entries, so no particle reaches back into it.
    ~KVI_PosArrImitter() override;

    // Up to count particles on free positions picked at random (rand() mod free count).
    RoutineParticleList Emit(std::int32_t count) override;
    // Count, then x, y, z floats per position; every position free, in order.
    void ReadPositions(VX_IOF_Archive& archive);
    void SetPositions(const std::vector<D3DXVECTOR3>& positions);
    // The position's particle died: free again.
    void Release(std::int32_t entry);

    std::vector<Entry> entries;
    std::vector<std::int32_t> freeList;

protected:
    D3DXVECTOR3 StartPosition() override { return D3DXVECTOR3(0, 0, 0); }

private:
    void DetachAll();
};

class KVI_ImetterCaunter {
public:
    virtual ~KVI_ImetterCaunter() = default;
    virtual std::int32_t Count(float dt) = 0;
};

// A steady rate (raw * 0.2 per second, 20 by default); the fraction is carried over.
class KVI_EvenImitter : public KVI_ImetterCaunter {
public:
    std::int32_t Count(float dt) override;

    float accumulated = 0.0f;
    UINTSclaleTo<float> rate{0.2f, 0.0f, 100u};
};

// One particle per random interval in [minimum, maximum] seconds; every elapsed interval
// counts, the first is due at once.
class KVI_RndImitter : public KVI_ImetterCaunter {
public:
    std::int32_t Count(float dt) override;

    MediaParamT<float> minimum{0.5f};
    MediaParamT<float> maximum{1.5f};
    float clock = 0.0f;
    float next = 0.0f;
};

// A shape with the counter that says how many it makes per step.
template <class Shape, class Counter>
struct EmitterPair {
    RoutineParticleList EmitCounted(float dt) { return shape.Emit(counter.Count(dt)); }

    Shape shape;
    Counter counter;
};
