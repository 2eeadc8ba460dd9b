/*
 * Moves particles by running small behaviours on them, and supplies the pooled memory those
 * behaviours are made from. UpdateParticleList steps each particle, whose processes run in list
 * order and pass values on through its position and channels, so a process that advances Life or
 * Age affects later readers within the same step. Processes also carry progress of their own,
 * which is why copying a list clones them and moving it hands over the pointers. The pool and its
 * counter take no lock, so processes must be made and deleted on one thread.
 */
#include "sprites/GenParticle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "platform/win32/crt_random.h"
#include "scene/MediaQuad.h"
#include "scene/VX_IOF_Archive.h"

#if defined(__SANITIZE_ADDRESS__)
#define VX_PROCESS_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_PROCESS_POOL_OFF 1
#endif
#endif

namespace process_pool {
namespace {

// Blocks are carved from chunks that live as long as the process; a freed block goes on the
// front of the free list. Sanitizer builds take every block from the heap, so a process used
// after its particle is gone is still caught.
struct FreeBlock {
    // Stored in the free block's own first bytes, so the link is gone once the block is handed
    // out.
    FreeBlock* next;
};

struct Pool {
    static constexpr std::size_t BlocksPerChunk = 256;
    FreeBlock* free = nullptr;
    std::size_t inUse = 0;
    std::vector<std::unique_ptr<unsigned char[]>> chunks;

    void Grow() {
        chunks.emplace_back(new unsigned char[BlockSize * BlocksPerChunk]);
        unsigned char* base = chunks.back().get();
        // Linking from the last block down leaves the lowest address at the front, so a fresh
        // chunk is handed out in ascending order.
        for (std::size_t i = BlocksPerChunk; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(base + i * BlockSize);
            block->next = free;
            free = block;
        }
    }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

}  // namespace

void* Allocate(std::size_t size) {
    Pool& pool = ThePool();
    ++pool.inUse;
#if defined(VX_PROCESS_POOL_OFF)
    return ::operator new(size);
#else
    if (size > BlockSize) return ::operator new(size);
    if (!pool.free) pool.Grow();
    FreeBlock* block = pool.free;
    pool.free = block->next;
    return block;
#endif
}

// The size must be the one given to Allocate, since it alone decides between heap and free list.
// PProcess's virtual destructor makes delete pass the size of the actual subclass.
void Free(void* block, std::size_t size) {
    if (!block) return;
    Pool& pool = ThePool();
    --pool.inUse;
#if defined(VX_PROCESS_POOL_OFF)
    ::operator delete(block);
#else
    if (size > BlockSize) {
        ::operator delete(block);
        return;
    }
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = pool.free;
    pool.free = freed;
#endif
}

std::size_t BlocksInUse() { return ThePool().inUse; }

}  // namespace process_pool

namespace {

float Uniform() { return float(platform::Rand()) / 32767.0f; }

bool ValidChannel(int index) { return index >= 0 && index < GenParticle::ChannelCount; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ProcessList

ProcessList::ProcessList(const ProcessList& other) {
    for (std::size_t i = 0; i < other.Size(); ++i) Add(other[i]->Clone());
}

ProcessList::ProcessList(ProcessList&& other) noexcept
    : inlined(other.inlined), inlineCount(other.inlineCount), overflow(std::move(other.overflow)) {
    // The copied pointers still stand in the other list's array; its zero count keeps its
    // destructor from deleting them a second time.
    other.inlineCount = 0;
    other.overflow.clear();
}

ProcessList& ProcessList::operator=(const ProcessList& other) {
    if (this == &other) return *this;
    // Cloning into a temporary first leaves the current processes untouched if an allocation
    // throws.
    ProcessList copy(other);
    *this = std::move(copy);
    return *this;
}

ProcessList& ProcessList::operator=(ProcessList&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    inlined = other.inlined;
    inlineCount = other.inlineCount;
    overflow = std::move(other.overflow);
    other.inlineCount = 0;
    other.overflow.clear();
    return *this;
}

void ProcessList::Add(PProcess* process) {
    if (!process) return;
    // The array must be full before the overflow is used, because operator[] maps index 6 to
    // overflow[0].
    if (inlineCount < InlineProcesses && overflow.empty())
        inlined[inlineCount++] = process;
    else
        overflow.push_back(process);
}

void ProcessList::Clear() {
    for (std::size_t i = 0; i < inlineCount; ++i) delete inlined[i];
    for (PProcess* process : overflow) delete process;
    inlineCount = 0;
    overflow.clear();
}

// ---------------------------------------------------------------------------------------------
// GenParticle and lists

bool GenParticle::Step(float dt) {
    bool lives = true;
    for (std::size_t i = 0; i < processes.Size(); ++i)
        if (!processes[i]->Apply(dt, *this)) lives = false;
    return lives;
}

void UpdateParticleList(GenParticleList& list, float dt) {
    std::size_t kept = 0;
    // Survivors slide down over the gaps. If b ends in a, b, c, then c moves into slot 1, which
    // deletes b's processes, and slot 2 is erased.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].Step(dt)) continue;
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.erase(list.begin() + std::ptrdiff_t(kept), list.end());
}

void ReadParticleList(VX_IOF_Archive& archive, GenParticleList& list) {
    // Three 4-byte floats make 12 bytes per particle, which bounds the count before the reserve.
    const std::int32_t count = archive.ReadCount(12);
    list.reserve(list.size() + std::size_t(count));
    for (std::int32_t i = 0; i < count && !archive.Failed(); ++i) {
        GenParticle p;
        p.position.x = archive.ReadFloat();
        p.position.y = archive.ReadFloat();
        p.position.z = archive.ReadFloat();
        list.push_back(std::move(p));
    }
}

// ---------------------------------------------------------------------------------------------
// Processes

bool PLifeConst::Apply(float dt, GenParticle& p) {
    p.channel[GenParticle::Life] += rate * dt;
    return p.channel[GenParticle::Life] < 1.0f;
}

bool PAgeConst::Apply(float dt, GenParticle& p) {
    p.channel[GenParticle::Age] += dt;
    return limit > p.channel[GenParticle::Age];
}

// Age is only read here, so another process such as PAgeConst has to advance it. Each step adds
// the elapsed share of what is left and shrinks the window to match: with window 0 to 2 and amount
// 1, age 0.5 adds 0.25 and leaves 0.75; age 1 then adds 0.5 / 1.5 * 0.75 = 0.25 again.
bool PFade::Apply(float dt, GenParticle& p) {
    if (amount == 0.0f || !ValidChannel(index)) return true;
    const float age = p.channel[GenParticle::Age];
    if (age < startAge) return true;
    float& value = p.channel[std::size_t(index)];
    if (age >= endAge) {
        // Adding the remainder makes the total exact even when a step jumps past the window; the
        // zero amount then marks the fade as done.
        value += amount;
        amount = 0.0f;
        return true;
    }
    // startAge <= age < endAge, so the window is not empty.
    const float delta = (age - startAge) / (endAge - startAge) * amount;
    value += delta;
    amount -= delta;
    startAge = age;
    return true;
}

bool PSteady::Apply(float dt, GenParticle& p) {
    const float life = p.channel[GenParticle::Life];
    if (ValidChannel(index) && low < life && life < high)
        p.channel[std::size_t(index)] += rate * dt;
    return true;
}

bool PTwinkle::Apply(float dt, GenParticle& p) {
    elapsed += dt;
    if (elapsed <= wait) return true;
    // An invalid index falls back to Alpha here, whereas PFade and PSteady leave the particle
    // alone.
    float& value = p.channel[std::size_t(ValidChannel(index) ? index : GenParticle::Alpha)];
    // Two outcomes in three restore the base for 0.2 to 2.5 s; the third sets 1 to 1.5 times the
    // base, and the next draw comes after 0.2 s.
    if (platform::Rand() % 3 != 0) {
        value = base;
        elapsed = 0.0f;
        wait = Uniform() * 2.3f + 0.2f;
    } else {
        value = base * (Uniform() * 0.5f + 1.0f);
        wait = 0.2f;
        elapsed = 0.0f;
    }
    return true;
}

bool PKinetic::Apply(float dt, GenParticle& p) {
    // Position goes first because the formula needs the velocity from the start of the step:
    // velocity 10, acceleration 2 and dt 1 move it by 11, then velocity becomes 12.
    p.position += velocity * dt + acceleration * (dt * dt / 2.0f);
    velocity += acceleration * dt;
    return true;
}

bool PSpin::Apply(float dt, GenParticle& p) {
    p.channel[GenParticle::Angle] += rate * dt;
    return true;
}

PBrownian::PBrownian(const BrownianSettings* settings) : settings(settings) {
    const float r1 = Uniform() * 200.0f - 100.0f;
    const float r2 = Uniform() * 200.0f - 100.0f;
    velocity = D3DXVECTOR3(r2, r1, 0.0f);
    nextChange = Uniform() * 4.0f + 1.0f;
}

void PBrownian::SteerTo(const D3DXVECTOR3& target, float time) {
    if (time > 0.0f) {
        // Constant acceleration that closes the gap in the given time: from 10 to 50 in 2 s is 20
        // per second.
        acceleration = (target - velocity) / time;
        accelerationLeft = time;
    } else {
        // No time to accelerate in: the particle takes the new velocity at once.
        velocity = target;
        acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        accelerationLeft = 0.0f;
    }
}

bool PBrownian::Apply(float dt, GenParticle& p) {
    const auto value = [](const float* v, float otherwise) { return v ? *v : otherwise; };
    const float k = settings ? value(settings->speedFactor, 1.0f) : 1.0f;
    const float interval = settings ? value(settings->changeInterval, 1.0f) : 1.0f;
    const float t = settings ? value(settings->accelerationTime, 1.0f) : 1.0f;

    if (settings && settings->bounds) {
        const D3DXVECTOR3& lt = settings->bounds->Corner(0);
        const D3DXVECTOR3& rb = settings->bounds->Corner(3);
        const D3DXVECTOR3& x = p.position;
        const bool outside = x.y > rb.y || x.y < lt.y || x.x < lt.x || x.x > rb.x;
        if (!outside) {
            inside = true;
        } else {
            const bool still = acceleration.x == 0.0f && acceleration.y == 0.0f &&
                               acceleration.z == 0.0f;
            // Steers on the step that leaves the bounds, and again only once the acceleration has
            // run out, so a turn under way is not restarted every frame.
            if (inside || still) {
                D3DXVECTOR3 u((lt.x + rb.x) / 2.0f - x.x, (lt.y + rb.y) / 2.0f - x.y, 0.0f - x.z);
                const float length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
                u = length > 0.0f ? u / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
                SteerTo(u * 100.0f, t);
            }
            inside = false;
        }
    }

    nextChange -= dt;
    if (nextChange < 0.0f) {
        // Gives 0.5 to 1.5 times the interval, so 1 to 3 s for an interval of 2. The wait is
        // redrawn outside the bounds too, but the course changes only inside.
        nextChange = Uniform() * (1.5f * interval - 0.5f * interval) + 0.5f * interval;
        if (inside) {
            const float q1 = Uniform() * 200.0f - 100.0f;
            const float q2 = Uniform() * 200.0f - 100.0f;
            SteerTo(D3DXVECTOR3(q2, q1, 0.0f), t);
        }
    }

    // The acceleration acts for the time it has left, also when that ends within this step:
    // a course change shorter than a frame still reaches its new velocity.
    const float accelerated = std::min(dt, accelerationLeft);
    // With dt 0.1 and 0.04 s left, the acceleration's factor is 0.04 * 0.08 = 0.0032: 0.0008 while
    // accelerating plus 0.0024 coasting at the gained speed. The speed factor scales the distance
    // moved, not the stored velocity.
    p.position += (velocity * dt + acceleration * (accelerated * (dt - accelerated / 2.0f))) * k;
    velocity += acceleration * accelerated;
    accelerationLeft -= dt;
    // Zeroing the acceleration is what the test for a finished turn above relies on.
    if (accelerationLeft < 0.0f) {
        accelerationLeft = 0.0f;
        acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    return true;
}
