#pragma once

#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"
#include "optimum/knapsackSolution.h"
#include "optimum/solverLimits.h"

// The best selection of `items` whose total weight is at most `capacity`, proven optimal unless
// the limits stopped the search first.
KnapsackSolution solveKnapsack(const std::vector<KnapsackItem>& items, std::int32_t capacity,
                               const SolverLimits& limits);
