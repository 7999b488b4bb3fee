#pragma once

#include <cstdint>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"

// Depth-first branch-and-bound over the choices in ratio order, packing before leaving out and
// pruning every node whose LP bound cannot beat the best packing found.
class BranchAndBound {
  public:
    static constexpr std::uint64_t unlimitedNodes = UINT64_MAX;

    // Starts from `incumbent` (a feasible packing and a proven bound, at which the search stops
    // as soon as a packing reaches it); past the deadline or the node limit the result
    // is unproven and its bound is the largest over the branches still open.
    static ChoiceSearch solve(const RatioSortedChoices& choices, std::int64_t capacity,
                              const ChoiceSearch& incumbent, const Deadline& deadline,
                              std::uint64_t nodeLimit = unlimitedNodes);
};
