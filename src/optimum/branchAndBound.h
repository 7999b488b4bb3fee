#pragma once

#include <cstdint>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/ratioSortedChoices.h"

// Depth-first branch-and-bound over the choices in ratio order, packing before leaving out and
// pruning every node whose LP bound cannot beat the best packing found.
template <class Amount>
class BasicBranchAndBound {
  public:
    static constexpr std::uint64_t unlimitedNodes = UINT64_MAX;

    // Starts from `incumbent` (a feasible packing and a proven bound, at which the search stops
    // as soon as a packing reaches it); past the deadline or the node limit the result
    // is unproven and its bound is the largest over the branches still open.
    static BasicChoiceSearch<Amount> solve(const BasicRatioSortedChoices<Amount>& choices,
                                           Amount capacity,
                                           const BasicChoiceSearch<Amount>& incumbent,
                                           const Deadline& deadline,
                                           std::uint64_t nodeLimit = unlimitedNodes);
};
using BranchAndBound = BasicBranchAndBound<std::int64_t>;
extern template class BasicBranchAndBound<std::int64_t>;
extern template class BasicBranchAndBound<Total>;
