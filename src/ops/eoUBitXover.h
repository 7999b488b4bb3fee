#pragma once

#include <bit>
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
    // The coins for a word's differing genes come together from the generator's marked words and
    // are placed on those genes, instead of one draw and one test per gene.
    bool operator()(EOT& a, EOT& b) override {
        if (a.size() != b.size())
            throw std::runtime_error("UxOver --> chromosomes sizes don't match");
        const std::uint64_t threshold = eoRng::chanceThreshold(static_cast<double>(swapChance));
        const std::size_t size = a.size();
        bool changed = false;
        for (std::size_t base = 0; base < size; base += bitWords::wordBits) {
            const std::size_t index = base / bitWords::wordBits;
            const Word differ = (bitWords::loadWord(a, index) ^ bitWords::loadWord(b, index)) &
                                bitWords::rangeMask(base, 0, size);
            if (differ == 0) continue;
            Word coins = 0;
            rng.forEachCoinWord(static_cast<std::size_t>(std::popcount(differ)), threshold,
                                [&coins](std::size_t, Word drawn) { coins = drawn; });
            changed |= bitWords::exchangeMasked(a, b, index, bitWords::depositBits(coins, differ));
        }
        return changed;
    }

  private:
    using Word = bitWords::Word;

    float swapChance;
};
