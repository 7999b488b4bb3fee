#pragma once

#include <cstddef>
#include <vector>

#include "core/bitWords.h"
#include "random/eoRndGenerator.h"
#include "random/eoRng.h"

template <class T>
class eoUniformGenerator;

// A fair coin: the bounds play no part in a bool draw.
template <>
class eoUniformGenerator<bool> : public eoRndGenerator<bool> {
  public:
    explicit eoUniformGenerator(bool = true, eoRng& generator = rng) : source(generator) {}

    bool operator()() override { return source.chance(0.5); }

    // Exactly the coins of bits.size() calls, in order, stored a word of genes at a time. A class
    // that draws otherwise overrides this too.
    void fill(std::vector<bool>& bits) override {
        source.forEachCoinWord(bits.size(), eoRng::chanceThreshold(0.5),
                               [&](std::size_t index, bitWords::Word coins) {
                                   bitWords::storeWord(bits, index, coins);
                               });
    }

  private:
    eoRng& source;
};
