#pragma once

#include <cstdint>
#include <vector>

#include "core/eoBit.h"

struct KnapsackItem {
    std::int32_t value = 0;
    std::int32_t weight = 0;
};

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

// Total value of the packed items, or 0 when they weigh more than the capacity.
double knapsackFitness(const eoBit<double>& individual);
