#pragma once

#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"
#include "optimum/deadline.h"
#include "optimum/knapsackSolution.h"
#include "optimum/solverLimits.h"

// The best selection of `items` whose total weight is at most `capacity`, proven optimal unless
// the limits stopped the search first. The time limit runs from the call on, or up to `deadline`
// where one is given (the sorting and the greedy packing that every answer needs are made even
// past it). Numbers up to 2^62 in magnitude; where the open choices pass the 32-bit range the
// branch-and-bound alone searches them, in 128-bit sums.
KnapsackSolution solveKnapsack(const std::vector<WideItem>& items, std::int64_t capacity,
                               const SolverLimits& limits, const Deadline& deadline);
KnapsackSolution solveKnapsack(const std::vector<WideItem>& items, std::int64_t capacity,
                               const SolverLimits& limits);
KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits);
