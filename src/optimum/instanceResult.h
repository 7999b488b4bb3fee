#pragma once

#include <cstddef>
#include <cstdint>

#include "optimum/knapsackSolution.h"

// One instance's result as the tool prints it.
struct InstanceResult {
    int number;  // from 1, in file order
    std::int64_t capacity;
    std::size_t items;
    KnapsackSolution solution;
    double seconds;
};
