/*
 * Ranks the open choices by value per unit of weight and answers relaxation bounds from prefix
 * sums over that ranking. The constructor settles the order in `given`, then derives the sorted
 * copies, both prefix arrays, the value step and `smallValues`; the other methods only read them.
 * `bound` carries the central calculation, which `otherDecisionBound` calls with a changed
 * capacity and `greedy` uses to judge its own packing. Positions stay in ratio order until
 * `inGivenOrder` maps them back.
 */
#include "optimum/ratioSortedChoices.h"

#include <algorithm>
#include <limits>
#include <numeric>

template <class Amount>
template <class Product>
void BasicRatioSortedChoices<Amount>::sortByRatio(const std::vector<OpenChoice>& choices) {
    // Cross multiplying avoids division and keeps the order exact, given positive weights: value 5
    // at weight 3 goes before 6 at 4, as 5 * 4 = 20 beats 6 * 3 = 18. Equal ratios compare false
    // both ways, so they keep their given order.
    const auto richer = [&](std::size_t a, std::size_t b) {
        return Product(choices[a].value) * choices[b].weight >
               Product(choices[b].value) * choices[a].weight;
    };
    // Choices given in ratio order (all of one ratio, as in subset sums) need no sort.
    if (!std::is_sorted(given.begin(), given.end(), richer))
        std::stable_sort(given.begin(), given.end(), richer);
}

template <class Amount>
BasicRatioSortedChoices<Amount>::BasicRatioSortedChoices(const std::vector<OpenChoice>& choices)
    : given(choices.size()) {
    std::iota(given.begin(), given.end(), std::size_t{0});
    const bool small = std::all_of(choices.begin(), choices.end(), [](const OpenChoice& c) {
        return std::max(c.value, c.weight) < std::int64_t{1} << 31;
    });
    // Below 2^31 the cross products fit in 64 bits, which sort faster than 128.
    if (small)
        sortByRatio<std::int64_t>(choices);
    else
        sortByRatio<Total>(choices);
    sorted.reserve(choices.size());
    // Entry k sums the first k choices, so the arrays hold one entry more than `sorted`. Positive
    // weights make `weightBefore` strictly increasing, which the binary searches need.
    weightBefore.assign(1, 0);
    valueBefore.assign(1, 0);
    std::int64_t divisor = 0;
    std::int64_t richest = 0;
    for (std::size_t k : given) {
        divisor = std::gcd(divisor, choices[k].value);
        richest = std::max(richest, choices[k].value);
        sorted.push_back(choices[k]);
        weightBefore.push_back(weightBefore.back() + choices[k].weight);
        valueBefore.push_back(valueBefore.back() + choices[k].value);
    }
    // The gcd starts at 0, which takes over the first value unchanged; with no choices it stays 0,
    // and the floor of 1 keeps `roundedDown` from dividing by zero.
    valueStep_ = std::max<std::int64_t>(1, divisor);
    smallValues = richest < std::int64_t{1} << 31;
}

template <class Amount>
Amount BasicRatioSortedChoices<Amount>::bound(std::size_t first, Amount room) const {
    // `room` must not be negative, or the critical index lands before `first`. With weights 3, 4,
    // 5, values 9, 8, 5 and room 8, the prefixes 0, 3, 7, 12 give critical 2: value 17, plus 1 * 5
    // / 5 for the unit left, makes 18.
    const auto fitting = std::upper_bound(weightBefore.begin() + first, weightBefore.end(),
                                          weightBefore[first] + room);
    const std::size_t critical = static_cast<std::size_t>(fitting - weightBefore.begin()) - 1;
    Amount value = valueBefore[critical] - valueBefore[first];
    if (critical < sorted.size()) {
        // Less than the critical choice's weight: with values below 2^31 its product with one
        // fits in 64 bits, and always in 128.
        const Amount left = room - (weightBefore[critical] - weightBefore[first]);
        const OpenChoice& c = sorted[critical];
        value += smallValues ? Amount(std::int64_t(left) * c.value / c.weight)
                             : Amount(Total(left) * c.value / c.weight);
    }
    return roundedDown(value);
}

template <class Amount>
std::size_t BasicRatioSortedChoices<Amount>::breakChoice(Amount capacity) const {
    const auto fitting = std::upper_bound(weightBefore.begin(), weightBefore.end(), capacity);
    return static_cast<std::size_t>(fitting - weightBefore.begin()) - 1;
}

template <class Amount>
Amount BasicRatioSortedChoices<Amount>::otherDecisionBound(std::size_t k, Amount capacity,
                                                           std::size_t breakAt) const {
    const OpenChoice& c = sorted[k];
    if (k < breakAt) return bound(0, capacity + c.weight) - c.value;
    // Such a choice is in no packing, and the room passed on below would be negative.
    if (c.weight > capacity) return std::numeric_limits<Amount>::min();
    // Choice k did not fit at the break, so with its weight reserved the search stops before k and
    // its value is not counted twice.
    return c.value + bound(0, capacity - c.weight);
}

template <class Amount>
BasicChoiceSearch<Amount> BasicRatioSortedChoices<Amount>::greedy(Amount capacity) const {
    std::vector<bool> takenSorted(sorted.size(), false);
    Amount room = capacity;
    Amount value = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        // Skips rather than stops, since a lighter choice further on may still fit.
        if (sorted[k].weight > room) continue;
        takenSorted[k] = true;
        room -= sorted[k].weight;
        value += sorted[k].value;
    }
    const Amount upperBound = bound(0, capacity);
    // A packing that reaches the upper bound is proven optimal, which the first field records.
    return {value == upperBound, value, upperBound, inGivenOrder(takenSorted)};
}

template <class Amount>
std::vector<bool> BasicRatioSortedChoices<Amount>::inGivenOrder(
    const std::vector<bool>& takenSorted) const {
    std::vector<bool> taken(sorted.size(), false);
    for (std::size_t k = 0; k < sorted.size(); ++k) taken[given[k]] = takenSorted[k];
    return taken;
}

template class BasicRatioSortedChoices<std::int64_t>;
template class BasicRatioSortedChoices<Total>;
