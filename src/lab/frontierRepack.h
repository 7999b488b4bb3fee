#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lab/labInstance.h"
#include "lab/rankedGenes.h"

// Re-packs the frontier of a packing that fits: the `width` packed items of least value per unit
// of weight and the `width` unpacked ones of most are replaced by the best subset of them that
// fits the room they and the slack leave, found exactly: by a depth-first branch and bound, or
// where that meets too many subsets near its bound (values about weights plus a constant, where
// the room is to be filled to the unit) by meeting in the middle; then the others that fit are
// packed greedily. The re-packs of the frontiers met last are remembered: a population that
// gathers about a few packings repairs and decodes many children to the same frontier. Greedy
// packings miss optima by such few-for-few moves about the break item, which one exchange at a
// time cannot make. One round per call: from a packing far from the greedy one every further
// round costs another pass over the items, and the generations repeat the move anyway.
class FrontierRepack {
  public:
    static constexpr unsigned widest = 12;

    // A width of 0 leaves every packing as it is. It remembers the re-packs of up to `remembering`
    // frontiers.
    FrontierRepack(const LabInstance& instance, unsigned width, std::size_t remembering = 256);
    // Whether the selection changed; the totals follow it.
    bool operator()(Selection& selection, KnapsackTotals& totals);
    // The same with the selection's ranked genes, kept in step.
    bool operator()(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);

  private:
    // An item of the frontier that may be part of the best subset, with its bit among the kept
    // members (packed side) or the added ones (unpacked side).
    struct WindowItem {
        std::int64_t weight;
        std::int64_t value;
        std::uint32_t keptBit;
        std::uint32_t addedBit;
    };
    // A subset of the frontier's items. Of those of equal value the re-pack takes the one whose
    // kept members weigh least, then have the lowest mask, then whose added members weigh most,
    // then have the highest mask: the subsets by weight then mask, the kept ones from the
    // lightest and the added ones from the heaviest, as a scan of the two sides meets them.
    struct Choice {
        std::int64_t value = 0;
        std::int64_t keptWeight = 0;
        std::uint32_t kept = 0;
        std::int64_t addedWeight = 0;
        std::uint32_t added = 0;
    };

    // Where the items from a place on, taken whole in the ratio order, stop fitting a room, and
    // the value they and the fraction of the first that does not fit add, rounded down: the
    // bound of the search. Taking the first item keeps both; leaving it moves the stop on.
    struct Reach {
        std::size_t stop;
        std::int64_t value;
    };

    // A frontier by the ranks of its sides and its room, and what the re-pack made of it.
    struct Remembered {
        std::array<std::uint32_t, 2 * widest> ranks;
        std::int64_t room = -1;
        std::uint8_t packedCount = 0;
        std::uint8_t unpackedCount = 0;
        bool better = false;
        std::uint32_t kept = 0;
        std::uint32_t added = 0;
    };
    struct Subset {
        std::int64_t weight;
        std::int64_t value;
        std::uint32_t members;
    };
    enum class Found { packing, better, unknown };

    bool repackOnce(Selection& selection, KnapsackTotals& totals, RankedGenes& ranked);
    // The slot the frontier just collected is remembered in, and whether the slot holds it.
    Remembered& slotOf(std::int64_t room);
    bool holds(const Remembered& slot, std::int64_t room) const;
    void collectFrontier(const RankedGenes& ranked);
    // Both leave the kept and added members of the best subset in `best` when it beats the
    // packing; the search gives up after `searchNodes` steps.
    Found searchWindow(std::int64_t room, std::int64_t frontierValue);
    Found meetInTheMiddle(std::int64_t room, std::int64_t frontierValue);
    // The frontier's items that can be part of the best subset, by value per unit of weight.
    void makeWindow(std::int64_t room);
    Reach reach(std::size_t next, std::int64_t room, std::size_t from) const;
    // From the subset `at` holds, which the search changes and restores on its way back: copies of
    // it per step cost more than the step.
    void search(std::size_t next, std::int64_t room, Reach bound);
    // Whether a subset with `decided` up to `next` can beat the best, adding at most `more`.
    bool canBeatBest(const Choice& decided, std::size_t next, std::int64_t more) const;
    bool beatsBest(const Choice& c) const;
    // Whether a subset worth as much as one before it in the scan's order stays.
    enum class Ties { drop, keep };
    // The subsets of the side's items no heavier than `room` that the scan lightest first can
    // pick: in the order by weight, then by member mask, those worth more than every one before
    // them (or as much, keeping ties). Made item by item, merging and thinning as it goes: an
    // extension of a beaten subset is beaten by the same extension of the subset that beat it.
    void recordsByWeight(const std::vector<PlacedItem>& side, std::int64_t room, Ties ties,
                         std::vector<Subset>& out);

    // About the cost of meeting in the middle on eight items a side.
    static constexpr unsigned searchNodes = 128;

    const LabInstance& instance;
    unsigned width;
    // Ranks and items of the frontier's two sides.
    std::vector<PlacedItem> packedSide;
    std::vector<PlacedItem> unpackedSide;
    RankedGenes genes;
    static constexpr std::size_t windowLength = 2 * widest;
    std::array<WindowItem, windowLength> window;
    std::size_t windowSize = 0;
    // Before each place of the window: the weight and value of the items before it; from it on,
    // the weight and the bits of its unpacked items.
    std::array<std::int64_t, windowLength + 1> weightBefore;
    std::array<std::int64_t, windowLength + 1> valueBefore;
    std::array<std::int64_t, windowLength + 1> addableWeightFrom;
    std::array<std::uint32_t, windowLength + 1> addableFrom;
    Choice at;
    Choice best;
    // The best is the packing itself: only a higher value replaces it.
    bool bestIsPacking = true;
    unsigned nodesLeft = 0;
    // By a hash of their ranks and room.
    std::vector<Remembered> remembered;
    // Where values are about weights plus a constant most frontiers of the instance are too hard
    // for the search: after it gave up that many times in a row, the next 2^n - 1 frontiers not
    // remembered go straight to meeting in the middle.
    unsigned hardInARow = 0;
    unsigned middleOnly = 0;
    std::vector<Subset> packedSubsets;
    std::vector<Subset> unpackedSubsets;
    std::vector<Subset> shifted;
    std::vector<Subset> merged;
};
