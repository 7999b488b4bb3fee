#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/bitWords.h"
#include "ops/eoQuadOp.h"
#include "random/eoRng.h"

// Exchanges each gene in which the parents differ with probability `swapChance`.
template <class EOT>
class eoUBitXover : public eoQuadOp<EOT> {
  public:
    explicit eoUBitXover(float preference) : swapChance(preference) {
        if (!(swapChance > 0.0f && swapChance < 1.0f))
            throw std::runtime_error("UxOver --> invalid preference");
    }

    std::string typeName() const override { return "eoUBitXover"; }

    // Equal genes draw nothing, so the stream advances by the number of differing positions.
    bool operator()(EOT& a, EOT& b) override {
        if (a.size() != b.size())
            throw std::runtime_error("UxOver --> chromosomes sizes don't match");
        const std::uint64_t threshold = eoRng::chanceThreshold(static_cast<double>(swapChance));
        return bitWords::swapWhereDiffering(a, b, a.size(),
                                            [threshold] { return rng.nextWord() < threshold; });
    }

  private:
    float swapChance;
};
