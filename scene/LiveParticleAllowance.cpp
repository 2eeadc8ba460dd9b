#include "scene/LiveParticleAllowance.h"

#include <algorithm>

LiveParticleAllowance& LiveParticleAllowance::Shared() {
    // Never destroyed: objects freed while the process ends still find it.
    static LiveParticleAllowance* allowance = new LiveParticleAllowance(ShowParticles);
    return *allowance;
}

LiveParticleAllowance::Account::Account(LiveParticleAllowance& allowance) : allowance(&allowance) {
    allowance.objects.fetch_add(1, std::memory_order_relaxed);
}

LiveParticleAllowance::Account::~Account() {
    allowance->live.fetch_sub(held, std::memory_order_relaxed);
    allowance->objects.fetch_sub(1, std::memory_order_relaxed);
}

void LiveParticleAllowance::Account::Hold(std::size_t particles) {
    if (particles >= held)
        allowance->live.fetch_add(particles - held, std::memory_order_relaxed);
    else
        allowance->live.fetch_sub(held - particles, std::memory_order_relaxed);
    held = particles;
}

std::size_t LiveParticleAllowance::Account::Offer(std::size_t wanted) {
    const std::size_t total = allowance->total;
    const std::size_t live = allowance->Live();
    const std::size_t free = live < total ? total - live : 0;
    // Past the allowance, half an even share each: the halves add up to the reserve of half
    // the allowance above it, so every object gets its half however the rest was taken.
    const std::size_t half = total / (2 * std::max<std::size_t>(allowance->Objects(), 1));
    const std::size_t ceiling = total + total / 2;
    const std::size_t reserve =
        held < half && live < ceiling ? std::min(half - held, ceiling - live) : 0;
    return std::min(wanted, std::max(free, reserve));
}

std::size_t LiveParticleAllowance::Account::Grant(std::size_t wanted) {
    const std::size_t n = Offer(wanted);
    Add(n);
    return n;
}
