#include "optimum/cardinalityBound.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>

namespace {

__extension__ typedef __int128 Wide;

constexpr int bisectionSteps = 40;

// The LP optimum of the choices with every weight shifted by `shift` and the room by `shift`
// times `count`, and how many choices (with the fraction) that optimum packs. Choices whose
// shifted weight is not positive are packed whole; the rest are split at the break choice of
// their ratio order, found by partitions in linear expected time rather than a sort.
struct Relaxed {
    bool feasible;
    Wide value;
    double packed;
};

// A choice with its weight shifted, kept side by side for the partitions.
struct Shifted {
    std::uint64_t value;
    std::uint64_t weight;
};

Relaxed surrogateLp(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                    std::int64_t count, std::int64_t shift, std::vector<Shifted>& open) {
    Wide room = Wide(capacity) + Wide(shift) * count;
    Wide value = 0;
    double packed = 0;
    open.clear();
    for (const OpenChoice& c : choices) {
        if (c.weight + shift > 0) {
            open.push_back({static_cast<std::uint64_t>(c.value),
                            static_cast<std::uint64_t>(c.weight + shift)});
            continue;
        }
        value += c.value;
        room -= c.weight + shift;
        packed += 1;
    }
    if (room < 0) return {false, 0, 0};
    // Values are at most 2^31 and shifted weights at most three times that: the cross products
    // stay below 2^64, and the partitions compare them far faster in 64 bits than wide.
    const auto richer = [](const Shifted& a, const Shifted& b) {
        return a.value * b.weight > b.value * a.weight;
    };
    auto low = open.begin();
    auto high = open.end();
    while (low != high) {
        const auto pivot = low + (high - low) / 2;
        std::nth_element(low, pivot, high, richer);
        Wide before = 0;
        for (auto k = low; k != pivot; ++k) before += k->weight;
        if (before > room) {
            high = pivot;
            continue;
        }
        for (auto k = low; k != pivot; ++k) value += k->value;
        room -= before;
        packed += static_cast<double>(pivot - low);
        if (Wide(pivot->weight) > room) {
            value += room * pivot->value / pivot->weight;
            packed += static_cast<double>(room) / static_cast<double>(pivot->weight);
            return {true, value, packed};
        }
        value += pivot->value;
        room -= pivot->weight;
        packed += 1;
        low = pivot + 1;
    }
    return {true, value, packed};
}

// The least LP bound over the shifts a bisection visits between `low` and `high`, moving toward
// the shift at which the LP packs `count` choices; `fewerWithHigherShift` tells which way that is.
// Every shift gives a valid bound, so the search needs no convexity to be right, only to be good.
Wide bestSurrogate(const std::vector<OpenChoice>& choices, std::int64_t capacity,
                   std::int64_t count, std::int64_t low, std::int64_t high, Wide bestSoFar,
                   std::int64_t incumbent, const Deadline& deadline) {
    std::vector<Shifted> open;
    for (int step = 0; step < bisectionSteps && low <= high && !deadline.passed(); ++step) {
        const std::int64_t shift = low + (high - low) / 2;
        const Relaxed lp = surrogateLp(choices, capacity, count, shift, open);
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
