/*
 * Sorts items by the signs of value and weight into those packed at once, those left out and those
 * still to choose, then turns an answer for the choices back into a selection of items.
 */
#include "optimum/reducedProblem.h"

ReducedProblem::ReducedProblem(const std::vector<KnapsackItem>& items,
                               std::int32_t instanceCapacity)
    : settled(items.size(), false), capacity(instanceCapacity) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::int64_t value = items[i].value;
        const std::int64_t weight = items[i].weight;
        if (weight <= 0 && value >= 0 && (weight < 0 || value > 0)) {
            settled[i] = true;
        } else if (weight < 0 && value < 0) {
            // Packed for now: value -3 and weight -5 add 5 to the capacity, and the choice (3, 5)
            // buys the 3 back by unpacking.
            settled[i] = true;
            choices_.push_back({-value, -weight, i});
        } else if (weight > 0 && value > 0) {
            choices_.push_back({value, weight, i});
        }
        if (settled[i]) {
            settledValue_ += value;
            capacity -= weight;
        }
    }
    // Waits for the final capacity, which each settled item can only raise.
    std::erase_if(choices_, [&](const OpenChoice& c) { return c.weight > capacity; });
}

std::vector<bool> ReducedProblem::selectionFor(const std::vector<bool>& taken) const {
    std::vector<bool> selection = settled;
    // Taking a choice flips its item, so a settled one is unpacked.
    for (std::size_t k = 0; k < choices_.size(); ++k)
        if (taken[k]) selection[choices_[k].item] = !settled[choices_[k].item];
    return selection;
}
