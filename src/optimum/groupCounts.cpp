#include "optimum/groupCounts.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <utility>

namespace {

// Each cluster's values and weights lie within this share of its least; the light choices weigh
// at most this share of the lightest cluster's least.
constexpr std::int64_t clusterWidthShare = 32;
constexpr std::int64_t lightShare = 8;
constexpr std::size_t mostClusters = 32;

// Multipliers a / 8 of the room: the best one for a count vector depends on how tight its room
// is, from none (room to spare) to many times the spreads' ratio (a room barely above the least
// weights). The last order, lightest first, bounds nothing but finds a packing that fits
// wherever one of those counts does.
constexpr std::int64_t multiplierDenominator = 8;
constexpr std::array<std::int64_t, 13> multiplierNumerators = {0,  2,  4,  6,  8,   10,  12,
                                                               16, 24, 32, 64, 256, 4096};
constexpr std::size_t orderCount = multiplierNumerators.size() + 1;
constexpr std::size_t lightestOrder = multiplierNumerators.size();

// How often the deadline is looked at, in count vectors.
constexpr std::uint64_t leavesPerClockCheck = 4096;

__extension__ typedef __int128 Wide;

Wide keyOf(std::size_t order, std::int64_t valueAbove, std::int64_t weightAbove) {
    if (order == lightestOrder) return -Wide(weightAbove);
    return Wide(multiplierDenominator) * valueAbove -
           Wide(multiplierNumerators[order]) * weightAbove;
}

Wide floorDivided(Wide x, std::int64_t d) { return x >= 0 ? x / d : -((-x + d - 1) / d); }

struct Span {
    std::int64_t leastValue, mostValue, leastWeight, mostWeight;
};

Span spanOf(const std::vector<OpenChoice>& c, const std::vector<std::size_t>& byWeight,
            std::size_t first, std::size_t end) {
    Span s{std::numeric_limits<std::int64_t>::max(), 0, std::numeric_limits<std::int64_t>::max(),
           0};
    for (std::size_t i = first; i < end; ++i) {
        const OpenChoice& x = c[byWeight[i]];
        s.leastValue = std::min(s.leastValue, x.value);
        s.mostValue = std::max(s.mostValue, x.value);
        s.leastWeight = std::min(s.leastWeight, x.weight);
        s.mostWeight = std::max(s.mostWeight, x.weight);
    }
    return s;
}

bool narrowEnough(const Span& s) {
    return (s.mostWeight - s.leastWeight) * clusterWidthShare <= s.leastWeight &&
           (s.mostValue - s.leastValue) * clusterWidthShare <= s.leastValue;
}

// The cuts in weight order, the light choices before the first, that leave every cluster narrow
// and the light choices far lighter: tried at the largest gaps between weights, as few as
// show it.
std::optional<std::vector<std::size_t>> clusterCuts(const std::vector<OpenChoice>& choices,
                                                    const std::vector<std::size_t>& byWeight) {
    std::vector<std::pair<std::int64_t, std::size_t>> gaps;
    for (std::size_t i = 1; i < byWeight.size(); ++i)
        gaps.push_back({choices[byWeight[i]].weight - choices[byWeight[i - 1]].weight, i});
    const std::size_t tried = std::min(gaps.size(), mostClusters);
    std::partial_sort(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(tried), gaps.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t cutCount = 1; cutCount <= tried; ++cutCount) {
        if (gaps[cutCount - 1].first == 0) break;
        std::vector<std::size_t> cuts;
        for (std::size_t i = 0; i < cutCount; ++i) cuts.push_back(gaps[i].second);
        std::sort(cuts.begin(), cuts.end());
        bool fits = true;
        for (std::size_t c = 0; c < cuts.size() && fits; ++c) {
            const std::size_t end = c + 1 < cuts.size() ? cuts[c + 1] : byWeight.size();
            fits = narrowEnough(spanOf(choices, byWeight, cuts[c], end));
        }
        const std::int64_t heaviestLight = choices[byWeight[cuts[0] - 1]].weight;
        if (fits && heaviestLight * lightShare <= choices[byWeight[cuts[0]]].weight) return cuts;
    }
    return std::nullopt;
}

}  // namespace

std::optional<GroupCounts> GroupCounts::of(const std::vector<OpenChoice>& choices) {
    if (choices.size() < 2) return std::nullopt;
    std::vector<std::size_t> byWeight(choices.size());
    std::iota(byWeight.begin(), byWeight.end(), std::size_t{0});
    std::sort(byWeight.begin(), byWeight.end(),
              [&](std::size_t a, std::size_t b) { return choices[a].weight < choices[b].weight; });
    const std::optional<std::vector<std::size_t>> cuts = clusterCuts(choices, byWeight);
    if (!cuts) return std::nullopt;

    GroupCounts groups;
    groups.choiceCount = choices.size();
    for (std::size_t c = cuts->size(); c-- > 0;) {
        const std::size_t first = (*cuts)[c];
        const std::size_t end = c + 1 < cuts->size() ? (*cuts)[c + 1] : byWeight.size();
        const Span span = spanOf(choices, byWeight, first, end);
        Cluster cluster{span.leastValue, span.leastWeight, span.mostValue, {}};
        for (std::size_t order = 0; order < orderCount; ++order) {
            Ordered o;
            o.choices.assign(byWeight.begin() + static_cast<std::ptrdiff_t>(first),
                             byWeight.begin() + static_cast<std::ptrdiff_t>(end));
            const auto key = [&](std::size_t k) {
                return keyOf(order, choices[k].value - span.leastValue,
                             choices[k].weight - span.leastWeight);
            };
            std::stable_sort(o.choices.begin(), o.choices.end(),
                             [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
            o.valueAbove = {0};
            o.weightAbove = {0};
            o.key = {0};
            for (std::size_t k : o.choices) {
                o.valueAbove.push_back(o.valueAbove.back() + choices[k].value - span.leastValue);
                o.weightAbove.push_back(o.weightAbove.back() + choices[k].weight -
                                        span.leastWeight);
                o.key.push_back(o.key.back() + key(k));
            }
            cluster.byMultiplier.push_back(std::move(o));
        }
        groups.clusters.push_back(std::move(cluster));
    }
    // Richer per weight compared exactly: a's most value over its least weight against b's.
    const auto richer = [&](std::size_t a, std::size_t b) {
        return Wide(groups.clusters[a].mostValue) * groups.clusters[b].leastWeight >
               Wide(groups.clusters[b].mostValue) * groups.clusters[a].leastWeight;
    };
    groups.richestFrom.resize(groups.clusters.size() + 1, 0);
    for (std::size_t j = groups.clusters.size(); j-- > 0;)
        groups.richestFrom[j] = j + 1 < groups.clusters.size() && richer(groups.richestFrom[j + 1], j)
                                    ? groups.richestFrom[j + 1]
                                    : j;

    groups.light.assign(byWeight.begin(), byWeight.begin() + static_cast<std::ptrdiff_t>((*cuts)[0]));
    std::stable_sort(groups.light.begin(), groups.light.end(), [&](std::size_t a, std::size_t b) {
        return Wide(choices[a].value) * choices[b].weight > Wide(choices[b].value) * choices[a].weight;
    });
    groups.lightWeightBefore = {0};
    groups.lightValueBefore = {0};
    for (std::size_t k : groups.light) {
        groups.lightWeightBefore.push_back(groups.lightWeightBefore.back() + choices[k].weight);
        groups.lightValueBefore.push_back(groups.lightValueBefore.back() + choices[k].value);
    }
    for (std::size_t order = 0; order < lightestOrder; ++order) {
        Wide sum = 0;
        for (std::size_t k : groups.light)
            sum += std::max<Wide>(0, keyOf(order, choices[k].value, choices[k].weight));
        groups.lightKey.push_back(sum);
    }
    return groups;
}

// The depth-first walk over the count vectors, the best packing and the largest bound of the
// vectors that could beat it.
class GroupCounts::Enumeration {
  public:
    Enumeration(const GroupCounts& groups, std::int64_t capacity, std::int64_t incumbent,
                const Deadline& deadline)
        : groups(groups),
          capacity(capacity),
          deadline(deadline),
          best(incumbent),
          counts(groups.clusters.size(), 0),
          bestCounts(counts) {}

    // False where the deadline stopped it.
    bool run() {
        visit(0, 0, 0, 0);
        return !stopped;
    }

    bool improved() const { return bestOrder.has_value(); }
    std::int64_t bestValue() const { return best; }
    // No packing is worth more than the larger of this and the best, where the walk ended.
    std::int64_t largestBound() const { return bound; }

    std::vector<bool> bestTaken() const {
        std::vector<bool> taken(groups.choiceCount, false);
        for (std::size_t j = 0; j < groups.clusters.size(); ++j) {
            const Ordered& o = groups.clusters[j].byMultiplier[*bestOrder];
            for (std::size_t i = 0; i < bestCounts[j]; ++i) taken[o.choices[i]] = true;
        }
        for (std::size_t i = 0; i < bestLight; ++i) taken[groups.light[i]] = true;
        return taken;
    }

  private:
    // Clusters before j have their counts, weighing `weight` at their least and worth `value`
    // at their least, `above` more at most.
    void visit(std::size_t j, std::int64_t weight, std::int64_t value, std::int64_t above) {
        if (stopped) return;
        const std::int64_t room = capacity - weight;
        if (hopeless(j, room, value + above)) return;
        if (j == groups.clusters.size()) {
            leaf(room, value);
            return;
        }
        const Cluster& c = groups.clusters[j];
        const Ordered& byValue = c.byMultiplier[0];
        const std::size_t most = std::min<std::size_t>(byValue.choices.size(),
                                                       static_cast<std::size_t>(room / c.leastWeight));
        for (std::size_t k = most + 1; k-- > 0 && !stopped;) {
            counts[j] = k;
            const auto n = static_cast<std::int64_t>(k);
            visit(j + 1, weight + n * c.leastWeight, value + n * c.leastValue,
                  above + byValue.valueAbove[k]);
        }
    }

    // Whether no vector going on from here beats the best: the clusters from j on give at most
    // their richest ratio of most value to least weight per unit of room, the light choices
    // all their value.
    bool hopeless(std::size_t j, std::int64_t room, std::int64_t valueSoFar) const {
        Wide reach = Wide(valueSoFar) + groups.lightValueBefore.back();
        if (j < groups.clusters.size()) {
            const Cluster& r = groups.clusters[groups.richestFrom[j]];
            reach += Wide(room) * r.mostValue / r.leastWeight;
        }
        return reach <= best;
    }

    // Every packing of these counts weighs each cluster's least times its count plus what its
    // choices weigh above that, and the light ones, within the capacity: with R the room the
    // counts leave and m >= 0 a multiplier, what they are worth above the clusters' least is
    // m R + (its value above less m times its weight above) <= m R + the counts' best keys +
    // the light choices' positive keys, each key in units of 1/8.
    void leaf(std::int64_t room, std::int64_t value) {
        if (++leaves % leavesPerClockCheck == 0 && deadline.passed()) stopped = true;
        if (stopped) return;
        Wide least = std::numeric_limits<std::int64_t>::max();
        for (std::size_t order = 0; order < orderCount; ++order) {
            std::int64_t weightAbove = 0;
            std::int64_t valueAbove = 0;
            Wide key = order < lightestOrder
                           ? Wide(multiplierNumerators[order]) * room + groups.lightKey[order]
                           : 0;
            for (std::size_t j = 0; j < counts.size(); ++j) {
                const Ordered& o = groups.clusters[j].byMultiplier[order];
                weightAbove += o.weightAbove[counts[j]];
                valueAbove += o.valueAbove[counts[j]];
                key += o.key[counts[j]];
            }
            if (order < lightestOrder)
                least = std::min(least, floorDivided(key, multiplierDenominator));
            if (weightAbove <= room) complete(order, value + valueAbove, room - weightAbove);
        }
        bound = std::max<Wide>(bound, value + least);
    }

    // The packing of the counts in `order` with the light choices that fit, richest first.
    void complete(std::size_t order, std::int64_t value, std::int64_t room) {
        const auto& before = groups.lightWeightBefore;
        const auto fitting = static_cast<std::size_t>(
            std::upper_bound(before.begin(), before.end(), room) - before.begin() - 1);
        const std::int64_t total = value + groups.lightValueBefore[fitting];
        if (total <= best) return;
        best = total;
        bestOrder = order;
        bestCounts = counts;
        bestLight = fitting;
    }

    const GroupCounts& groups;
    std::int64_t capacity;
    const Deadline& deadline;
    std::uint64_t leaves = 0;
    bool stopped = false;
    std::int64_t best;
    Wide bound = std::numeric_limits<std::int64_t>::min();
    std::vector<std::size_t> counts;
    std::vector<std::size_t> bestCounts;
    std::optional<std::size_t> bestOrder;
    std::size_t bestLight = 0;
};

GroupCounts::Outcome GroupCounts::search(std::int64_t capacity, const ChoiceSearch& incumbent,
                                         const Deadline& deadline) const {
    Enumeration walk(*this, capacity, incumbent.value, deadline);
    const bool complete = walk.run();
    ChoiceSearch result = incumbent;
    if (walk.improved()) {
        result.value = walk.bestValue();
        result.taken = walk.bestTaken();
    }
    if (complete)
        result.upperBound = std::min(
            result.upperBound,
            static_cast<std::int64_t>(std::max<Wide>(result.value, walk.largestBound())));
    result.proven = result.value >= result.upperBound;
    return {result, complete};
}
