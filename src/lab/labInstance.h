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

// The loaded instance as the constraint handlers need it, the order of the items by value per
// unit of weight computed once: repair and decoding then cost one pass over the items.
class LabInstance {
  public:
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

  private:
    LabInstance(std::vector<KnapsackItem> items, std::int64_t capacity);

    std::vector<KnapsackItem> itemList;
    std::int64_t room;
    std::vector<std::uint32_t> byRatio;
    std::vector<PlacedItem> byWeight;
    double steepest = 0.0;
};

// Packs item `i` or takes it out, the totals following.
void pack(Selection& selection, KnapsackTotals& totals, const KnapsackItem& item, std::uint32_t i,
          bool in);
// Packs the unpacked items of positive value, best value per unit of weight first, that still fit.
bool fillGreedily(const LabInstance& instance, Selection& selection, KnapsackTotals& totals);
