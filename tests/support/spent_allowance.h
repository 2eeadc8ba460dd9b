// Other objects of the show holding the whole shared allowance of live particles between them,
// each one counted among the objects that share it; they give it back when they go.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "scene/ShowAllowance.h"

namespace allowance_test {

class SpentAllowance {
public:
    explicit SpentAllowance(std::size_t others) {
        ShowAllowance& shared = ShowAllowance::Shared();
        const std::size_t total = shared.Total();
        for (std::size_t i = 0; i < others; ++i) {
            accounts.push_back(std::make_unique<ShowAllowance::Account>(shared));
            accounts.back()->Hold(total / others + (i < total % others ? 1 : 0));
        }
    }

private:
    std::vector<std::unique_ptr<ShowAllowance::Account>> accounts;
};

// Half the even share of each object of the show: what an object may still grow to once the
// show holds its allowance.
inline std::size_t HalfShare() {
    const ShowAllowance& shared = ShowAllowance::Shared();
    return shared.Total() / (2 * std::max<std::size_t>(shared.Objects(), 1));
}

}  // namespace allowance_test
