#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Flips every gene independently; one coin per gene whatever its outcome.
template <class EOT>
class eoBitMutation : public eoMonOp<EOT> {
  public:
    eoBitMutation(double rate, bool perLength) : bitRate(rate), divideByLength(perLength) {}

    std::string typeName() const override { return "eoBitMutation"; }

    bool operator()(EOT& x) override {
        const double p = divideByLength ? bitRate / static_cast<double>(x.size()) : bitRate;
        const std::uint64_t threshold = eoRng::chanceThreshold(p);
        bool changed = false;
        std::size_t gene = 0;
        rng.forEachNextWord(x.size(), [&](std::uint32_t word) {
            if (word < threshold) {
                x[gene].flip();
                changed = true;
            }
            ++gene;
        });
        return changed;
    }

  private:
    double bitRate;
    bool divideByLength;
};
