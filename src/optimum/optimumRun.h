#pragma once

#include <istream>
#include <ostream>

#include "optimum/optimumOptions.h"

// Exit statuses of knapsack-optimum.
constexpr int exitAllOptimal = 0;
constexpr int exitBadFile = 2;
constexpr int exitSomeUnproven = 3;
constexpr int exitBadCommandLine = 64;
constexpr int exitOutputLost = 74;

// Solves every instance of `input` in file order, results to `out`, a malformed file reported to
// `err`; returns the exit status.
int solveInstanceFile(std::istream& input, const OptimumOptions& options, std::ostream& out,
                      std::ostream& err);
