/*
 * Fills an individual with the numbers 0 to length - 1 and shuffles them in place, drawing from
 * the shared generator rng.
 */
#pragma once

#include <cstdint>
#include <numeric>
#include <string>
#include <utility>

#include "random/eoInit.h"
#include "random/eoRng.h"

// A uniformly random ordering of `length` items (Fisher-Yates, n - 1 draws), fitness invalid.
template <class EOT>
class eoInitPermutation : public eoInit<EOT> {
  public:
    explicit eoInitPermutation(unsigned length) : chromosomeLength(length) {}

    std::string typeName() const override { return "eoInitPermutation"; }

    void operator()(EOT& individual) override {
        individual.resize(chromosomeLength);
        std::iota(individual.begin(), individual.end(), 0u);
        // For 4 items i is 4, 3, then 2, each swap settling place i - 1; lengths 0 and 1 draw
        // nothing.
        for (std::uint32_t i = chromosomeLength; i > 1; --i)
            std::swap(individual[i - 1], individual[rng.indexBelow(i)]);
        individual.invalidate();
    }

  private:
    unsigned chromosomeLength;
};
