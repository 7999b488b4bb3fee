#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/reducedProblem.h"

// Dynamic programming over the capacity: the best value for every capacity up to the limit,
// item by item, keeping one bit per item and capacity to recover the packing.
class CapacityTable {
  public:
    // What the table for these choices and this capacity needs, in bytes.
    static double bytesNeeded(std::size_t choices, std::int64_t capacity);

    // Empty when the deadline passed first.
    static std::optional<ChoiceSearch> solve(const std::vector<OpenChoice>& choices,
                                             std::int64_t capacity, const Deadline& deadline);
};
