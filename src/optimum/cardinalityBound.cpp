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
    std::sort(weights.begin(), weights.end());
    std::sort(values.begin(), values.end(), std::greater<>());
    const std::int64_t heaviest = weights.empty() ? 0 : weights.back();
    const std::int64_t richest = values.empty() ? 0 : values.front();

    std::int64_t most = 0;
    for (std::int64_t room = capacity; most < static_cast<std::int64_t>(weights.size()) &&
                                       weights[static_cast<std::size_t>(most)] <= room;)
        room -= weights[static_cast<std::size_t>(most++)];
    std::int64_t fewest = 0;
    for (std::int64_t sum = 0; sum <= incumbent; ++fewest) {
        if (fewest == static_cast<std::int64_t>(values.size())) return incumbent;
        sum += values[static_cast<std::size_t>(fewest)];
    }
    if (fewest > most) return incumbent;

    // Shifts from 0 up for the largest count and from 0 down for the smallest: past the largest
    // value or weight nothing changes in the order the LP packs.
    Wide bound = std::numeric_limits<std::int64_t>::max();
    bound =
        bestSurrogate(choices, capacity, most, 0, richest + heaviest, bound, incumbent, deadline);
    const Wide fewer = bestSurrogate(choices, capacity, fewest, -heaviest, 0,
                                     std::numeric_limits<std::int64_t>::max(), incumbent, deadline);
    bound = std::min(bound, std::max(fewer, Wide(incumbent)));
    return static_cast<std::int64_t>(std::max(bound, Wide(incumbent)));
}
