#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Exchanges the genes at two distinct random places, so an ordering stays an ordering.
template <class EOT>
class eoSwapMutation : public eoMonOp<EOT> {
  public:
    std::string typeName() const override { return "eoSwapMutation"; }

    bool operator()(EOT& x) override {
        const auto n = static_cast<std::uint32_t>(x.size());
        if (n < 2) return false;
        const auto i = rng.indexBelow(n);
        // The second place is drawn among the n - 1 others.
        const auto j = (i + 1 + rng.indexBelow(n - 1)) % n;
        std::swap(x[i], x[j]);
        return true;
    }
};
