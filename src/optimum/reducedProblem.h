#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"
#include "optimum/knapsackSolution.h"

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
    ReducedProblem(const std::vector<WideItem>& items, std::int64_t instanceCapacity);
    ReducedProblem(const std::vector<KnapsackItem>& items, std::int32_t instanceCapacity);

    // False when even the lightest selection weighs more than the capacity.
    bool feasible() const { return capacity >= 0; }

    const std::vector<OpenChoice>& choices() const { return choices_; }
    // At most the choices' total weight: room beyond it changes nothing.
    Total remainingCapacity() const { return capacity; }
    Total settledValue() const { return settledValue_; }

    // Whether the searches in 64-bit sums hold the choices: values and weights up to 2^40, their
    // totals up to 2^60 (states then keep room for a choice either way), and a total times two
    // values or weights within 2^125, the largest product the bounds form in 128 bits.
    bool narrow() const;

    // The instance's selection for the choices taken (taken[k] for choices()[k]).
    std::vector<bool> selectionFor(const std::vector<bool>& taken) const;

  private:
    std::vector<bool> settled;
    std::vector<OpenChoice> choices_;
    Total capacity;
    Total settledValue_ = 0;
};

std::vector<WideItem> widened(const std::vector<KnapsackItem>& items);
