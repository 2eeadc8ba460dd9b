// LiveParticleAllowance: one count of the live particles of every object that plays (particle
// controls and their trails, particle trees, sprite generators: whatever grows with a stored
// rate or count), so that a scene of many objects, each within its own ceiling, cannot hold
// more than the machine can give. Each object keeps an Account of what it holds and asks it
// before every birth.
//
// While the show's sum is below the allowance every object grows as it would alone, so a scene
// that stays below it plays exactly as without it. Once the sum reaches it, an object makes no
// more until room frees unless it holds less than half an even share (the allowance over the
// objects that hold an account): those halves come out of a reserve of half the allowance, so
// that however the first objects took the allowance, no object starves the others. The sum
// never passes one and a half times the allowance. Objects count from their making, so that
// the objects of a slide, all made before the first of them pre-warms, share evenly from its
// first step.
#pragma once

#include <atomic>
#include <cstddef>

class LiveParticleAllowance {
public:
    // 17,408 particles: one object alone still reaches its own ceiling of 16,383, with room for
    // a thousand more beside it. What bounds it is the frame rather than the memory: a particle
    // is a blended quad the software rasteriser fills, and one and a half times this many sparks
    // of the built-in scene's size draw at six to ten frames a second in the test window. The
    // memory is far below its bound of 300 MB: a live particle of the particle controls costs
    // under 400 bytes with its routines, and about 1.2 KB with its quad's vertices and their
    // copies on the device.
    static constexpr std::size_t ShowParticles = 17408;

    explicit LiveParticleAllowance(std::size_t particles) : total(particles) {}
    LiveParticleAllowance(const LiveParticleAllowance&) = delete;
    LiveParticleAllowance& operator=(const LiveParticleAllowance&) = delete;

    // The one allowance of the process: ShowParticles.
    static LiveParticleAllowance& Shared();

    // What one object holds of the allowance. It counts among the objects sharing it from its
    // making to its end; a copy starts holding nothing (it has no particles yet).
    class Account {
    public:
        explicit Account(LiveParticleAllowance& allowance = Shared());
        Account(const Account& other) : Account(*other.allowance) {}
        Account& operator=(const Account&) { return *this; }
        // Gives back what it holds.
        ~Account();

        // The object now holds `particles`.
        void Hold(std::size_t particles);
        // `particles` more were born.
        void Add(std::size_t particles) { Hold(held + particles); }
        // How many of `wanted` births the object may have now; they count as held at once.
        std::size_t Grant(std::size_t wanted);
        // Whether the object may have one more birth now (not counted).
        bool MayGrow() { return Offer(1) > 0; }
        // How many of `wanted` births the object may have now, not yet counted.
        std::size_t Offer(std::size_t wanted);

        std::size_t Held() const { return held; }

    private:
        LiveParticleAllowance* allowance;
        std::size_t held = 0;
    };

    std::size_t Total() const { return total; }
    // The particles held by every account, and the accounts.
    std::size_t Live() const { return live.load(std::memory_order_relaxed); }
    std::size_t Objects() const { return objects.load(std::memory_order_relaxed); }

private:
    const std::size_t total;
    // Monitors play on threads of their own: the counts are shared between them.
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> objects{0};
};
