#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bitWords.h"
#include "ops/eoMonOp.h"
#include "random/eoRng.h"

// Flips every gene independently; one coin per gene whatever its outcome.
template <class EOT>
class eoBitMutation : public eoMonOp<EOT> {
  public:
    eoBitMutation(double rate, bool perLength) : bitRate(rate), divideByLength(perLength) {}

    std::string typeName() const override { return "eoBitMutation"; }

    // The coins come 64 at a time and flip a whole word of genes at once.
    bool operator()(EOT& x) override {
        const double p = divideByLength ? bitRate / static_cast<double>(x.size()) : bitRate;
        bool changed = false;
        rng.forEachCoinWord(x.size(), eoRng::chanceThreshold(p),
                            [&](std::size_t index, Word coins) {
                                if (coins == 0) return;
                                bitWords::storeWord(x, index, bitWords::loadWord(x, index) ^ coins);
                                changed = true;
                            });
        return changed;
    }

  private:
    using Word = bitWords::Word;

    double bitRate;
    bool divideByLength;
};
