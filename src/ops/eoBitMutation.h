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

    // The coins come 64 at a time and flip a whole word of genes at once. Every word is written
    // back, flipped or not: at small rates half the words draw no flip, a branch the predictor
    // cannot learn.
    bool operator()(EOT& x) override {
        const double p = divideByLength ? bitRate / static_cast<double>(x.size()) : bitRate;
        Word flipped = 0;
        rng.forEachCoinWord(x.size(), eoRng::chanceThreshold(p),
                            [&](std::size_t index, Word coins) {
                                bitWords::storeWord(x, index, bitWords::loadWord(x, index) ^ coins);
                                flipped |= coins;
                            });
        return flipped != 0;
    }

  private:
    using Word = bitWords::Word;

    double bitRate;
    bool divideByLength;
};
