#include "optimum/groupCounts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
constexpr std::size_t gappedSize = 8;

// Multipliers a / 8 of the room: the best one for a count vector depends on how tight its room
// is, from none (room to spare) to many times the spreads' ratio (a room barely above the least
// weights). The last order, lightest first, bounds nothing but finds a packing that fits
// wherever one of those counts does.
constexpr std::int64_t multiplierDenominator = 8;
constexpr std::array<std::int64_t, 13> multiplierNumerators = {0,  2,  4,  6,  8,   10,  12,
                                                               16, 24, 32, 64, 256, 4096};
constexpr std::size_t orderCount = multiplierNumerators.size() + 1;
constexpr std::size_t lightestOrder = multiplierNumerators.size();

// The count vectors whose bound beats the best packing kept for an exact solution, and the
// most cells (choice, count and room) of the table that solves one: a few MB of flags.
constexpr std::size_t mostOpenVectors = 1 << 16;
constexpr std::size_t largestExactTable = std::size_t{1} << 26;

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

// The cuts in weight order, each the first choice of a cluster, the light choices (if any)
// before the first: the fewest cuts at the largest gaps between weights that leave every
// cluster narrow, with no gap inside one of `gappedSize` or more above half its width (clusters
// close in weight but apart taken as one would loosen every bound by the gap; a few choices
// drawn alike may well leave such a gap), and the light choices far lighter.
std::optional<std::vector<std::size_t>> clusterCuts(const std::vector<OpenChoice>& choices,
                                                    const std::vector<std::size_t>& byWeight) {
    std::vector<std::pair<std::int64_t, std::size_t>> gaps;
    for (std::size_t i = 1; i < byWeight.size(); ++i)
        gaps.push_back({choices[byWeight[i]].weight - choices[byWeight[i - 1]].weight, i});
    const std::size_t tried = std::min(gaps.size(), mostClusters);
    std::partial_sort(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(tried), gaps.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto weightOf = [&](std::size_t i) { return choices[byWeight[i]].weight; };
    const auto clustersFit = [&](const std::vector<std::size_t>& cuts) {
        for (std::size_t c = 0; c < cuts.size(); ++c) {
            const std::size_t end = c + 1 < cuts.size() ? cuts[c + 1] : byWeight.size();
            const Span span = spanOf(choices, byWeight, cuts[c], end);
            if (!narrowEnough(span)) return false;
            for (std::size_t i = cuts[c] + 1; i < end && end - cuts[c] >= gappedSize; ++i)
                if (2 * (weightOf(i) - weightOf(i - 1)) > span.mostWeight - span.leastWeight)
                    return false;
        }
        return cuts[0] == 0 || weightOf(cuts[0] - 1) * lightShare <= weightOf(cuts[0]);
    };
    for (std::size_t cutCount = 1; cutCount <= tried && gaps[cutCount - 1].first > 0; ++cutCount) {
        std::vector<std::size_t> cuts = {0};
        for (std::size_t i = 0; i < cutCount; ++i) cuts.push_back(gaps[i].second);
        std::sort(cuts.begin(), cuts.end());
        if (clustersFit(cuts)) return cuts;
        cuts.erase(cuts.begin());  // the first choices light instead
        if (clustersFit(cuts)) return cuts;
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
    for (const OpenChoice& c : choices) {
        groups.values.push_back(c.value);
        groups.weights.push_back(c.weight);
    }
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

    groups.light.assign(byWeight.begin(),
                        byWeight.begin() + static_cast<std::ptrdiff_t>((*cuts)[0]));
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
// vectors that could beat it. Vectors whose bound beats the best are kept (as many as
// `mostOpenVectors`) and, once the walk has ended, solved exactly in decreasing order of bound
// where their room is small enough for a table by room.
class GroupCounts::Enumeration {
  public:
    Enumeration(const GroupCounts& groups, std::int64_t capacity, std::int64_t incumbent,
                const Deadline& deadline)
        : groups(groups),
          capacity(capacity),
          deadline(deadline),
          best(incumbent),
          counts(groups.clusters.size(), 0) {}

    // False where the deadline stopped the walk; the vectors it kept are solved after it.
    bool run() {
        visit(0, 0, 0, 0);
        if (stopped) return false;
        solveOpenVectors();
        return true;
    }

    bool improved() const { return !bestTaken.empty(); }
    std::int64_t bestValue() const { return best; }
    // No packing is worth more than the larger of this and the best, where the walk ended.
    std::int64_t largestBound() const { return static_cast<std::int64_t>(bound); }

    std::vector<bool> taken() const {
        std::vector<bool> flags(groups.choiceCount, false);
        for (std::size_t k : bestTaken) flags[k] = true;
        return flags;
    }

  private:
    struct OpenVector {
        std::vector<std::size_t> counts;
        std::int64_t room;
        std::int64_t value;  // at the clusters' least
        Wide bound;
    };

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
        const std::size_t most = std::min<std::size_t>(
            byValue.choices.size(), static_cast<std::size_t>(room / c.leastWeight));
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
        if (value + least <= best) return;
        if (open.size() < mostOpenVectors)
            open.push_back({counts, room, value, value + least});
        else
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
        bestTaken.clear();
        for (std::size_t j = 0; j < counts.size(); ++j) {
            const Ordered& o = groups.clusters[j].byMultiplier[order];
            bestTaken.insert(bestTaken.end(), o.choices.begin(),
                             o.choices.begin() + static_cast<std::ptrdiff_t>(counts[j]));
        }
        bestTaken.insert(bestTaken.end(), groups.light.begin(),
                         groups.light.begin() + static_cast<std::ptrdiff_t>(fitting));
    }

    // Highest bound first, each vector that could still beat the best solved exactly where it
    // can be; the bound of every other one stays.
    void solveOpenVectors() {
        std::sort(open.begin(), open.end(),
                  [](const OpenVector& a, const OpenVector& b) { return a.bound > b.bound; });
        for (const OpenVector& v : open) {
            if (v.bound <= best) break;
            if (deadline.passed() || !solveExactly(v)) bound = std::max(bound, v.bound);
        }
    }

    // The room the choices above their least could take at most: less where it is more.
    std::int64_t roomUsable(const OpenVector& v) const {
        std::int64_t heaviest = groups.lightWeightBefore.back();
        for (std::size_t j = 0; j < v.counts.size(); ++j) {
            const Ordered& lightestFirst = groups.clusters[j].byMultiplier[lightestOrder];
            const std::size_t n = lightestFirst.choices.size();
            heaviest += lightestFirst.weightAbove[n] - lightestFirst.weightAbove[n - v.counts[j]];
        }
        return std::min(v.room, heaviest);
    }

    // Dynamic programming by the room taken above the clusters' least: the best value of each
    // room with exactly the vector's count from each cluster, then any light choices, with a
    // flag per choice, count and room to recover the packing. False where the table would be
    // too large.
    bool solveExactly(const OpenVector& v) {
        const std::int64_t room = roomUsable(v);
        if (static_cast<std::uint64_t>(room) >= largestExactTable) return false;
        const auto slots = static_cast<std::size_t>(room) + 1;
        std::size_t cells = groups.light.size() * slots;
        for (std::size_t j = 0; j < v.counts.size(); ++j)
            if (v.counts[j] > 0)
                cells += groups.clusters[j].byMultiplier[0].choices.size() * (v.counts[j] + 1) *
                         slots;
        if (cells > largestExactTable) return false;
        constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min() / 2;
        std::vector<std::int64_t> byRoom(slots, none);
        byRoom[0] = 0;
        struct Step {
            std::size_t choice;
            std::int64_t value, weight;
            std::size_t count;   // of its cluster before it (0 for a light choice)
            std::size_t stride;  // counts tabled for its cluster
            std::size_t flags;   // where its flags begin
        };
        std::vector<Step> steps;
        std::vector<bool> tookIt;
        std::vector<std::int64_t> layers;
        for (std::size_t j = 0; j < v.counts.size(); ++j) {
            const std::size_t want = v.counts[j];
            if (want == 0) continue;
            const Ordered& o = groups.clusters[j].byMultiplier[lightestOrder];
            // layers[c * slots + r]: exactly c of the cluster's choices so far, room r in all.
            layers.assign((want + 1) * slots, none);
            std::copy(byRoom.begin(), byRoom.end(), layers.begin());
            for (std::size_t i = 0; i < o.choices.size(); ++i) {
                const std::int64_t value = o.valueAbove[i + 1] - o.valueAbove[i];
                const std::int64_t weight = o.weightAbove[i + 1] - o.weightAbove[i];
                steps.push_back({o.choices[i], value, weight, 0, want + 1, tookIt.size()});
                tookIt.resize(tookIt.size() + (want + 1) * slots, false);
                const std::size_t flags = steps.back().flags;
                for (std::size_t c = std::min(want, i + 1); c >= 1; --c)
                    for (std::size_t r = slots; r-- > static_cast<std::size_t>(weight);) {
                        const std::int64_t from = layers[(c - 1) * slots + r - weight];
                        if (from == none || from + value <= layers[c * slots + r]) continue;
                        layers[c * slots + r] = from + value;
                        tookIt[flags + c * slots + r] = true;
                    }
            }
            std::copy(layers.begin() + static_cast<std::ptrdiff_t>(want * slots), layers.end(),
                      byRoom.begin());
        }
        for (std::size_t k : groups.light) {
            const std::int64_t value = groups.choiceValue(k);
            const std::int64_t weight = groups.choiceWeight(k);
            steps.push_back({k, value, weight, 0, 1, tookIt.size()});
            tookIt.resize(tookIt.size() + slots, false);
            for (std::size_t r = slots; r-- > static_cast<std::size_t>(weight);) {
                const std::int64_t from = byRoom[r - weight];
                if (from == none || from + value <= byRoom[r]) continue;
                byRoom[r] = from + value;
                tookIt[steps.back().flags + r] = true;
            }
        }
        const auto top = std::max_element(byRoom.begin(), byRoom.end());
        if (v.value + *top <= best) return true;
        best = v.value + *top;
        bestTaken.clear();
        // Back from the last choice: each cluster's count goes down as its choices are taken.
        auto r = static_cast<std::size_t>(top - byRoom.begin());
        std::vector<std::size_t> left = v.counts;
        std::size_t cluster = v.counts.size();
        std::size_t inCluster = 0;
        for (std::size_t s = steps.size(); s-- > 0;) {
            const Step& step = steps[s];
            std::size_t c = 0;
            if (step.stride > 1) {
                // The steps of a cluster come together: find which, from the last one back.
                while (inCluster == 0) {
                    --cluster;
                    inCluster = v.counts[cluster] == 0 ? 0 : groups.clusters[cluster]
                                                                 .byMultiplier[lightestOrder]
                                                                 .choices.size();
                }
                --inCluster;
                c = left[cluster];
            }
            if (!tookIt[step.flags + c * slots + r]) continue;
            bestTaken.push_back(step.choice);
            r -= static_cast<std::size_t>(step.weight);
            if (step.stride > 1) --left[cluster];
        }
        return true;
    }

    const GroupCounts& groups;
    std::int64_t capacity;
    const Deadline& deadline;
    std::uint64_t leaves = 0;
    bool stopped = false;
    std::int64_t best;
    Wide bound = std::numeric_limits<std::int64_t>::min();
    std::vector<std::size_t> counts;
    std::vector<std::size_t> bestTaken;  // the choices of the best packing found here
    std::vector<OpenVector> open;
};

GroupCounts::Outcome GroupCounts::search(std::int64_t capacity, const ChoiceSearch& incumbent,
                                         const Deadline& deadline) const {
    Enumeration walk(*this, capacity, incumbent.value, deadline);
    const bool complete = walk.run();
    if (std::getenv("GC_DEBUG")) fprintf(stderr, "groups %zu ended %d best %lld bound %lld\n", clusters.size(), complete, (long long)walk.bestValue(), (long long)walk.largestBound());
    ChoiceSearch result = incumbent;
    if (walk.improved()) {
        result.value = walk.bestValue();
        result.taken = walk.taken();
    }
    if (complete)
        result.upperBound = std::min(
            result.upperBound,
            static_cast<std::int64_t>(std::max<Wide>(result.value, walk.largestBound())));
    result.proven = result.value >= result.upperBound;
    return {result, complete};
}
