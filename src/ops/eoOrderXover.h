#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ops/eoQuadOp.h"
#include "random/eoRng.h"

// Order crossover of two orderings of the same items: each child keeps its parent's genes between
// two random cuts and takes the other items in the other parent's order, starting after the
// second cut. Both children stay orderings.
template <class EOT>
class eoOrderXover : public eoQuadOp<EOT> {
  public:
    std::string typeName() const override { return "eoOrderXover"; }

    bool operator()(EOT& a, EOT& b) override {
        const std::size_t n = a.size();
        if (n < 2 || b.size() != n) return false;
        auto first = rng.indexBelow(static_cast<std::uint32_t>(n));
        auto second = rng.indexBelow(static_cast<std::uint32_t>(n));
        if (first > second) std::swap(first, second);
        const EOT parentA = a;
        fill(a, b, first, second);
        fill(b, parentA, first, second);
        return true;
    }

  private:
    // Keeps child[first..second] and writes the other items in `other`'s order after it.
    void fill(EOT& child, const EOT& other, std::size_t first, std::size_t second) {
        const std::size_t n = child.size();
        kept.assign(n, false);
        for (std::size_t i = first; i <= second; ++i) kept[child[i]] = true;
        std::size_t place = (second + 1) % n;
        for (std::size_t k = 0; k < n; ++k) {
            const auto item = other[(second + 1 + k) % n];
            if (kept[item]) continue;
            child[place] = item;
            place = (place + 1) % n;
        }
    }

    std::vector<bool> kept;
};
