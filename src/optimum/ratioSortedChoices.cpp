/*
 * Sorts the choices by ratio once and answers bounds from prefix sums. The constructor fills the
 * sums, one entry longer than the choices, where entry k totals the first k. The bounds search
 * them by weight, which works because positive weights make them strictly increasing. Results are
 * worked out in ratio order and mapped back through given.
 */
#include "optimum/ratioSortedChoices.h"

#include <algorithm>
#include <limits>
#include <numeric>

RatioSortedChoices::RatioSortedChoices(const std::vector<OpenChoice>& choices)
    : given(choices.size()) {
    std::iota(given.begin(), given.end(), std::size_t{0});
    // Values and weights stay below 2^32, so the cross products cannot overflow.
    const auto richer = [&](std::size_t a, std::size_t b) {
        return choices[a].value * choices[b].weight > choices[b].value * choices[a].weight;
    };
    // Choices given in ratio order (all of one ratio, as in subset sums) need no sort.
    if (!std::is_sorted(given.begin(), given.end(), richer))
        std::stable_sort(given.begin(), given.end(), richer);
    sorted.reserve(choices.size());
    weightBefore.assign(1, 0);
    valueBefore.assign(1, 0);
    // gcd(0, x) is x, so the first value sets the divisor. With no choices it stays 0, and the
    // maximum below raises it to 1.
    std::int64_t divisor = 0;
    for (std::size_t k : given) {
        divisor = std::gcd(divisor, choices[k].value);
        sorted.push_back(choices[k]);
        weightBefore.push_back(weightBefore.back() + choices[k].weight);
        valueBefore.push_back(valueBefore.back() + choices[k].value);
    }
    valueStep_ = std::max<std::int64_t>(1, divisor);
}

std::int64_t RatioSortedChoices::bound(std::size_t first, std::int64_t room) const {
    // The room must not be negative: the entry at first then always fits, and stepping back one
    // from the first sum too large stays in range. An exact fit counts as fitting. With (value,
    // weight) pairs (10, 4) and (10, 5) and room 6, the sums are 0, 4, 9 and critical is 1. The 2
    // left add 2 * 10 / 5 = 4, and 14 rounds down to 10, as the values' common divisor is 10.
    const auto fitting = std::upper_bound(weightBefore.begin() + first, weightBefore.end(),
                                          weightBefore[first] + room);
    const std::size_t critical = static_cast<std::size_t>(fitting - weightBefore.begin()) - 1;
    std::int64_t value = valueBefore[critical] - valueBefore[first];
    if (critical < sorted.size()) {
        const std::int64_t left = room - (weightBefore[critical] - weightBefore[first]);
        value += left * sorted[critical].value / sorted[critical].weight;
    }
    return roundedDown(value);
}

std::size_t RatioSortedChoices::breakChoice(std::int64_t capacity) const {
    const auto fitting = std::upper_bound(weightBefore.begin(), weightBefore.end(), capacity);
    return static_cast<std::size_t>(fitting - weightBefore.begin()) - 1;
}

std::int64_t RatioSortedChoices::otherDecisionBound(std::size_t k, std::int64_t capacity,
                                                    std::size_t breakAt) const {
    const OpenChoice& c = sorted[k];
    // From breakAt on, the choices up to and including k weigh more than the capacity, so the
    // bound for the room without k's weight fills up before reaching k and does not count it
    // twice.
    if (k < breakAt) return bound(0, capacity + c.weight) - c.value;
    // A choice too heavy to be packed gets the lowest number, which no value to beat falls below.
    if (c.weight > capacity) return std::numeric_limits<std::int64_t>::min();
    return c.value + bound(0, capacity - c.weight);
}

ChoiceSearch RatioSortedChoices::greedy(std::int64_t capacity) const {
    std::vector<bool> takenSorted(sorted.size(), false);
    std::int64_t room = capacity;
    std::int64_t value = 0;
    // Goes on past a choice that does not fit, as a lighter one later may.
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        if (sorted[k].weight > room) continue;
        takenSorted[k] = true;
        room -= sorted[k].weight;
        value += sorted[k].value;
    }
    const std::int64_t upperBound = bound(0, capacity);
    // A packing that reaches the bound is optimal, so no search is needed.
    return {value == upperBound, value, upperBound, inGivenOrder(takenSorted)};
}

std::vector<bool> RatioSortedChoices::inGivenOrder(const std::vector<bool>& takenSorted) const {
    std::vector<bool> taken(sorted.size(), false);
    for (std::size_t k = 0; k < sorted.size(); ++k) taken[given[k]] = takenSorted[k];
    return taken;
}
