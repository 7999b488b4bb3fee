#pragma once

#include <cstdint>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"

// Dynamic programming over the choices around the break choice of the ratio order, widening that
// core one choice at a time on either side: states are the undominated (weight, value) pairs of
// the decisions made so far, and a state goes as soon as its LP bound over the choices not yet
// decided cannot beat the best packing found. Where values follow weights the branch-and-bound
// and the capacity table both give up long before this does.
class CoreStates {
  public:
    // Starts from `incumbent` (a feasible packing and a proven bound, at which the search stops
    // as soon as a packing reaches it); past the deadline or the memory limit the
    // result is unproven and its bound is the largest over the states still open.
    static ChoiceSearch solve(const RatioSortedChoices& choices, std::int64_t capacity,
                              const ChoiceSearch& incumbent, const Deadline& deadline,
                              std::uint64_t memoryBytes);
};
