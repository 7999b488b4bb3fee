#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/bitWords.h"
#include "ops/eoQuadOp.h"
#include "random/eoRng.h"

// Exchanges the leading genes up to a random site; works on the common part of unequal lengths.
template <class EOT>
class eo1PtBitXover : public eoQuadOp<EOT> {
  public:
    std::string typeName() const override { return "eo1PtBitXover"; }

    bool operator()(EOT& a, EOT& b) override {
        const auto site = rng.indexBelow(static_cast<std::uint32_t>(std::min(a.size(), b.size())));
        return bitWords::swapRange(a, b, 0, site);
    }
};
