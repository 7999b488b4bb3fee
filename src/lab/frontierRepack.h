#pragma once

#include <cstdint>
#include <vector>

#include "lab/labInstance.h"
#include "lab/rankedGenes.h"

// Re-packs the frontier of a packing that fits: the `width` packed items of least value per unit
// of weight and the `width` unpacked ones of most are replaced by the best subset of them that
// fits the room they and the slack leave, found exactly by meeting in the middle; then the others
// that fit are packed greedily. Greedy packings miss optima by such few-for-few moves about the
// break item, which one exchange at a time cannot make. One round per call: from a packing far
// from the greedy one every further round costs another pass over the items, and the generations
// repeat the move anyway.
class FrontierRepack {
  public:
    static constexpr unsigned widest = 12;

    // A width of 0 leaves every packing as it is.
    FrontierRepack(const LabInstance& instance, unsigned width);
    // Whether the selection changed; the totals follow it.
    bool operator()(Selection& selection, KnapsackTotals& totals);
    // The same with the selection's ranked genes, kept in step.
    bool operator()(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);

  private:
    struct Subset {
        std::int64_t weight;
        std::int64_t value;
        std::uint32_t members;
    };

    bool repackOnce(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);
    void collectFrontier(const RankedGenes& ranked);
    // Whether a subset worth as much as one before it in the scan's order stays.
    enum class Ties { drop, keep };
    // The subsets of the side's items no heavier than `room` that the scan lightest first can
    // pick: in the order by weight, then by member mask, those worth more than every one before
    // them (or as much, keeping ties). Made item by item, merging and thinning as it goes: an
    // extension of a beaten subset is beaten by the same extension of the subset that beat it.
    void recordsByWeight(const std::vector<PlacedItem>& side, std::int64_t room, Ties ties,
                         std::vector<Subset>& out);

    const LabInstance& instance;
    unsigned width;
    // Ranks and items of the frontier's two sides.
    std::vector<PlacedItem> packedSide;
    std::vector<PlacedItem> unpackedSide;
    RankedGenes genes;
    std::vector<Subset> packedSubsets;
    std::vector<Subset> unpackedSubsets;
    std::vector<Subset> shifted;
    std::vector<Subset> merged;
};
