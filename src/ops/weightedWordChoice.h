#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "random/eoRng.h"

// eoRng::weightedIndex(weights, total) as a function of the one word it draws, tabled once for a
// list of weights: the choice then costs a few integer comparisons, with no branch on the word.
// With finite non-negative weights and a finite positive total every step of the walk (the word
// scaled, each weight subtracted) is a rounding of a monotone function of the word, so whether
// the walk passes entry k is one word bound; the bounds are found by bisection over the words
// with the walk's very arithmetic. Other lists are not tabled and choose by weightedIndex itself.
class WeightedWordChoice {
  public:
    // Tables the list when it can; otherwise tabled() is false.
    void table(const std::vector<double>& weights, double total) {
        bounds.clear();
        isTabled = tableable(weights, total);
        if (!isTabled) return;
        startBound = wordBound([&](std::uint64_t word) { return fortune(word, total) > 0.0; });
        noFortuneIndex = firstPositive(weights);
        for (std::size_t passed = 1; passed < weights.size(); ++passed)
            bounds.push_back(wordBound(
                [&](std::uint64_t word) { return remainder(word, weights, total, passed) > 0.0; }));
    }

    bool tabled() const { return isTabled; }

    // The index weightedIndex gives for the drawn word; only for a tabled list.
    std::size_t indexFor(std::uint32_t word) const {
        if (word < startBound) return noFortuneIndex;
        std::size_t index = 0;
        for (const std::uint64_t bound : bounds) index += word >= bound;
        return index;
    }

  private:
    static constexpr std::uint64_t wordCount = std::uint64_t(1) << 32;

    static bool tableable(const std::vector<double>& weights, double total) {
        if (weights.empty() || !(total > 0.0) || !std::isfinite(total)) return false;
        for (const double weight : weights)
            if (!(weight >= 0.0) || !std::isfinite(weight)) return false;
        return true;
    }

    // uniformReal(1.0) * total for the word, in the same operations.
    static double fortune(std::uint64_t word, double total) {
        return static_cast<double>(word) * 1.0 / eoRng::wordRange() * total;
    }

    // The fortune left after the first `passed` weights are taken from it, as the walk takes them.
    static double remainder(std::uint64_t word, const std::vector<double>& weights, double total,
                            std::size_t passed) {
        double left = fortune(word, total);
        for (std::size_t i = 0; i < passed; ++i) left -= weights[i];
        return left;
    }

    static std::size_t firstPositive(const std::vector<double>& weights) {
        for (std::size_t i = 0; i < weights.size(); ++i)
            if (weights[i] > 0.0) return i;
        return 0;
    }

    // The least word for which `holds` is true, or 2^32 for none; `holds` is monotone in the word.
    template <class Holds>
    static std::uint64_t wordBound(Holds holds) {
        std::uint64_t low = 0;
        std::uint64_t high = wordCount;
        while (low < high) {
            const std::uint64_t middle = low + (high - low) / 2;
            if (holds(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    }

    std::vector<std::uint64_t> bounds;
    std::uint64_t startBound = 0;
    std::size_t noFortuneIndex = 0;
    bool isTabled = false;
};
