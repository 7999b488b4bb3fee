#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "optimum/choiceSearch.h"
#include "optimum/deadline.h"
#include "optimum/reducedProblem.h"

// How far the enumeration below lists count vectors: the last clusters' vectors are listed by
// weight, as many clusters as give at most `tailVectors` of them, so that the walk joins each
// vector of the others to the few of them that nearly fill its room instead of walking them
// all; the clusters before those are walked as layers of states by weight, as long as all the
// layers hold at most `layerStates` (about 200 bytes each), in wider buckets of weights where
// single weights would give more.
struct GroupCountSizes {
    std::uint64_t tailVectors = std::uint64_t{1} << 20;
    std::size_t layerStates = std::size_t{1} << 19;
};

// Choices that fall into a few clusters of nearly equal value and weight (each within a 32nd of
// its lightest) above a set of light ones: a packing is then mostly a count per cluster, and the
// LP bound, which may fill the capacity with a fraction of one, is loose by most of a cluster's
// spread. Every vector of counts that fits is enumerated, heaviest cluster first, each bounded by
// what its room leaves the clusters' spreads and the light choices (Lagrangian bounds at a few
// multipliers) and completed greedily into a packing.
class GroupCounts {
  public:
    // None where the choices do not cluster so.
    static std::optional<GroupCounts> of(const std::vector<OpenChoice>& choices,
                                         GroupCountSizes sizes = {});

    struct Outcome {
        ChoiceSearch search;
        bool ended;  // the enumeration and its exact solutions ran to their end: more time
                     // would not lower the bound
    };

    // `incumbent` with a better packing where one is found, and, where the enumeration ends
    // before the deadline, its bound (the exact solutions after it may be cut short).
    Outcome search(std::int64_t capacity, const ChoiceSearch& incumbent,
                   const Deadline& deadline) const;

    std::size_t clusterCount() const { return clusters.size(); }

  private:
    __extension__ typedef __int128 Wide;

    // The choices of a cluster in one order, with the sums of the first so many of them: their
    // values and weights above the cluster's least, and the Lagrangian key of those.
    struct Ordered {
        std::vector<std::size_t> choices;
        std::vector<std::int64_t> valueAbove, weightAbove;
        std::vector<Wide> key;
    };

    struct Cluster {
        std::int64_t leastValue, leastWeight, mostValue;
        std::vector<Ordered> byMultiplier;  // one per multiplier
    };

    class Enumeration;

    // Per multiplier, 8 times a count vector's value at the clusters' least plus its keys.
    using Keys = std::array<std::int64_t, 21>;

    // The count vectors of the clusters before some j whose weights at their least fall into
    // one bucket of 2^shift units, each bucket with the least and most of those weights and the
    // most keys of any of the vectors, increasing by bucket.
    struct Layer {
        int shift = 0;
        std::vector<std::int64_t> bucket, least, most;
        std::vector<Keys> keys;
        std::int64_t widest = 0;  // the most that a bucket's weights span
    };

    // The layers of the clusters before the tails within a capacity, as far as they are built,
    // kept from one search to the next: they leave out states that could not beat `toBeat`, and
    // hold for any incumbent at least that. `shift` is the narrowest bucket not yet found too
    // fine for the layers to come.
    struct FrontLayers {
        std::int64_t capacity = -1, toBeat = 0;
        int shift = 0;
        std::vector<Layer> layers;  // layers[j]: the clusters before j
    };
    mutable FrontLayers frontLayers;

    // The count vectors of the clusters from `first` on that fit in `capacity`, lightest first,
    // each with its value at the clusters' least, the most it can be worth (`reach`), the
    // largest reach up to it, and its counts (`first` on) side by side.
    struct Tails {
        std::int64_t capacity = -1;
        std::size_t first = 0;
        std::vector<std::int64_t> weight, value, reach, reachBefore;
        std::vector<std::uint32_t> counts;
    };
    const Tails& tailsWithin(std::int64_t capacity) const;
    mutable std::optional<Tails> tails;

    std::int64_t choiceValue(std::size_t k) const { return values[k]; }
    std::int64_t choiceWeight(std::size_t k) const { return weights[k]; }

    // Whether every sum of keys, and one with the room and light choices, stays within 64 bits.
    bool keysFitIn64Bits(std::int64_t capacity) const;

    GroupCountSizes sizes;
    std::size_t choiceCount = 0;
    Wide totalValue = 0, totalWeight = 0;
    std::vector<std::int64_t> values, weights;  // of each choice, in the order given
    std::vector<Cluster> clusters;              // heaviest first
    std::vector<std::size_t> richestFrom;       // the cluster of most value per weight from j on
    std::vector<std::size_t> light;             // in decreasing order of value per weight
    std::vector<std::int64_t> lightWeightBefore, lightValueBefore;
    std::vector<Wide> lightKey;  // per multiplier: the light choices' positive keys summed
};
