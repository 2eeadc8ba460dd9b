// GenParticle: the particle of the generators, a position, the start of its current trail
// segment, ten float channels and the processes that move it. PProcess and its subclasses:
// the small behaviours applied to a particle every step; each may end the particle's life.
//
// Particles and processes are made in every emission, so neither touches the heap once a
// generator has warmed up: a particle keeps up to InlineProcesses process pointers in
// itself, and processes come from a free list of fixed-size blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx9/d3dx9math.h"

class VX_IOF_Archive;
class MediaQuad;
struct GenParticle;

// The process-wide free list the processes are made from (the player has one thread).
namespace process_pool {
constexpr std::size_t BlockSize = 64;
void* Allocate(std::size_t size);
void Free(void* block, std::size_t size);
// Blocks handed out and not yet returned; for tests of the pool's use.
std::size_t BlocksInUse();
}  // namespace process_pool

class PProcess {
public:
    virtual ~PProcess() = default;
    // Changes the particle for a step of dt seconds; false when the particle must go.
    virtual bool Apply(float dt, GenParticle& p) = 0;
    virtual PProcess* Clone() const = 0;

    static void* operator new(std::size_t size) { return process_pool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) { process_pool::Free(block, size); }
};

// The owned processes of one particle, applied in list order.
class ProcessList {
public:
    static constexpr std::size_t InlineProcesses = 6;

    ProcessList() = default;
    ProcessList(const ProcessList& other);  // clones every process
    ProcessList(ProcessList&& other) noexcept;
    ProcessList& operator=(const ProcessList& other);
    ProcessList& operator=(ProcessList&& other) noexcept;
    ~ProcessList() { Clear(); }

    // Takes ownership.
    void Add(PProcess* process);
    void Clear();
    std::size_t Size() const { return inlineCount + overflow.size(); }
    bool Empty() const { return Size() == 0; }
    PProcess* operator[](std::size_t i) const {
        return i < InlineProcesses ? inlined[i] : overflow[i - InlineProcesses];
    }

private:
    std::array<PProcess*, InlineProcesses> inlined{};
    std::size_t inlineCount = 0;
    std::vector<PProcess*> overflow;
};

struct GenParticle {
    // Channel indices with a meaning of their own.
    enum Channel { Life = 0, Size = 1, Alpha = 2, Age = 3, Angle = 4 };
    static constexpr int ChannelCount = 10;

    GenParticle() = default;
    GenParticle(float x, float y, float z) : position(x, y, z), start(x, y, z) {}

    void ClearProcesses() { processes.Clear(); }
    void MarkStart() { start = position; }
    // Applies every process in order (all of them, also after one has said no); false when
    // any of them said the particle must go.
    bool Step(float dt);

    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 start{0.0f, 0.0f, 0.0f};
    std::array<float, ChannelCount> channel{0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    ProcessList processes;
};

// The particles of a generator in list order (oldest first).
using GenParticleList = std::vector<GenParticle>;

// Steps every particle with dt and removes, in place and keeping the order of the others,
// those whose processes said they must go. A particle without processes stays.
void UpdateParticleList(GenParticleList& list, float dt);
// The archived list: a count, then x, y, z per particle, appended with no processes.
void ReadParticleList(VX_IOF_Archive& archive, GenParticleList& list);

// Channel 0 grows by rate per second; the particle ends when it reaches 1.
class PLifeConst final : public PProcess {
public:
    explicit PLifeConst(float rate) : rate(rate) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PLifeConst(*this); }
    float rate;
};

// Channel 3 counts the age; the particle ends when the age reaches the limit.
class PAgeConst final : public PProcess {
public:
    explicit PAgeConst(float limit) : limit(limit) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PAgeConst(*this); }
    float limit;
};

// Adds `amount` to a channel linearly over the age window [startAge, endAge].
class PFade final : public PProcess {
public:
    PFade(int index, float startAge, float endAge, float amount)
        : index(index), startAge(startAge), endAge(endAge), amount(amount) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PFade(*this); }
    int index;
    float startAge;
    float endAge;
    float amount;  // what is left to add
};

// While channel 0 lies strictly between low and high, the channel grows by rate per second.
class PSteady final : public PProcess {
public:
    PSteady(int index, float low, float high, float rate)
        : index(index), low(low), high(high), rate(rate) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PSteady(*this); }
    int index;
    float low;
    float high;
    float rate;
};

// Keeps a channel at its base value and now and then flashes it brighter for 0.2 s.
class PTwinkle final : public PProcess {
public:
    PTwinkle(int index, float elapsed, float base, float wait)
        : index(index), elapsed(elapsed), base(base), wait(wait) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PTwinkle(*this); }
    int index;
    float elapsed;
    float base;
    float wait;
};

// Uniform acceleration.
class PKinetic final : public PProcess {
public:
    PKinetic(const D3DXVECTOR3& velocity, const D3DXVECTOR3& acceleration)
        : velocity(velocity), acceleration(acceleration) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PKinetic(*this); }
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 acceleration;
};

// Channel 4 (the angle in radians) turns by rate per second.
class PSpin final : public PProcess {
public:
    explicit PSpin(float rate) : rate(rate) {}
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PSpin(*this); }
    float rate;
};

// What the Brownian processes of one generator share; it belongs to the generator, which
// outlives its particles.
struct BrownianSettings {
    const MediaQuad* bounds = nullptr;  // corner 0 left-top, corner 3 right-bottom
    const float* speedFactor = nullptr;
    const float* changeInterval = nullptr;    // seconds
    const float* accelerationTime = nullptr;  // seconds
};

// A random walk that steers back into the bounds once it has left them. Its acceleration acts
// for exactly the acceleration time, however the frame steps fall across it.
class PBrownian final : public PProcess {
public:
    // Draws the first velocity (two draws) and the first wait (one draw).
    explicit PBrownian(const BrownianSettings* settings);
    bool Apply(float dt, GenParticle& p) override;
    PProcess* Clone() const override { return new PBrownian(*this); }

    const BrownianSettings* settings;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 acceleration{0.0f, 0.0f, 0.0f};
    float accelerationLeft = 0.0f;
    float nextChange;
    bool inside = true;

private:
    // Heads for the target velocity over the acceleration time, or at once when that time
    // is 0.
    void SteerTo(const D3DXVECTOR3& target, float time);
};
