#pragma once

#include <cstdint>
#include <vector>

#include "optimum/deadline.h"
#include "optimum/reducedProblem.h"

// Upper bounds from how many choices a packing can hold: at most the count of the lightest that
// fit together, and, to beat a given value, at least the count of the most valuable whose sum
// passes it. Each count joins the capacity in a surrogate constraint (weights and capacity
// shifted by a multiplier times one and times the count) whose LP bound is taken at the best
// multiplier a bisection finds. Where values follow weights closely the LP bound alone is
// loose by a good part of a value, and these are not.
class CardinalityBound {
  public:
    // No packing of `choices` within `capacity` is worth more than the larger of `incumbent`
    // and the result; past the deadline the multipliers tried so far give it.
    static std::int64_t compute(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                                std::int64_t incumbent, const Deadline& deadline);
};
