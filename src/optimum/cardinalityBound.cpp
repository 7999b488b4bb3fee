#include "optimum/cardinalityBound.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>

#include "optimum/shiftedRelaxation.h"

namespace {

using Wide = ShiftedRelaxation::Wide;

constexpr int bisectionSteps = 40;

// The least LP bound over the shifts a bisection visits between `low` and `high`, moving toward
// the shift at which the LP packs `count` choices; `fewerWithHigherShift` tells which way that is.
// Every shift gives a valid bound, so the search needs no convexity to be right, only to be good.
Wide bestSurrogate(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                   std::int64_t count, std::int64_t low, std::int64_t high, Wide bestSoFar,
                   std::int64_t incumbent, const Deadline& deadline) {
    ShiftedRelaxation relaxation;
    for (int step = 0; step < bisectionSteps && low <= high && !deadline.passed(); ++step) {
        const std::int64_t shift = low + (high - low) / 2;
        const ShiftedRelaxation::Optimum lp = relaxation.solve(choices, capacity, count, shift);
        if (!lp.feasible) return std::numeric_limits<std::int64_t>::min();
        bestSoFar = std::min(bestSoFar, lp.value);
        if (bestSoFar <= incumbent) break;  // nothing lower would prove more
        // A larger shift makes every choice dearer in room by the same amount: fewer are packed.
        if (lp.packed > static_cast<double>(count))
            low = shift + 1;
        else
            high = shift - 1;
    }
    return bestSoFar;
}

// How many of the positive `numbers`, taken in the order `first`, sum to at most `limit` (not
// negative): found by partitions in linear expected time rather than a sort. The numbers are
// left reordered.
template <class First>
std::int64_t countWithin(std::vector<std::int64_t>& numbers, std::int64_t limit,
                         const First& first) {
    std::int64_t count = 0;
    auto low = numbers.begin();
    auto high = numbers.end();
    while (low != high) {
        const std::int64_t pivot = *(low + (high - low) / 2);
        const auto equalBegin =
            std::partition(low, high, [&](std::int64_t x) { return first(x, pivot); });
        const auto equalEnd =
            std::partition(equalBegin, high, [&](std::int64_t x) { return x == pivot; });
        Wide before = 0;
        for (auto k = low; k != equalBegin; ++k) before += *k;
        if (before > limit) {
            high = equalBegin;
            continue;
        }
        limit -= static_cast<std::int64_t>(before);
        count += equalBegin - low;
        const std::int64_t equal = equalEnd - equalBegin;
        if (limit < Wide(pivot) * equal) return count + limit / pivot;
        limit -= pivot * equal;
        count += equal;
        low = equalEnd;
    }
    return count;
}

}  // namespace

std::int64_t CardinalityBound::compute(const std::vector<OpenChoice>& choices,
                                       std::int64_t capacity, std::int64_t incumbent,
                                       const Deadline& deadline) {
    std::vector<std::int64_t> weights;
    std::vector<std::int64_t> values;
    for (const OpenChoice& c : choices) {
        weights.push_back(c.weight);
        values.push_back(c.value);
    }
    const std::int64_t heaviest =
        weights.empty() ? 0 : *std::max_element(weights.begin(), weights.end());
    const std::int64_t richest =
        values.empty() ? 0 : *std::max_element(values.begin(), values.end());

    const std::int64_t most = countWithin(weights, capacity, std::less<>());
    // To beat the incumbent a packing needs one more than the most valuable summing to it.
    std::int64_t fewest = 0;
    if (incumbent >= 0) {
        fewest = countWithin(values, incumbent, std::greater<>()) + 1;
        if (fewest > static_cast<std::int64_t>(values.size())) return incumbent;
    }
    if (fewest > most) return incumbent;

    // Shifts from 0 up for the largest count and from 0 down for the smallest: past the largest
    // value or weight nothing changes in the order the LP packs. A count the plain LP already
    // keeps to gains nothing from its shifts, whose best is then the plain LP at shift 0.
    const double packedUnshifted = ShiftedRelaxation().solve(choices, capacity, 0, 0).packed;
    Wide bound = std::numeric_limits<std::int64_t>::max();
    if (packedUnshifted > static_cast<double>(most))
        bound = bestSurrogate(choices, capacity, most, 0, richest + heaviest, bound, incumbent,
                              deadline);
    if (packedUnshifted < static_cast<double>(fewest)) {
        const Wide fewer =
            bestSurrogate(choices, capacity, fewest, -heaviest, 0,
                          std::numeric_limits<std::int64_t>::max(), incumbent, deadline);
        bound = std::min(bound, std::max(fewer, Wide(incumbent)));
    }
    return static_cast<std::int64_t>(std::max(bound, Wide(incumbent)));
}
