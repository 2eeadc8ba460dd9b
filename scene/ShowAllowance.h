// ShowAllowance: one count of the live work of every object that plays, so that a scene of many
// objects, each within its own ceiling, cannot hold more than the machine can give: the live
// particles of particle controls, their trails and particle trees, the sprites and particles of
// sprite systems and generators, the instances of 3D models, the copies of 3D objects in 2D,
// the rays of ray fans: whatever grows with a stored rate or count. Each object keeps an Account
// of what it holds and asks it before every birth.
//
// The allowance counts units: a unit is one live particle, a small blended quad with its
// upkeep. An item that costs more (a ray blended across much of the picture, a butterfly of
// several meshes drawn in five passes) counts as many units as its fill and its vertices a
// frame are worth (ItemUnits), so that the allowance bounds the frame whatever the kinds.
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

class ShowAllowance {
public:
    // 17,408 units: one object alone still reaches its own ceiling (16,383 particles, 10,000
    // butterflies or copies of a small mesh, 1,024 drawn rays of the built-in fans' size), with
    // room for a thousand particles more beside it. What bounds it is the frame rather than the
    // memory: a particle is a blended quad the software rasteriser fills, and one and a half
    // times this many sparks of the built-in scene's size draw at six to ten frames a second in
    // the test window. The memory is far below its bound of 300 MB: a live particle of the
    // particle controls costs under 400 bytes with its routines, and about 1.2 KB with its
    // quad's vertices and their copies on the device; a butterfly about 1.5 KB.
    static constexpr std::size_t ShowUnits = 17408;
    // What one unit of fill and of vertex work is: a frame of a unit's worth of particles costs
    // about as much as blending this many scene pixels (a square of 64), or transforming this
    // many vertices.
    static constexpr double PixelsPerUnit = 4096.0;
    static constexpr double VerticesPerUnit = 1024.0;

    explicit ShowAllowance(std::size_t units) : total(units * Parts) {}
    ShowAllowance(const ShowAllowance&) = delete;
    ShowAllowance& operator=(const ShowAllowance&) = delete;

    // The one allowance of the process: ShowUnits.
    static ShowAllowance& Shared();

    // The units one item costs that blends `pixels` scene pixels and transforms `vertices`
    // vertices a frame: one at the least (an item's upkeep), more as its fill and its vertices
    // outweigh a particle's.
    static double ItemUnits(double pixels, double vertices);
    // The units a particle or sprite costs whose quad is `side` scene units a side on a stage of
    // `stage` square units (0: not known): one up to about 90 a side (a spark of the built-in
    // scene), one more for each further square of 64 it covers, and at most what the stage
    // holds (a quad past the picture blends the picture).
    static std::size_t QuadUnits(double side, double stage);
    // The units an item costs at the least when one object's own ceiling is `ceiling` items:
    // the ceiling says what one object may cost, and the allowance lets the show cost as much,
    // so that an object alone still reaches its ceiling (rounded down to what is counted).
    static double CeilingShare(std::size_t ceiling);

    // What one object holds of the allowance, in items of a cost of its own (one unit each
    // unless set). It counts among the objects sharing it from its making to its end; a copy
    // starts holding nothing (it has no items yet).
    class Account {
    public:
        explicit Account(ShowAllowance& allowance = Shared());
        Account(const Account& other);
        Account& operator=(const Account&) { return *this; }
        // Gives back what it holds.
        ~Account();

        // One item costs `units` from now on (at least a sixteenth); what is held is counted
        // again at the new cost.
        void SetItemUnits(double units);
        double ItemUnitsSet() const { return double(itemParts) / Parts; }

        // The object now holds `items`.
        void Hold(std::size_t items);
        // `items` more were born.
        void Add(std::size_t items) { Hold(held + items); }
        // How many of `wanted` births the object may have now; they count as held at once.
        std::size_t Grant(std::size_t wanted);
        // As Grant, but no more than an even share of the allowance at once: objects that make
        // many items at a time (3D instances, rays) grow side by side over a few frames rather
        // than the first of them taking the whole allowance.
        std::size_t GrantStep(std::size_t wanted);
        // As Grant, but out of what is free below the allowance only, never out of the reserve:
        // for what an object makes once and can make more coarsely (the samples a path is
        // walked by), so that the reserve stays for the births of objects below their half.
        std::size_t GrantFree(std::size_t wanted);
        // Whether the object may have one more birth now (not counted).
        bool MayGrow() { return Offer(1) > 0; }
        // How many of `wanted` births the object may have now, not yet counted.
        std::size_t Offer(std::size_t wanted);

        std::size_t Held() const { return held; }

    private:
        void Count(std::size_t from, std::size_t to);

        ShowAllowance* allowance;
        std::size_t itemParts = Parts;
        std::size_t held = 0;
    };

    // In units: the allowance, the units held by every account; and the accounts.
    std::size_t Total() const { return total / Parts; }
    std::size_t Live() const { return live.load(std::memory_order_relaxed) / Parts; }
    std::size_t Objects() const { return objects.load(std::memory_order_relaxed); }

private:
    // Units are counted in sixteenths, so that an item may cost a unit and a half.
    static constexpr std::size_t Parts = 16;

    const std::size_t total;
    // Monitors play on threads of their own: the counts are shared between them.
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> objects{0};
};
