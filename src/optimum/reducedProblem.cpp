/*
 * Turns items of either sign into a knapsack of positive values and weights, and a packing of that
 * back into a selection. The constructor sorts items by sign into packed, open or left out,
 * folding the packed ones into `settledValue_` and `capacity`. `selectionFor` later reads the open
 * choices as changes to `settled`.
 */
#include "optimum/reducedProblem.h"

#include <algorithm>
#include <limits>

ReducedProblem::ReducedProblem(const std::vector<WideItem>& items, std::int64_t instanceCapacity)
    : settled(items.size(), false), capacity(instanceCapacity) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::int64_t value = items[i].value;
        const std::int64_t weight = items[i].weight;
        if (weight <= 0 && value >= 0 && (weight < 0 || value > 0)) {
            settled[i] = true;
        } else if (weight < 0 && value < 0) {
            settled[i] = true;
            // An item of value -4 and weight -3 is packed first, adding 3 to the capacity; taking
            // choice {4, 3} undoes exactly that.
            choices_.push_back({-value, -weight, i});
        } else if (weight > 0 && value > 0) {
            choices_.push_back({value, weight, i});
        }
        if (settled[i]) {
            settledValue_ += value;
            capacity -= weight;
        }
    }
    // Must wait for the loop to end, because later items of negative weight still raise the
    // capacity.
    std::erase_if(choices_, [&](const OpenChoice& c) { return c.weight > capacity; });
    Total allWeight = 0;
    for (const OpenChoice& c : choices_) allWeight += c.weight;
    // A negative capacity stays negative here, so `feasible` still reports it.
    capacity = std::min(capacity, allWeight);
}

ReducedProblem::ReducedProblem(const std::vector<KnapsackItem>& items,
                               std::int32_t instanceCapacity)
    : ReducedProblem(widened(items), instanceCapacity) {}

namespace {

int bitLength(Total x) {
    int bits = 0;
    for (; x > 0; x >>= 1) ++bits;
    return bits;
}

}  // namespace

bool ReducedProblem::narrow() const {
    std::int64_t largest = 0;
    Total values = 0;
    Total weights = 0;
    for (const OpenChoice& c : choices_) {
        largest = std::max({largest, c.value, c.weight});
        values += c.value;
        weights += c.weight;
    }
    const Total total = std::max(values, weights);
    // A number of b bits is below 2^b, so bit lengths bound the product without forming it: a
    // total of 2^50 with a largest of 2^36 gives 51 + 74 = 125 and passes.
    return largest <= std::int64_t{1} << 40 && total <= Total(1) << 60 &&
           bitLength(total) + 2 * bitLength(largest) <= 125;
}

std::vector<bool> ReducedProblem::selectionFor(const std::vector<bool>& taken) const {
    std::vector<bool> selection = settled;
    for (std::size_t k = 0; k < choices_.size(); ++k)
        if (taken[k]) selection[choices_[k].item] = !settled[choices_[k].item];
    return selection;
}

std::vector<WideItem> widened(const std::vector<KnapsackItem>& items) {
    std::vector<WideItem> wide;
    wide.reserve(items.size());
    for (const KnapsackItem& i : items) wide.push_back({i.value, i.weight});
    return wide;
}
