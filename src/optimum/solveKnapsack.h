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
// past it).
KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits);
KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits, const Deadline& deadline);
