#pragma once

#include <cstdint>
#include <vector>

#include "core/eoBit.h"

struct KnapsackItem {
    std::int32_t value = 0;
    std::int32_t weight = 0;
};

// An item as the exact solver reads it: values and weights up to 2^62 in magnitude, so that the
// totals of any selection fit in 128 bits and so does the product of any two of them.
struct WideItem {
    std::int64_t value = 0;
    std::int64_t weight = 0;
};
constexpr std::int64_t wideMagnitude = std::int64_t{1} << 62;

// The instance being solved; written only between runs.
extern std::vector<KnapsackItem> itemTable;
extern std::uint32_t itemCount;
extern std::int32_t capacity;

// Total value and weight of the packed items, summed in 64 bits (no instance overflows them).
struct KnapsackTotals {
    std::int64_t value = 0;
    std::int64_t weight = 0;
};
KnapsackTotals knapsackTotals(const eoBit<double>& individual);

// Whether knapsackTotals sums a packed copy of the items, checked against the table at every call:
// on processors without wide lanes. A run's evaluator then keeps a copy of its own.
bool knapsackTotalsPacked();

// The value of the totals, or 0 when they weigh more than `limit`. Without a branch: whether a
// packing fits is a coin toss to the predictor.
inline double fitnessOf(const KnapsackTotals& totals, std::int32_t limit) {
    const std::int64_t fits = -static_cast<std::int64_t>(totals.weight <= limit);
    return static_cast<double>(totals.value & fits);
}

// Total value of the packed items, or 0 when they weigh more than the capacity.
double knapsackFitness(const eoBit<double>& individual);
