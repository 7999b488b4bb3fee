#pragma once

#include <cstddef>
#include <vector>

#include "app/knapsackProblem.h"
#include "core/bitWords.h"

// The items of an instance as one word each, value above weight, for processors without wide
// lanes: a single 64-bit sum adds both totals at once. The totals come apart exactly while each
// lies in the signed 32-bit range, which holds for every selection once the sums of magnitudes
// over the whole instance stay below 2^31; beyond, the items are summed one by one from a copy.
class PackedKnapsackItems {
  public:
    void pack(const KnapsackItem* items, std::size_t count);

    // Whether the words were made from these items.
    bool matches(const KnapsackItem* items, std::size_t count) const;

    // The totals of the first `count` genes, `count` at most the items packed.
    KnapsackTotals totals(const std::vector<bool>& genes, std::size_t count) const;

  private:
    bool exact = false;
    std::vector<bitWords::Word> words;
    std::vector<KnapsackItem> source;
};
