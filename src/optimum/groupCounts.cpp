#include "optimum/groupCounts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace {

// Each cluster's values and weights lie within this share of its least; the light choices weigh
// at most this share of the lightest cluster's least.
constexpr std::int64_t clusterWidthShare = 32;
constexpr std::int64_t lightShare = 8;
constexpr std::size_t mostClusters = 32;
constexpr std::size_t gappedSize = 8;
// Each choice is kept in every multiplier's order with its sums, some 600 bytes a choice: beyond
// this many the orders alone would take a good part of the memory limit.
constexpr std::size_t mostClusteredChoices = std::size_t{1} << 16;

// Multipliers a / 8 of the room: the best one for a count vector depends on how tight its room
// is, from none (room to spare) to many times the spreads' ratio (a room barely above the least
// weights). The last order, lightest first, bounds nothing but finds a packing that fits
// wherever one of those counts does.
constexpr std::int64_t multiplierDenominator = 8;
constexpr std::array<std::int64_t, 21> multiplierNumerators = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 20, 24, 32, 64, 256, 4096};
constexpr std::size_t orderCount = multiplierNumerators.size() + 1;
constexpr std::size_t lightestOrder = multiplierNumerators.size();

// The count vectors whose bound beats the best packing kept for an exact solution, and the
// most cells (choice, count and room) of the table that solves one: 16 MB of flags.
constexpr std::size_t mostOpenVectors = 1 << 16;
constexpr std::size_t largestExactTable = std::size_t{1} << 27;
// And the most values by count and room it holds at once: 32 MB.
constexpr std::size_t largestExactLayer = std::size_t{1} << 22;

// Dominance is counted pair by pair, for clusters of at most this many choices.
constexpr std::size_t largestDominanceCount = 4096;

// How often the deadline is looked at, in the walk's steps and count vectors.
constexpr std::uint64_t nodesPerClockCheck = 4096;

// The first pass over the layers takes the vectors within this many halvings of the gap
// between the best and the bound below the bound, each next one two halvings more.
constexpr int firstPassHalving = 12;
constexpr int passHalvings = 2;  // from one pass to the next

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

// A necessary condition for clusters, found in one pass without a sort, so that choices that do
// not cluster cost next to nothing: weights binned 64 to an octave (a bin spans a 128th to a 64th
// of its weight), each cluster narrow enough covers at most 5 bins, and the light choices, at
// most an eighth of the lightest cluster, lie 192 bins or more below it.
bool mayCluster(const std::vector<OpenChoice>& choices) {
    constexpr int binsPerOctave = 64;
    constexpr std::size_t binsPerCluster = 5;
    constexpr std::size_t lightGap = 3 * binsPerOctave - 1;
    std::vector<bool> occupied(64 * binsPerOctave, false);
    for (const OpenChoice& c : choices) {
        const auto w = static_cast<std::uint64_t>(c.weight);
        const int octave = 63 - std::countl_zero(w);
        const std::uint64_t within = octave >= 6 ? w >> (octave - 6) : w << (6 - octave);
        occupied[static_cast<std::size_t>(octave * binsPerOctave) + (within & 63)] = true;
    }
    std::size_t clusterBins = 0;
    std::size_t emptyRun = 0;
    for (std::size_t b = occupied.size(); b-- > 0;) {
        if (!occupied[b]) {
            emptyRun += clusterBins > 0;
            continue;
        }
        if (clusterBins > 0 && emptyRun >= lightGap) return true;  // the light choices from here
        if (++clusterBins > (mostClusters + 1) * binsPerCluster) return false;
        emptyRun = 0;
    }
    return true;
}

}  // namespace

std::optional<GroupCounts> GroupCounts::of(const std::vector<OpenChoice>& choices,
                                           GroupCountSizes sizes) {
    if (choices.size() < 2 || choices.size() > mostClusteredChoices || !mayCluster(choices))
        return std::nullopt;
    std::vector<std::size_t> byWeight(choices.size());
    std::iota(byWeight.begin(), byWeight.end(), std::size_t{0});
    std::sort(byWeight.begin(), byWeight.end(),
              [&](std::size_t a, std::size_t b) { return choices[a].weight < choices[b].weight; });
    const std::optional<std::vector<std::size_t>> cuts = clusterCuts(choices, byWeight);
    if (!cuts) return std::nullopt;

    GroupCounts groups;
    groups.sizes = sizes;
    groups.choiceCount = choices.size();
    for (const OpenChoice& c : choices) {
        groups.values.push_back(c.value);
        groups.weights.push_back(c.weight);
        groups.totalValue += c.value;
        groups.totalWeight += c.weight;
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
        groups.richestFrom[j] =
            j + 1 < groups.clusters.size() && richer(groups.richestFrom[j + 1], j)
                ? groups.richestFrom[j + 1]
                : j;

    groups.light.assign(byWeight.begin(),
                        byWeight.begin() + static_cast<std::ptrdiff_t>((*cuts)[0]));
    std::stable_sort(groups.light.begin(), groups.light.end(), [&](std::size_t a, std::size_t b) {
        return Wide(choices[a].value) * choices[b].weight >
               Wide(choices[b].value) * choices[a].weight;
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

bool GroupCounts::keysFitIn64Bits(std::int64_t capacity) const {
    const Wide most = Wide(multiplierDenominator + multiplierNumerators.back()) *
                      (totalValue + totalWeight + capacity);
    return most < Wide(1) << 62;
}

const GroupCounts::Tails& GroupCounts::tailsWithin(std::int64_t capacity) const {
    if (tails && tails->capacity == capacity) return *tails;
    Tails t;
    t.capacity = capacity;
    t.first = clusters.size();
    std::uint64_t vectors = 1;
    while (t.first > 0 && vectors * (clusters[t.first - 1].byMultiplier[0].choices.size() + 1) <=
                              sizes.tailVectors)
        vectors *= clusters[--t.first].byMultiplier[0].choices.size() + 1;
    const std::size_t size = clusters.size() - t.first;
    struct Entry {
        std::int64_t weight, value, reach;
        std::size_t counts;
    };
    std::vector<Entry> entries;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t> now(size, 0);
    // Every count vector of the tail that fits, its counts kept in `counts`.
    const auto walk = [&](const auto& self, std::size_t j, std::int64_t weight, std::int64_t value,
                          std::int64_t reach) -> void {
        if (j == clusters.size()) {
            entries.push_back({weight, value, reach, counts.size()});
            counts.insert(counts.end(), now.begin(), now.end());
            return;
        }
        const Cluster& c = clusters[j];
        const Ordered& byValue = c.byMultiplier[0];
        for (std::size_t k = 0; k <= byValue.choices.size(); ++k) {
            const auto n = static_cast<std::int64_t>(k);
            if (weight + n * c.leastWeight > capacity) break;
            now[j - t.first] = static_cast<std::uint32_t>(k);
            self(self, j + 1, weight + n * c.leastWeight, value + n * c.leastValue,
                 reach + n * c.leastValue + byValue.valueAbove[k]);
        }
    };
    if (size > 0) walk(walk, t.first, 0, 0, 0);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.weight < b.weight; });
    for (const Entry& e : entries) {
        t.weight.push_back(e.weight);
        t.value.push_back(e.value);
        t.reach.push_back(e.reach);
        t.reachBefore.push_back(t.reachBefore.empty() ? e.reach
                                                      : std::max(t.reachBefore.back(), e.reach));
        t.counts.insert(t.counts.end(), counts.begin() + static_cast<std::ptrdiff_t>(e.counts),
                        counts.begin() + static_cast<std::ptrdiff_t>(e.counts + size));
    }
    tails = std::move(t);
    return *tails;
}

// The depth-first walk over the count vectors, the best packing and the largest bound of the
// vectors that could beat it. Vectors whose bound beats the best are kept (as many as
// `mostOpenVectors`) and, once the walk has ended, solved exactly in decreasing order of bound
// where their room is small enough for a table by room.
class GroupCounts::Enumeration {
  public:
    Enumeration(const GroupCounts& groups, std::int64_t capacity, const ChoiceSearch& incumbent,
                const Deadline& deadline)
        : groups(groups),
          capacity(capacity),
          deadline(deadline),
          best(incumbent.value),
          upperBound(incumbent.upperBound),
          counts(groups.clusters.size(), 0),
          dominance(groups.clusters.size()),
          tails(groups.tailsWithin(capacity)) {}

    // False where the deadline stopped the walk; the vectors it kept are solved after it.
    bool run() {
        if (buildLayers())
            joinLayersByPasses();
        else if (!stopped)
            visit(0, 0, 0, 0);
        if (stopped) return false;
        solveOpenVectors();
        return true;
    }

    // Whether every vector kept was solved or its table would be too large: where the deadline
    // cut that short, more time could still lower the bound.
    bool settled() const { return !cutShort; }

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
    static_assert(std::tuple_size_v<Keys> == lightestOrder);

    static Keys keysOf(const Cluster& c, std::size_t count) {
        Keys keys;
        for (std::size_t order = 0; order < lightestOrder; ++order)
            keys[order] = static_cast<std::int64_t>(
                Wide(multiplierDenominator) * static_cast<std::int64_t>(count) * c.leastValue +
                c.byMultiplier[order].key[count]);
        return keys;
    }

    static Keys sum(Keys a, const Keys& b) {
        for (std::size_t order = 0; order < lightestOrder; ++order) a[order] += b[order];
        return a;
    }

    static void raise(Keys& kept, const Keys& keys) {
        for (std::size_t order = 0; order < lightestOrder; ++order)
            kept[order] = std::max(kept[order], keys[order]);
    }

    // No vector whose keys are at most these, leaving at most this room, is worth more.
    Wide boundOf(const Keys& keys, std::int64_t room) const {
        Wide least = std::numeric_limits<Wide>::max();
        for (std::size_t order = 0; order < lightestOrder; ++order)
            least = std::min(
                least, floorDivided(Wide(keys[order]) + Wide(multiplierNumerators[order]) * room +
                                        groups.lightKey[order],
                                    multiplierDenominator));
        return least;
    }

    // Many count vectors of the heavy clusters weigh alike or nearly so at their least (at
    // eps = 0 every way of writing a weight in halving sizes), and one state per bucket of
    // weights, with the most keys of any of them and room for the lightest, bounds them all:
    // the clusters before the tails become layers of such states, so that the walk looks at a
    // vector only where its state joined to a tail could beat the best. Buckets are single
    // weights where the states are few enough, and wider until they are. False where the keys
    // could pass 64 bits or the deadline passed.
    bool buildLayers() {
        const std::size_t front = tails.first;
        if (front < 2 || front == groups.clusters.size() || !groups.keysFitIn64Bits(capacity))
            return false;
        for (const Cluster& c : groups.clusters) {
            keysByCount.emplace_back();
            for (std::size_t k = 0; k <= c.byMultiplier[0].choices.size(); ++k)
                keysByCount.back().push_back(keysOf(c, k));
        }
        FrontLayers& cache = groups.frontLayers;
        if (cache.capacity != capacity || cache.toBeat > best) cache = {capacity, best, 0, {}};
        std::vector<Layer>& layers = cache.layers;
        if (layers.empty()) layers.push_back(Layer{0, {0}, {0}, {0}, {Keys{}}, 0});
        std::size_t states = 0;
        for (const Layer& layer : layers) states += layer.bucket.size();
        while (layers.size() <= front) {
            std::optional<Layer> next =
                layerAfter(layers.size() - 1, cache.shift,
                           groups.sizes.layerStates - std::min(states, groups.sizes.layerStates));
            if (stopped) return false;
            if (!next) {  // all the layers in wider buckets
                cache.shift += 2;
                if (cache.shift >= 62) return false;
                layers.resize(1);
                states = 1;
                continue;
            }
            states += next->bucket.size();
            cache.toBeat = std::max(cache.toBeat, best);
            layers.push_back(std::move(*next));
        }
        return true;
    }

    // The states of the clusters before j + 1 from those before j, in buckets of 2^shift units;
    // none where they would be more than `most`.
    std::optional<Layer> layerAfter(std::size_t j, int shift, std::size_t most) {
        const Cluster& c = groups.clusters[j];
        const Layer& from = groups.frontLayers.layers[j];
        const std::vector<Keys>& byCount = keysByCount[j];
        Layer to{shift, {}, {}, {}, {}, 0};
        std::unordered_map<std::int64_t, std::size_t> at;
        for (std::size_t s = 0; s < from.bucket.size(); ++s)
            for (std::size_t k = 0; k < byCount.size(); ++k) {
                const std::int64_t step = static_cast<std::int64_t>(k) * c.leastWeight;
                const std::int64_t least = from.least[s] + step;
                if (least > capacity) break;
                const std::int64_t mostWeight = std::min(capacity, from.most[s] + step);
                if (++nodes % nodesPerClockCheck == 0 && deadline.passed()) stopped = true;
                if (stopped) return std::nullopt;
                const Keys keys = sum(from.keys[s], byCount[k]);
                const auto [place, fresh] = at.try_emplace(least >> shift, to.bucket.size());
                if (fresh) {
                    if (to.bucket.size() == most) return std::nullopt;
                    to.bucket.push_back(least >> shift);
                    to.least.push_back(least);
                    to.most.push_back(mostWeight);
                    to.keys.push_back(keys);
                    continue;
                }
                const std::size_t t = place->second;
                to.least[t] = std::min(to.least[t], least);
                to.most[t] = std::max(to.most[t], mostWeight);
                raise(to.keys[t], keys);
            }
        return sortedHopeful(to, j + 1);
    }

    // The layer by bucket, without the states from which no vector could beat the best.
    Layer sortedHopeful(const Layer& layer, std::size_t next) const {
        std::vector<std::size_t> byBucket(layer.bucket.size());
        std::iota(byBucket.begin(), byBucket.end(), std::size_t{0});
        std::sort(byBucket.begin(), byBucket.end(),
                  [&](std::size_t a, std::size_t b) { return layer.bucket[a] < layer.bucket[b]; });
        Layer sorted{layer.shift, {}, {}, {}, {}, 0};
        for (std::size_t s : byBucket) {
            const std::int64_t reach = layer.keys[s][0] / multiplierDenominator;
            if (hopeless(next, capacity - layer.least[s], reach)) continue;
            sorted.bucket.push_back(layer.bucket[s]);
            sorted.least.push_back(layer.least[s]);
            sorted.most.push_back(layer.most[s]);
            sorted.keys.push_back(layer.keys[s]);
            sorted.widest = std::max(sorted.widest, layer.most[s] - layer.least[s]);
        }
        return sorted;
    }

    // Where the best is far below the bound, nearly every vector could beat it and the walk
    // looks at them all: passes that take only the vectors above a target, from near the bound
    // down, solving those they keep, find the best packings among few vectors, until one beats
    // the target; the last pass then walks with that.
    void joinLayersByPasses() {
        const std::int64_t gap = upperBound - best;
        std::int64_t below = 0;  // the last pass's target below the bound
        for (int halving = firstPassHalving; halving > 0 && gap > 0 && !stopped;
             halving -= passHalvings) {
            if ((gap >> halving) == below) continue;  // a target no lower than the last
            below = gap >> halving;
            target = upperBound - below;
            joinLayers();
            solveOpenVectors();
            if (cutShort) stopped = true;
            open.clear();
            bound = std::numeric_limits<std::int64_t>::min();
            if (best >= target) break;
        }
        target = std::numeric_limits<std::int64_t>::min();
        if (!stopped) joinLayers();
    }

    // What a vector must beat to be looked at: the best, or in a pass the target above it.
    std::int64_t toBeat() const { return std::max(best, target); }

    // Each state of the last layer, heaviest first, with the tails that fit in its room.
    void joinLayers() {
        const Layer& last = groups.frontLayers.layers.back();
        for (std::size_t s = last.bucket.size(); s-- > 0 && !stopped;)
            joinTailsToState(last.least[s], last.most[s], last.keys[s]);
    }

    // As joinTails, each pair bounded by the state's keys before the vectors in the state are
    // looked for.
    void joinTailsToState(std::int64_t least, std::int64_t most, const Keys& front) {
        const std::int64_t room = capacity - least;
        auto t = static_cast<std::size_t>(
            std::upper_bound(tails.weight.begin(), tails.weight.end(), room) -
            tails.weight.begin());
        const std::size_t size = groups.clusters.size() - tails.first;
        const std::int64_t reach = front[0] / multiplierDenominator;  // value and most above
        const auto short_ = [&] { return toBeat() - reach - groups.lightValueBefore.back(); };
        while (t-- > 0 && !stopped && tails.reachBefore[t] > short_()) {
            if (tails.reach[t] <= short_()) continue;
            if (++nodes % nodesPerClockCheck == 0 && deadline.passed()) stopped = true;
            const std::uint32_t* tailCounts = &tails.counts[t * size];
            const std::int64_t left = room - tails.weight[t];
            // Most pairs fall at one multiplier, most often the one the last pair fell at.
            const auto fallsAt = [&](std::size_t order) {
                Wide key = Wide(front[order]) + Wide(multiplierNumerators[order]) * left +
                           groups.lightKey[order];
                for (std::size_t j = tails.first; j < groups.clusters.size(); ++j)
                    key += keysByCount[j][tailCounts[j - tails.first]][order];
                return floorDivided(key, multiplierDenominator) <= toBeat();
            };
            if (fallsAt(lastFallenAt)) continue;
            bool fallen = false;
            for (std::size_t order = 0; order < lightestOrder && !fallen; ++order)
                if (fallsAt(order)) {
                    lastFallenAt = order;
                    fallen = true;
                }
            if (fallen) continue;
            Keys tail{};
            for (std::size_t j = tails.first; j < groups.clusters.size(); ++j) {
                counts[j] = tailCounts[j - tails.first];
                tail = sum(tail, keysByCount[j][counts[j]]);
            }
            vectorsWithin(tails.first, least, std::min(most, room - tails.weight[t] + least), tail,
                          tails.value[t], tails.weight[t]);
        }
    }

    // The count vectors of the clusters before j weighing from `least` to `most` at their
    // least, joined to the counts from j on (keys `after`, value and weight `value` and
    // `weight` at the least), each that could still beat the best looked at as the walk's
    // leaves are.
    void vectorsWithin(std::size_t j, std::int64_t least, std::int64_t most, const Keys& after,
                       std::int64_t value, std::int64_t weight) {
        if (j == 0) {
            if (least <= 0 && 0 <= most) leaf(capacity - weight, value);
            return;
        }
        if (++nodes % nodesPerClockCheck == 0 && deadline.passed()) stopped = true;
        const Cluster& c = groups.clusters[j - 1];
        const Layer& before = groups.frontLayers.layers[j - 1];
        for (std::size_t k = 0; k <= c.byMultiplier[0].choices.size() && !stopped; ++k) {
            const std::int64_t step = static_cast<std::int64_t>(k) * c.leastWeight;
            if (most - step < 0) break;
            // The states whose weights meet [least, most] less the step: their hull, and the
            // most keys of any of them.
            const std::int64_t from = least - step;
            const std::int64_t to = most - step;
            auto s = static_cast<std::size_t>(
                std::lower_bound(before.bucket.begin(), before.bucket.end(),
                                 (from - before.widest) >> before.shift) -
                before.bucket.begin());
            std::int64_t hullLeast = std::numeric_limits<std::int64_t>::max();
            std::int64_t hullMost = std::numeric_limits<std::int64_t>::min();
            Keys keys;
            keys.fill(std::numeric_limits<std::int64_t>::min());
            for (; s < before.bucket.size() && before.bucket[s] <= to >> before.shift; ++s) {
                if (before.most[s] < from || before.least[s] > to) continue;
                hullLeast = std::min(hullLeast, std::max(from, before.least[s]));
                hullMost = std::max(hullMost, std::min(to, before.most[s]));
                raise(keys, before.keys[s]);
            }
            if (hullLeast > hullMost) continue;
            const Keys with = sum(after, keysByCount[j - 1][k]);
            const std::int64_t withWeight = weight + step;
            if (boundOf(sum(keys, with), capacity - withWeight - hullLeast) <= toBeat()) continue;
            counts[j - 1] = k;
            vectorsWithin(j - 1, hullLeast, hullMost, with,
                          value + static_cast<std::int64_t>(k) * c.leastValue, withWeight);
        }
    }

    struct OpenVector {
        std::vector<std::size_t> counts;
        std::int64_t room;
        std::int64_t value;  // at the clusters' least
        Wide bound;
    };

    // Clusters before j have their counts, weighing `weight` at their least and worth `value`
    // at their least, `above` more at most.
    void visit(std::size_t j, std::int64_t weight, std::int64_t value, std::int64_t above) {
        if (++nodes % nodesPerClockCheck == 0 && deadline.passed()) stopped = true;
        if (stopped) return;
        const std::int64_t room = capacity - weight;
        if (hopeless(j, room, value + above)) return;
        if (j == groups.clusters.size()) {
            leaf(room, value);
            return;
        }
        if (j == tails.first) {
            joinTails(room, value, above);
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

    // The tails that fit in the room, heaviest first, as long as one could still beat the best
    // with the most its choices can be worth and all the light ones.
    void joinTails(std::int64_t room, std::int64_t value, std::int64_t above) {
        const auto& weights = tails.weight;
        auto t = static_cast<std::size_t>(std::upper_bound(weights.begin(), weights.end(), room) -
                                          weights.begin());
        const std::size_t size = groups.clusters.size() - tails.first;
        const auto short_ = [&] { return best - value - above - groups.lightValueBefore.back(); };
        while (t-- > 0 && !stopped && tails.reachBefore[t] > short_()) {
            if (tails.reach[t] <= short_()) continue;
            std::copy_n(tails.counts.begin() + static_cast<std::ptrdiff_t>(t * size), size,
                        counts.begin() + static_cast<std::ptrdiff_t>(tails.first));
            leaf(room - tails.weight[t], value + tails.value[t]);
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
        if (++nodes % nodesPerClockCheck == 0 && deadline.passed()) stopped = true;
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
        if (value + least <= toBeat()) return;
        if (open.size() == mostOpenVectors) makeRoomInOpen();
        open.push_back({counts, room, value, value + least});
    }

    // The kept vectors that the best found since beats dropped, and where that leaves most of
    // them, the lower half of them by bound too, their bound kept.
    void makeRoomInOpen() {
        std::erase_if(open, [&](const OpenVector& v) { return v.bound <= toBeat(); });
        if (open.size() < mostOpenVectors / 2) return;
        const auto half = open.begin() + static_cast<std::ptrdiff_t>(mostOpenVectors / 2);
        std::nth_element(
            open.begin(), half, open.end(),
            [](const OpenVector& a, const OpenVector& b) { return a.bound > b.bound; });
        for (auto v = half; v != open.end(); ++v) bound = std::max(bound, v->bound);
        open.erase(half, open.end());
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
            if (v.bound <= toBeat()) break;
            if (!cutShort && deadline.passed()) cutShort = true;
            if (cutShort || !solveExactly(v)) bound = std::max(bound, v.bound);
        }
    }

    // A cluster's choices for a count of them: by exchange, some best packing of the count
    // takes a choice wherever it takes one the choice dominates (worth no less above the least
    // and weighing no more, ties by place), so a choice with `count` dominators or more is never
    // taken, and one that dominates all but `count - 1` others or more always is.
    enum class Fixing : unsigned char { open, in, out };

    struct Reduced {
        std::vector<std::size_t> open;  // places in the lightest-first order
        std::vector<std::size_t> forced;
        std::size_t want;  // of the open ones
    };

    // None where the fixings and the dominance leave no packing of the count.
    std::optional<Reduced> reduced(std::size_t j, std::size_t want,
                                   const std::vector<Fixing>& fixed) {
        const Ordered& o = groups.clusters[j].byMultiplier[lightestOrder];
        const std::size_t n = o.choices.size();
        Reduced r{{}, {}, want};
        std::vector<Dominance>& d = dominance[j];
        if (d.empty() && n <= largestDominanceCount) d = dominanceOf(o);
        for (std::size_t i = 0; i < n; ++i) {
            const Fixing f = fixed[o.choices[i]];
            const bool never = !d.empty() && d[i].dominators >= want;
            const bool always = !d.empty() && d[i].dominated + want >= n;
            if ((f == Fixing::in && never) || (f == Fixing::out && always)) return std::nullopt;
            if (f == Fixing::out || never) continue;
            if (f == Fixing::in || always)
                r.forced.push_back(i);
            else
                r.open.push_back(i);
        }
        if (r.forced.size() > want || r.forced.size() + r.open.size() < want) return std::nullopt;
        r.want = want - r.forced.size();
        return r;
    }

    // Reduced costs: at each multiplier, a vector's bound falls by what taking a choice other
    // than the bound does costs (a cluster's choice among its count's best swapped for the best
    // left out, or the other way round; a light choice's key): where that leaves it at most
    // the best, every better packing decides the choice as the bound does. Each multiplier's
    // decisions hold, so they are joined; false where two of them disagree (no packing of the
    // counts beats the best).
    bool fixByReducedCosts(const OpenVector& v, std::vector<Fixing>& fixed) const {
        fixed.assign(groups.choiceCount, Fixing::open);
        const Wide limit = Wide(multiplierDenominator) * (Wide(best) - v.value + 1);
        const auto fix = [&](std::size_t choice, Fixing f) {
            if (fixed[choice] != Fixing::open && fixed[choice] != f) return false;
            fixed[choice] = f;
            return true;
        };
        for (std::size_t order = 0; order < lightestOrder; ++order) {
            Wide total = Wide(multiplierNumerators[order]) * v.room + groups.lightKey[order];
            for (std::size_t j = 0; j < v.counts.size(); ++j)
                total += groups.clusters[j].byMultiplier[order].key[v.counts[j]];
            for (std::size_t j = 0; j < v.counts.size(); ++j) {
                const Ordered& o = groups.clusters[j].byMultiplier[order];
                const std::size_t k = v.counts[j];
                const std::size_t n = o.choices.size();
                const auto key = [&](std::size_t p) { return o.key[p + 1] - o.key[p]; };
                for (std::size_t p = 0; p < k && k < n; ++p)
                    if (total - (key(p) - key(k)) < limit && !fix(o.choices[p], Fixing::in))
                        return false;
                for (std::size_t p = k; p < n && k > 0; ++p)
                    if (total - (key(k - 1) - key(p)) < limit && !fix(o.choices[p], Fixing::out))
                        return false;
            }
            for (std::size_t choice : groups.light) {
                const Wide key =
                    keyOf(order, groups.choiceValue(choice), groups.choiceWeight(choice));
                const Fixing f = key > 0 ? Fixing::in : Fixing::out;
                if (total - (key > 0 ? key : -key) < limit && !fix(choice, f)) return false;
            }
        }
        return true;
    }

    struct Dominance {
        std::size_t dominators = 0, dominated = 0;
    };

    static std::vector<Dominance> dominanceOf(const Ordered& o) {
        const std::size_t n = o.choices.size();
        std::vector<Dominance> d(n);
        const auto above = [&](std::size_t i) {
            return std::pair(o.valueAbove[i + 1] - o.valueAbove[i],
                             o.weightAbove[i + 1] - o.weightAbove[i]);
        };
        for (std::size_t x = 0; x < n; ++x)
            for (std::size_t y = 0; y < n; ++y) {
                const auto [ux, vx] = above(x);
                const auto [uy, vy] = above(y);
                const bool alike = ux == uy && vx == vy;
                if (x == y || ux < uy || vx > vy || (alike && x > y)) continue;
                ++d[x].dominated;
                ++d[y].dominators;
            }
        return d;
    }

    // Dynamic programming by the room taken above the clusters' least: the best value of each
    // room with exactly the vector's count from each cluster, then any light choices, with a
    // flag per choice, count and room to recover the packing. False where the table would be
    // too large.
    bool solveExactly(const OpenVector& v) {
        std::vector<Fixing> fixed;
        if (!fixByReducedCosts(v, fixed)) return true;
        std::vector<Reduced> clusters;
        std::int64_t room = v.room;
        std::int64_t value = v.value;
        std::vector<std::size_t> light, lightForced;
        std::int64_t heaviest = 0;  // what can fill the room
        for (std::size_t k : groups.light) {
            if (fixed[k] == Fixing::out) continue;
            if (fixed[k] == Fixing::in) {
                lightForced.push_back(k);
                value += groups.choiceValue(k);
                room -= groups.choiceWeight(k);
                continue;
            }
            light.push_back(k);
            heaviest += groups.choiceWeight(k);
        }
        for (std::size_t j = 0; j < v.counts.size(); ++j) {
            std::optional<Reduced> r = reduced(j, v.counts[j], fixed);
            if (!r) return true;
            clusters.push_back(std::move(*r));
            const Ordered& o = groups.clusters[j].byMultiplier[lightestOrder];
            std::vector<std::int64_t> open;
            for (std::size_t i : clusters.back().forced) {
                value += o.valueAbove[i + 1] - o.valueAbove[i];
                room -= o.weightAbove[i + 1] - o.weightAbove[i];
            }
            for (std::size_t i : clusters.back().open)
                open.push_back(o.weightAbove[i + 1] - o.weightAbove[i]);
            std::sort(open.begin(), open.end(), std::greater<>());
            heaviest += std::accumulate(
                open.begin(), open.begin() + static_cast<std::ptrdiff_t>(clusters.back().want),
                std::int64_t{0});
        }
        if (room < 0) return true;  // no packing of these counts fits
        room = std::min(room, heaviest);
        if (static_cast<std::uint64_t>(room) >= largestExactLayer) return false;
        const auto slots = static_cast<std::size_t>(room) + 1;
        std::size_t cells = light.size() * slots;
        for (const Reduced& r : clusters) {
            if (r.want == 0) continue;
            if ((r.want + 1) * slots > largestExactLayer) return false;
            cells += r.open.size() * (r.want + 1) * slots;
        }
        if (cells > largestExactTable) return false;

        constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min() / 2;
        constexpr std::size_t lightStep = std::numeric_limits<std::size_t>::max();
        std::vector<std::int64_t> byRoom(slots, none);
        byRoom[0] = 0;
        struct Step {
            std::size_t choice;
            std::int64_t value, weight;
            std::size_t cluster;  // lightStep for a light choice
            std::size_t flags;    // where its flags begin: one per count and room
        };
        std::vector<Step> steps;
        std::vector<bool> tookIt;
        std::vector<std::int64_t> layers;
        for (std::size_t j = 0; j < clusters.size(); ++j) {
            const std::size_t want = clusters[j].want;
            if (want == 0) continue;
            const Ordered& o = groups.clusters[j].byMultiplier[lightestOrder];
            // layers[c * slots + r]: exactly c of the cluster's choices so far, room r in all.
            layers.assign((want + 1) * slots, none);
            std::copy(byRoom.begin(), byRoom.end(), layers.begin());
            for (std::size_t i = 0; i < clusters[j].open.size(); ++i) {
                const std::size_t place = clusters[j].open[i];
                const std::int64_t worth = o.valueAbove[place + 1] - o.valueAbove[place];
                const std::int64_t weight = o.weightAbove[place + 1] - o.weightAbove[place];
                steps.push_back({o.choices[place], worth, weight, j, tookIt.size()});
                tookIt.resize(tookIt.size() + (want + 1) * slots, false);
                const std::size_t flags = steps.back().flags;
                // A count that the choices left could no longer make up to `want` is never used.
                const std::size_t after = clusters[j].open.size() - i - 1;
                const std::size_t fewest = want > after ? want - after : 1;
                for (std::size_t c = std::min(want, i + 1); c >= fewest; --c)
                    for (std::size_t r = slots; r-- > static_cast<std::size_t>(weight);) {
                        const std::int64_t from = layers[(c - 1) * slots + r - weight];
                        if (from == none || from + worth <= layers[c * slots + r]) continue;
                        layers[c * slots + r] = from + worth;
                        tookIt[flags + c * slots + r] = true;
                    }
            }
            std::copy(layers.begin() + static_cast<std::ptrdiff_t>(want * slots), layers.end(),
                      byRoom.begin());
        }
        for (std::size_t k : light) {
            const std::int64_t worth = groups.choiceValue(k);
            const std::int64_t weight = groups.choiceWeight(k);
            steps.push_back({k, worth, weight, lightStep, tookIt.size()});
            tookIt.resize(tookIt.size() + slots, false);
            for (std::size_t r = slots; r-- > static_cast<std::size_t>(weight);) {
                const std::int64_t from = byRoom[r - weight];
                if (from == none || from + worth <= byRoom[r]) continue;
                byRoom[r] = from + worth;
                tookIt[steps.back().flags + r] = true;
            }
        }
        const auto top = std::max_element(byRoom.begin(), byRoom.end());
        if (*top == none || value + *top <= best) return true;
        best = value + *top;
        bestTaken = lightForced;
        for (std::size_t j = 0; j < clusters.size(); ++j)
            for (std::size_t i : clusters[j].forced)
                bestTaken.push_back(groups.clusters[j].byMultiplier[lightestOrder].choices[i]);
        // Back from the last choice, each cluster's count going down as its choices are taken.
        auto r = static_cast<std::size_t>(top - byRoom.begin());
        std::vector<std::size_t> left;
        for (const Reduced& c : clusters) left.push_back(c.want);
        for (std::size_t s = steps.size(); s-- > 0;) {
            const Step& step = steps[s];
            const std::size_t c = step.cluster == lightStep ? 0 : left[step.cluster];
            if (!tookIt[step.flags + c * slots + r]) continue;
            bestTaken.push_back(step.choice);
            r -= static_cast<std::size_t>(step.weight);
            if (step.cluster != lightStep) --left[step.cluster];
        }
        return true;
    }

    const GroupCounts& groups;
    std::int64_t capacity;
    const Deadline& deadline;
    std::uint64_t nodes = 0;  // the walk's and its vectors'
    bool stopped = false;
    bool cutShort = false;
    std::int64_t best;
    std::vector<std::vector<Keys>> keysByCount;  // per cluster and count
    std::size_t lastFallenAt = 0;  // the multiplier at which the last pair's bound fell
    std::int64_t upperBound;       // the incumbent's
    std::int64_t target = std::numeric_limits<std::int64_t>::min();
    Wide bound = std::numeric_limits<std::int64_t>::min();
    std::vector<std::size_t> counts;
    std::vector<std::size_t> bestTaken;  // the choices of the best packing found here
    std::vector<OpenVector> open;
    std::vector<std::vector<Dominance>> dominance;  // per cluster, once an exact solution needs it
    const Tails& tails;
};

GroupCounts::Outcome GroupCounts::search(std::int64_t capacity, const ChoiceSearch& incumbent,
                                         const Deadline& deadline) const {
    Enumeration walk(*this, capacity, incumbent, deadline);
    const bool complete = walk.run();
    ChoiceSearch result = incumbent;
    if (walk.improved()) {
        result.value = walk.bestValue();
        result.taken = walk.taken();
    }
    if (complete)
        result.upperBound =
            std::min(result.upperBound,
                     static_cast<std::int64_t>(std::max<Wide>(result.value, walk.largestBound())));
    result.proven = result.value >= result.upperBound;
    return {result, complete && walk.settled()};
}
