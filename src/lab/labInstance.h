#pragma once

#include <cstdint>
#include <vector>

#include "app/knapsackProblem.h"
#include "core/eoBit.h"

using Selection = eoBit<double>;

// An item with its place in the instance, for passes in another order that read it in sequence.
struct PlacedItem {
    std::uint32_t place;
    KnapsackItem item;
};

// The loaded instance as the constraint handlers need it, the orders of the items by value per
// unit of weight and by weight computed once, with the tables that let repair and decoding skip
// the items that cannot matter instead of reading every item at every evaluation.
class LabInstance {
  public:
    // Ranks are grouped in blocks this long for the bounds that let a walk skip a block whole.
    static constexpr std::uint32_t blockLength = 16;

    // A copy of the instance the entry point has loaded: its selections are summed by the
    // program's own totals, which read the loaded instance.
    static LabInstance loaded();

    const std::vector<KnapsackItem>& items() const { return itemList; }
    std::int64_t capacity() const { return room; }
    // Best value per unit of weight first; an item that adds room or costs none comes first.
    const std::vector<std::uint32_t>& ratioOrder() const { return byRatio; }
    // The largest value per unit of weight of an item that weighs something: the penalty's scale.
    double largestRatio() const { return steepest; }
    // The items that weigh something, lightest first.
    const std::vector<PlacedItem>& lightestFirst() const { return byWeight; }

    // By rank in the ratio order: the item, and the weight a greedy fill compares with the room
    // (its weight where its value is positive, otherwise one no room reaches).
    const std::vector<KnapsackItem>& itemsByRatio() const { return ratioItems; }
    const std::vector<std::int64_t>& fillWeights() const { return fillWeight; }
    // Per block of ranks, the least fill weight in it and in it or any later block.
    const std::vector<std::int64_t>& blockFillFloor() const { return blockFloor; }
    const std::vector<std::int64_t>& fillFloorFrom() const { return floorFrom; }
    // The rank of item i.
    const std::vector<std::uint32_t>& rankOf() const { return ranks; }
    // By item: 0 for one that weighs nothing or adds room, else its rank plus 1. Dropping the
    // ranks from r on keeps the items whose key is at most r.
    const std::vector<std::uint32_t>& dropKeys() const { return keys; }
    // The ranks of the items that weigh nothing or add room.
    const std::vector<std::uint32_t>& weightlessRanks() const { return weightless; }
    // Bits by rank, 64 a word: the item weighs something; it weighs something, is worth something
    // and fits an empty knapsack (a candidate for the unpacked side of a frontier).
    const std::vector<std::uint64_t>& weighingRanks() const { return weighing; }
    const std::vector<std::uint64_t>& frontierCandidates() const { return candidates; }
    // The place in the order lightest first of the item of rank r (weighing items only), and per
    // block of that order the largest value in it (of items worth something).
    const std::vector<std::uint32_t>& lightPlaceOfRank() const { return lightPlace; }
    const std::vector<std::int64_t>& lightBlockTopValue() const { return lightTop; }

  private:
    LabInstance(std::vector<KnapsackItem> items, std::int64_t capacity);
    void makeRatioTables();
    void makeWeightTables();

    std::vector<KnapsackItem> itemList;
    std::int64_t room;
    std::vector<std::uint32_t> byRatio;
    std::vector<PlacedItem> byWeight;
    double steepest = 0.0;
    std::vector<KnapsackItem> ratioItems;
    std::vector<std::int64_t> fillWeight;
    std::vector<std::int64_t> blockFloor;
    std::vector<std::int64_t> floorFrom;
    std::vector<std::uint32_t> ranks;
    std::vector<std::uint32_t> keys;
    std::vector<std::uint32_t> weightless;
    std::vector<std::uint64_t> weighing;
    std::vector<std::uint64_t> candidates;
    std::vector<std::uint32_t> lightPlace;
    std::vector<std::int64_t> lightTop;
};

// Packs item `i` or takes it out, the totals following. Inline: the walks call it per item.
inline void pack(Selection& selection, KnapsackTotals& totals, const KnapsackItem& item,
                 std::uint32_t i, bool in) {
    selection[i] = in;
    const int sign = in ? 1 : -1;
    totals.value += sign * std::int64_t(item.value);
    totals.weight += sign * std::int64_t(item.weight);
}
