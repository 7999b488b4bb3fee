#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"

// A choice left open after the sure decisions: packing it adds `value` and uses `weight`, both
// positive. For an item of negative value and weight the choice is to unpack it.
struct OpenChoice {
    std::int64_t value;
    std::int64_t weight;
    std::size_t item;
};

// An instance brought to positive values and weights: items that can only help are packed,
// items that can only hurt or can never fit are left as they are, and what remains is a plain
// 0/1 knapsack over `choices` with `capacity`.
class ReducedProblem {
  public:
    ReducedProblem(const std::vector<KnapsackItem>& items, std::int32_t instanceCapacity);

    // False when even the lightest selection weighs more than the capacity.
    bool feasible() const { return capacity >= 0; }

    const std::vector<OpenChoice>& choices() const { return choices_; }
    std::int64_t remainingCapacity() const { return capacity; }
    std::int64_t settledValue() const { return settledValue_; }

    // The instance's selection for the choices taken (taken[k] for choices()[k]).
    std::vector<bool> selectionFor(const std::vector<bool>& taken) const;

  private:
    std::vector<bool> settled;
    std::vector<OpenChoice> choices_;
    std::int64_t capacity;
    std::int64_t settledValue_ = 0;
};
