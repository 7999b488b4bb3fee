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
        const std::size_t placed = placePoints(size);
        if (placed == 0) return true;
        // Every point switches exchanging on or off from its position onward, so a gene is
        // exchanged where an odd number of points lie at or below it: a word at a time, the
        // parity carried from the words below. The words below the lowest point exchange nothing,
        // nor, after an even number of points, those past the highest: at two points a long string
        // is touched over a third of its words on average. A short one is passed whole, as a loop
        // whose ends move with the points mispredicts its end at a cost of more words than that
        // spares. Each point's word is cleared as it is read.
        const std::size_t words = (size + bitWords::wordBits - 1) / bitWords::wordBits;
        const bool skipping = words >= skipFromWords;
        const std::size_t first = skipping ? lowest / bitWords::wordBits : 0;
        const std::size_t last =
            skipping && placed % 2 == 0 ? std::min(words, highest / bitWords::wordBits + 1) : words;
        Word below = 0;
        for (std::size_t index = first; index < last; ++index) {
            const std::size_t base = index * bitWords::wordBits;
            const Word exchanging = bitWords::prefixParity(pointWords[index]) ^ below;
            pointWords[index] = 0;
            below = Word(0) - (exchanging >> (bitWords::wordBits - 1));
            bitWords::exchangeMasked(a, b, index, exchanging & bitWords::rangeMask(base, 0, size));
        }
        pointWords[highest / bitWords::wordBits] = 0;  // a point at `size` may lie past the words
        return true;
    }

  private:
    using Word = bitWords::Word;

    // Points lie in 1..size; one at size counts as placed but switches nothing. How many were
    // placed, the lowest and the highest kept.
    std::size_t placePoints(std::size_t size) {
        const std::size_t count = size == 0 ? 0 : std::min<std::size_t>(size - 1, pointCount);
        pointWords.resize(size / bitWords::wordBits + 1);
        lowest = size;
        highest = 0;
        for (std::size_t toPlace = count; toPlace > 0;) {
            const std::size_t point = rng.indexBelow(static_cast<std::uint32_t>(size)) + 1;
            Word& word = pointWords[point / bitWords::wordBits];
            const Word flag = Word(1) << point % bitWords::wordBits;
            if ((word & flag) != 0) continue;
            word |= flag;
            lowest = std::min(lowest, point);
            highest = std::max(highest, point);
            --toPlace;
        }
        return count;
    }

    static constexpr std::size_t skipFromWords = 8;

    std::uint32_t pointCount;
    // Bit p % 64 of word p / 64 marks point p while a crossover runs, all 0 between them; reused
    // across calls so that a crossover allocates only when individuals grow.
    std::vector<Word> pointWords;
    std::size_t lowest = 0;
    std::size_t highest = 0;
};
