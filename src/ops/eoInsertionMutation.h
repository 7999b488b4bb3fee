#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Takes the gene at one random place out and puts it back at another, the genes between moving up
// by one, so an ordering stays an ordering and keeps the relative order of all the others.
template <class EOT>
class eoInsertionMutation : public eoMonOp<EOT> {
  public:
    std::string typeName() const override { return "eoInsertionMutation"; }

    bool operator()(EOT& x) override {
        const auto n = static_cast<std::uint32_t>(x.size());
        if (n < 2) return false;
        const auto from = rng.indexBelow(n);
        // The new place is drawn among the n - 1 others.
        const auto to = (from + 1 + rng.indexBelow(n - 1)) % n;
        if (from < to)
            std::rotate(x.begin() + from, x.begin() + from + 1, x.begin() + to + 1);
        else
            std::rotate(x.begin() + to, x.begin() + from, x.begin() + from + 1);
        return true;
    }
};
