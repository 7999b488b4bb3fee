#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/bitWords.h"
#include "ops/eoQuadOp.h"
#include "random/eoRng.h"

// Exchanges alternate segments between distinct random points; gene 0 always stays.
template <class EOT>
class eoNPtsBitXover : public eoQuadOp<EOT> {
  public:
    explicit eoNPtsBitXover(std::uint32_t points) : pointCount(points) {
        if (pointCount == 0) throw std::runtime_error("NxOver --> invalid number of points");
    }

    std::string typeName() const override { return "eoNPtsBitXover"; }

    // Reports a change even when no gene changed value.
    bool operator()(EOT& a, EOT& b) override {
        const std::size_t size = std::min(a.size(), b.size());
        placePoints(size);
        // Every point switches exchanging on or off from its position onward, so a gene is
        // exchanged where an odd number of points lie at or below it: a word at a time, the
        // parity carried from the words below.
        Word below = 0;
        for (std::size_t base = 0; base < size; base += bitWords::wordBits) {
            const std::size_t index = base / bitWords::wordBits;
            const Word exchanging = bitWords::prefixParity(pointWords[index]) ^ below;
            below = Word(0) - (exchanging >> (bitWords::wordBits - 1));
            bitWords::exchangeMasked(a, b, index, exchanging & bitWords::rangeMask(base, 0, size));
        }
        return true;
    }

  private:
    using Word = bitWords::Word;

    // Points lie in 1..size; one at size counts as placed but switches nothing.
    void placePoints(std::size_t size) {
        std::size_t toPlace = size == 0 ? 0 : std::min<std::size_t>(size - 1, pointCount);
        pointWords.assign(size / bitWords::wordBits + 1, 0);
        while (toPlace > 0) {
            const std::size_t point = rng.indexBelow(static_cast<std::uint32_t>(size)) + 1;
            Word& word = pointWords[point / bitWords::wordBits];
            const Word flag = Word(1) << point % bitWords::wordBits;
            if ((word & flag) != 0) continue;
            word |= flag;
            --toPlace;
        }
    }

    std::uint32_t pointCount;
    // Bit p % 64 of word p / 64 marks point p. Reused across calls so that a crossover allocates
    // only when individuals grow.
    std::vector<Word> pointWords;
};
