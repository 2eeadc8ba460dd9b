#include "scene/ShowAllowance.h"

#include <algorithm>
#include <cmath>
#include <limits>

ShowAllowance& ShowAllowance::Shared() {
    // Never destroyed: objects freed while the process ends still find it.
    static ShowAllowance* allowance = new ShowAllowance(ShowUnits);
    return *allowance;
}

double ShowAllowance::ItemUnits(double pixels, double vertices) {
    // NaN and negative estimates (an empty mesh, a stored size of nothing) cost the upkeep.
    const double work =
        std::max(0.0, pixels) / PixelsPerUnit + std::max(0.0, vertices) / VerticesPerUnit;
    return std::isfinite(work) ? std::max(1.0, work) : double(ShowUnits);
}

std::size_t ShowAllowance::QuadUnits(double side, double stage) {
    double fill = side * side;
    // A size that is no number blends as much as the largest quad.
    if (!(fill >= 0.0)) fill = std::numeric_limits<double>::infinity();
    if (stage > 0.0) fill = std::min(fill, stage);
    return std::size_t(std::clamp(std::floor(fill / PixelsPerUnit), 1.0, double(ShowUnits)));
}

double ShowAllowance::CeilingShare(std::size_t ceiling) {
    return std::floor(double(ShowUnits * Parts) / double(std::max<std::size_t>(ceiling, 1))) /
           Parts;
}

ShowAllowance::Account::Account(ShowAllowance& allowance) : allowance(&allowance) {
    allowance.objects.fetch_add(1, std::memory_order_relaxed);
}

ShowAllowance::Account::Account(const Account& other) : Account(*other.allowance) {
    itemParts = other.itemParts;
}

ShowAllowance::Account::~Account() {
    allowance->live.fetch_sub(held * itemParts, std::memory_order_relaxed);
    allowance->objects.fetch_sub(1, std::memory_order_relaxed);
}

void ShowAllowance::Account::Count(std::size_t from, std::size_t to) {
    if (to >= from)
        allowance->live.fetch_add(to - from, std::memory_order_relaxed);
    else
        allowance->live.fetch_sub(from - to, std::memory_order_relaxed);
}

void ShowAllowance::Account::SetItemUnits(double units) {
    // An item costs a sixteenth at the least and the whole allowance at the most.
    const double parts = std::ceil(std::clamp(units, 1.0 / Parts, double(ShowUnits)) * Parts);
    const std::size_t next = std::isfinite(parts) ? std::size_t(parts) : ShowUnits * Parts;
    Count(held * itemParts, held * next);
    itemParts = next;
}

void ShowAllowance::Account::Hold(std::size_t items) {
    Count(held * itemParts, items * itemParts);
    held = items;
}

std::size_t ShowAllowance::Account::Offer(std::size_t wanted) {
    const std::size_t total = allowance->total;
    const std::size_t live = allowance->live.load(std::memory_order_relaxed);
    const std::size_t free = live < total ? total - live : 0;
    // Past the allowance, half an even share each: the halves add up to the reserve of half
    // the allowance above it, so every object gets its half however the rest was taken.
    const std::size_t half = total / (2 * std::max<std::size_t>(allowance->Objects(), 1));
    const std::size_t ceiling = total + total / 2;
    const std::size_t mine = held * itemParts;
    const std::size_t reserve =
        mine < half && live < ceiling ? std::min(half - mine, ceiling - live) : 0;
    return std::min(wanted, std::max(free, reserve) / itemParts);
}

std::size_t ShowAllowance::Account::Grant(std::size_t wanted) {
    const std::size_t n = Offer(wanted);
    Add(n);
    return n;
}

std::size_t ShowAllowance::Account::GrantFree(std::size_t wanted) {
    const std::size_t total = allowance->total;
    const std::size_t live = allowance->live.load(std::memory_order_relaxed);
    const std::size_t n = std::min(wanted, (live < total ? total - live : 0) / itemParts);
    Add(n);
    return n;
}

std::size_t ShowAllowance::Account::GrantStep(std::size_t wanted) {
    const std::size_t share = allowance->total / std::max<std::size_t>(allowance->Objects(), 1);
    return Grant(std::min(wanted, std::max<std::size_t>(share / itemParts, 1)));
}
